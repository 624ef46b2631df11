#include "converter/listing.h"

#include <array>
#include <string_view>

#include "converter/key_names.h"
#include "macro/macro_file.h"

text_stream listing_stream;

namespace {

// Each keystroke as the listing prints it, a blank and the key's name, ready to be
// copied whole: the items of the longest listings are nearly all keystrokes.
static_assert(1 + LONGEST_KEY_NAME <= SHORT_RUN_BYTES);

std::array<short_run, KEY_CODES> make_keystroke_texts()
{
    std::array<short_run, KEY_CODES> texts{};
    for (int k = 0; k < KEY_CODES; ++k) {
        const std::string_view name = key_names[k] == nullptr ? NULL_STRING_TEXT : key_names[k];
        texts[k].bytes[0] = ' ';
        name.copy(texts[k].bytes + 1, name.size());
        texts[k].length = 1 + name.size();
    }
    return texts;
}

const std::array<short_run, KEY_CODES> keystroke_texts = make_keystroke_texts();

}  // namespace

// The longest line of a well-formed table: the longest name, " Macro ", as many
// items as there are nodes, each at worst a closing quote, a blank and the longest
// name, then a closing quote and the line end. A whole listing fits in the stream.
constexpr std::size_t LONGEST_LINE =
    LONGEST_KEY_NAME + 7 + MACRO_NODES * (2 + LONGEST_KEY_NAME) + 1 + 2;
static_assert(KEY_CODES * LONGEST_LINE <= TEXT_STREAM_CAPACITY);

void write_macro_line(int k)
{
    text_put_string(listing_stream, key_names[k]);
    text_put_string(listing_stream, " Macro ");

    bool quoted = false;
    for (int i = macro_heads[k]; i != END_OF_LIST; i = macro_nodes[i].next) {
        const int value = macro_nodes[i].value;
        if (value < FIRST_KEYSTROKE) {
            if (!quoted)
                text_put_char(listing_stream, '"');
            quoted = true;
            text_put_char(listing_stream, value & 0xFF);
        } else {
            if (quoted)
                text_put_char(listing_stream, '"');
            quoted = false;
            text_put_short_run(listing_stream, keystroke_texts[value - FIRST_KEYSTROKE]);
        }
    }
    if (quoted)
        text_put_char(listing_stream, '"');
    text_put_char(listing_stream, '\n');
}

void write_listing()
{
    for (int k = 0; k < KEY_CODES; ++k) {
        if (macro_heads[k] != NO_MACRO)
            write_macro_line(k);
    }
}
