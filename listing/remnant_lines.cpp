#include "listing/remnant_lines.h"

#include <string_view>

#include "listing/key_names.h"
#include "listing/text_stream.h"
#include "macro/remnants.h"
#include "text/bounded_text.h"

namespace {

// The longest a line's start and an item take: "node 1023 Macro ", and a
// closing quote, a blank and the longest name, or a closing quote and " (value -32768)". Each node
// stands in one remnant, so all lines together hold at most one item per node.
constexpr std::size_t LONGEST_START = 16;
constexpr std::size_t LONGEST_ITEM = 2 + LONGEST_KEY_NAME > 16 ? 2 + LONGEST_KEY_NAME : 16;
constexpr std::size_t MOST_BYTES = MACRO_NODES * (LONGEST_START + LONGEST_ITEM + 1 + 2);

unsigned char* put_text(unsigned char* out, std::string_view text)
{
    for (const char c : text)
        *out++ = static_cast<unsigned char>(c);
    return out;
}

unsigned char* put_number(unsigned char* out, int number)
{
    char digits[NUMBER_TEXT_BYTES];
    return put_text(out, number_text(number, digits));
}

// Whether the remnant from node first types anything but NUL bytes.
bool types_more_than_nul(int first)
{
    for (int i = first; i != END_OF_LIST; i = remnant_after[i]) {
        const int value = macro_nodes[i].value;
        if (value >= FIRST_KEYSTROKE || (value & 0xFF) != 0)
            return true;
    }
    return false;
}

}  // namespace

unsigned char remnant_lines_bytes[MOST_BYTES];
std::size_t remnant_lines_length;
std::uint32_t remnant_line_ends[MACRO_NODES];
std::int16_t remnant_line_firsts[MACRO_NODES];
int remnant_lines;
int remnants_not_written;

void write_remnant_lines()
{
    unsigned char* out = remnant_lines_bytes;
    remnant_lines = 0;
    remnants_not_written = 0;
    for (int first = 0; first < MACRO_NODES; ++first) {
        if (!remnant_starts_at[first])
            continue;
        if (!types_more_than_nul(first)) {
            ++remnants_not_written;
            continue;
        }
        out = put_text(out, "node ");
        out = put_number(out, first);
        out = put_text(out, " Macro ");
        bool quoted = false;
        for (int i = first; i != END_OF_LIST; i = remnant_after[i]) {
            const int value = macro_nodes[i].value;
            const bool character = value < FIRST_KEYSTROKE;
            if (character != quoted)
                *out++ = '"';
            quoted = character;
            if (character) {
                out = text_put_char(out, value & 0xFF);
            } else if (value <= LAST_KEYSTROKE) {
                out = put_text(out, " ");
                out = put_text(out, key_name_as_printed(value - FIRST_KEYSTROKE));
            } else {
                out = put_text(out, " (value ");
                out = put_number(out, value);
                out = put_text(out, ")");
            }
        }
        if (quoted)
            *out++ = '"';
        remnant_line_firsts[remnant_lines] = static_cast<std::int16_t>(first);
        remnant_line_ends[remnant_lines++] = static_cast<std::uint32_t>(out - remnant_lines_bytes);
        out = text_put_char(out, '\n');
    }
    remnant_lines_length = static_cast<std::size_t>(out - remnant_lines_bytes);
}
