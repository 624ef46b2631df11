/*
 * Turns a fault record into one line of text without allocating. The kind picks the wording, and
 * the pieces are appended in turn through a shared write position. Both ways of appending stop at
 * the same end, which lies one byte before the buffer's own, so the closing zero has a place
 * whatever was written.
 */
#include "macro/table_fault.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace {

// Text put together piece by piece in a buffer that holds any fault's text.
struct text_under_way {
    char* at;
    char* end;
};

// Copies as much of words as still fits and drops the rest; with at equal to end it copies
// nothing.
void put(text_under_way& text, std::string_view words)
{
    const std::size_t size = words.size() < static_cast<std::size_t>(text.end - text.at)
                                 ? words.size()
                                 : static_cast<std::size_t>(text.end - text.at);
    std::memcpy(text.at, words.data(), size);
    text.at += size;
}

void put(text_under_way& text, std::int64_t number)
{
    // to_chars adds no closing zero; the pointer it returns, just past the last digit, is where
    // the next piece goes.
    text.at = std::to_chars(text.at, text.end, number).ptr;
}

}  // namespace

std::size_t describe_table_fault(const table_fault& fault, char (&text)[FAULT_TEXT_BYTES])
{
    text_under_way out{text, text + FAULT_TEXT_BYTES - 1};
    switch (fault.kind) {
    case fault_kind::none:
        break;
    case fault_kind::too_short:
        put(out, "too short: ");
        put(out, fault.number);
        // Only 1 takes the singular: an empty file reads "too short: 0 bytes".
        put(out, fault.number == 1 ? " byte" : " bytes");
        break;
    case fault_kind::head_outside:
        put(out, "key ");
        put(out, fault.key);
        put(out, "'s head ");
        put(out, fault.number);
        put(out, " is outside the table");
        break;
    case fault_kind::next_outside:
        put(out, "node ");
        put(out, fault.node);
        put(out, "'s next ");
        put(out, fault.number);
        put(out, " is outside the table");
        break;
    case fault_kind::comes_back:
        put(out, "key ");
        put(out, fault.key);
        put(out, "'s chain comes back to node ");
        put(out, fault.node);
        break;
    case fault_kind::value_outside:
        put(out, "node ");
        put(out, fault.node);
        put(out, " holds keystroke value ");
        put(out, fault.number);
        break;
    }
    *out.at = '\0';
    // The closing zero is not counted: a short file of 12 bytes gives 11 + 2 + 6 = 19.
    return static_cast<std::size_t>(out.at - text);
}
