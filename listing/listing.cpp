#include "listing/listing.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "listing/key_names.h"
#include "macro/macro_file.h"

text_stream listing_stream;
std::uint32_t listing_line_ends[KEY_CODES];
int listing_lines;

namespace {

// Adds text to the run as the stream writes it.
constexpr void append(short_run& run, std::string_view text)
{
    unsigned char* out = run.bytes + short_run_length(run);
    for (const char c : text)
        out = text_put_char(out, c);
    run.bytes[SHORT_RUN_BYTES - 1] = static_cast<unsigned char>(out - run.bytes);
}

// Each key's name as the line's start prints it.
constexpr std::array<short_run, KEY_CODES> make_key_texts()
{
    std::array<short_run, KEY_CODES> texts{};
    for (int k = 0; k < KEY_CODES; ++k)
        append(texts[k], key_name_as_printed(k));
    return texts;
}

// An item of a macro by the text it prints: a character's byte (0-255), or a
// keystroke's value (256-511).
constexpr int ITEM_TEXTS = FIRST_KEYSTROKE + KEY_CODES;

// Every item's text as the listing prints it, after a character (within a quoted
// run) and after anything else: a character opens the quote if it is closed, a
// keystroke closes it if it is open and is a blank and the key's name. A line is
// then its items' texts one after another, each copied whole.
using item_texts = std::array<std::array<short_run, ITEM_TEXTS>, 2>;
static_assert(2 + LONGEST_KEY_NAME < SHORT_RUN_BYTES);

constexpr item_texts make_item_texts()
{
    item_texts texts{};
    for (const bool quoted : {false, true}) {
        for (int item = 0; item < ITEM_TEXTS; ++item) {
            short_run& text = texts[quoted][item];
            const bool character = item < FIRST_KEYSTROKE;
            if (character != quoted)
                append(text, "\"");
            if (character) {
                const char byte = static_cast<char>(item);
                append(text, std::string_view(&byte, 1));
            } else {
                append(text, " ");
                append(text, key_name_as_printed(item - FIRST_KEYSTROKE));
            }
        }
    }
    return texts;
}

constexpr std::array<short_run, KEY_CODES> key_texts = make_key_texts();
constexpr item_texts item_texts_after = make_item_texts();

// The longest line of a well-formed table: the longest name, " Macro ", as many
// items as there are nodes, each at worst a closing quote, a blank and the longest
// name, then a closing quote and the line end. A whole listing fits in the stream.
constexpr std::size_t LONGEST_LINE =
    LONGEST_KEY_NAME + 7 + MACRO_NODES * (2 + LONGEST_KEY_NAME) + 1 + 2;
static_assert(KEY_CODES * LONGEST_LINE <= TEXT_STREAM_CAPACITY);

// Where the line that walked node i first wrote its item, after the quote the item
// may open or close, plus one; 0 for a node not walked yet. Offsets are into the
// stream's text.
std::uint32_t item_written_at[MACRO_NODES];

std::uint32_t offset_of(const unsigned char* at)
{
    return static_cast<std::uint32_t>(at - listing_stream.bytes);
}

// Copies to offset at what an earlier line wrote from the item it wrote at offset
// from on, up to its end, so that the line reaching the same node goes on as that
// line did; returns the offset after the copy. The one copy of a length known only
// when it is made: a fortified build checks that it stays in the stream.
std::uint32_t put_rest_of_earlier_line(std::uint32_t at, std::uint32_t from)
{
    const std::uint32_t end = *std::upper_bound(listing_line_ends, listing_line_ends + listing_lines, from);
    std::memcpy(listing_stream.bytes + at, listing_stream.bytes + from, end - from);
    return at + (end - from);
}

// Writes the line of key code k, whose head is not NO_MACRO; false when its chain
// is damaged, with what is wrong in fault, or when the stream has no room for the longest line, which no table
// can bring about (see LONGEST_LINE): either way the table is refused.
//
// Why the walk is bounded and exact:
// - A node this line wrote is at or after the line's start, and reaching one again
//   is a cycle, which refuses the table. So the nodes a line writes itself are
//   distinct, and none of them was written before it.
// - A node an earlier line wrote was written there in full: that line went on from
//   it to the end of its chain, since a line ends either at END_OF_LIST or in a
//   copy of a line before it, and is never refused halfway (a refusal ends the
//   whole listing). The chain from a node is the same whoever reaches it, so its
//   items' texts are the same, but for the quote before the first one, which
//   depends on the item before it: this line writes that quote itself, then copies
//   the earlier line from just after it (item_written_at) to that line's end.
// - The copied rest stands for distinct nodes, all written before this line, so
//   none of this line's own: a line stands for at most MACRO_NODES distinct nodes,
//   and LONGEST_LINE bounds it. Every node is written by one line at most, and
//   each line copies at most once: the walk is linear in the table's size.
bool write_macro_line(int k, table_fault& fault)
{
    unsigned char* out = text_room(listing_stream, LONGEST_LINE);
    if (out == nullptr)
        return false;
    const std::uint32_t line_start = offset_of(out);
    out = text_put_short_run(out, key_texts[k]);
    out = text_put_run(out, " Macro ", 7);

    bool quoted = false;
    int from = -1;  // the node whose next is i, or -1 while i is the head
    for (int i = macro_heads[k];;) {
        if (static_cast<unsigned>(i) >= MACRO_NODES) {
            if (i != END_OF_LIST) {
                fault = {from < 0 ? fault_kind::head_outside : fault_kind::next_outside, i, k, from};
                return false;
            }
            if (quoted)
                out = text_put_char(out, '"');
            break;
        }
        // The whole node is read before a byte is written, which could alias it.
        const macro_node node = macro_nodes[i];
        const bool character = node.value < FIRST_KEYSTROKE;
        const std::uint32_t written_at = item_written_at[i];
        if (written_at != 0) {
            if (written_at > line_start) {
                fault = {fault_kind::comes_back, 0, k, i};
                return false;
            }
            if (character != quoted)
                out = text_put_char(out, '"');
            out = listing_stream.bytes + put_rest_of_earlier_line(offset_of(out), written_at - 1);
            break;
        }
        if (node.value > LAST_KEYSTROKE) {
            fault = {fault_kind::value_outside, node.value, k, i};
            return false;
        }
        // Up to LAST_KEYSTROKE a value is its item, but a negative character, which is
        // its low 8 bits.
        const int item = node.value >= 0 ? node.value : node.value & 0xFF;
        item_written_at[i] = offset_of(out) + (character != quoted ? 1 : 0) + 1;
        out = text_put_short_run(out, item_texts_after[quoted][item]);
        quoted = character;
        from = i;
        i = node.next;
    }
    listing_line_ends[listing_lines++] = offset_of(out);
    out = text_put_char(out, '\n');
    text_written(listing_stream, out);
    return true;
}

}  // namespace

bool write_listing(table_fault& fault)
{
    text_open_in_memory(listing_stream);
    std::fill_n(item_written_at, MACRO_NODES, std::uint32_t{0});
    listing_lines = 0;
    for (int k = 0; k < KEY_CODES; ++k) {
        if (macro_heads[k] != NO_MACRO && !write_macro_line(k, fault))
            return false;
    }
    return true;
}
