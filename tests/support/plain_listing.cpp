/*
 * Reads 16-bit numbers straight from the image bytes: one head per key code, then nodes of a value
 * and a next index. The public function clears its outputs, checks the size, then passes each head
 * that is not NO_MACRO to plain_line, which appends that key's line. The size check must come
 * first, as int16_at tests no bounds, and the first fault ends the walk.
 */
#include "support/plain_listing.h"

#include <bitset>
#include <cstdint>

#include "macro/macro_file.h"
#include "support/key_layout.h"

namespace {

int int16_at(const unsigned char* image, std::size_t offset)
{
    // Low byte first; the cast restores the sign, so FF FF reads as -1.
    return static_cast<std::int16_t>(image[offset] | image[offset + 1] << 8);
}

// The line of key code k, whose head is head; false when its chain is damaged,
// with what was found in fault.
bool plain_line(const unsigned char* image, int k, int head, std::string& listing, table_fault& fault)
{
    listing += printed_key_name(k) + " Macro ";
    bool quoted = false;
    std::bitset<MACRO_NODES> walked;
    // from stays -1 until a node has been walked, which tells a bad head from a bad next.
    for (int i = head, from = -1; i != END_OF_LIST;) {
        if (i < 0 || i >= MACRO_NODES) {
            fault = {from < 0 ? fault_kind::head_outside : fault_kind::next_outside, i, k, from};
            return false;
        }
        // walked is new for each key, so keys may share nodes; only a return within one chain is a
        // fault.
        if (walked[static_cast<std::size_t>(i)]) {
            fault = {fault_kind::comes_back, 0, k, i};
            return false;
        }
        walked[static_cast<std::size_t>(i)] = true;
        const std::size_t node = 2 * KEY_CODES + 4 * static_cast<std::size_t>(i);
        const int value = int16_at(image, node);
        if (value > LAST_KEYSTROKE) {
            fault = {fault_kind::value_outside, value, k, i};
            return false;
        }
        // Negative values count as characters too: -191 prints its low 8 bits, 65, as A.
        const bool character = value < FIRST_KEYSTROKE;
        if (character != quoted)
            listing += '"';
        quoted = character;
        if (!character)
            listing.append(1, ' ').append(printed_key_name(value - FIRST_KEYSTROKE));
        else if ((value & 0xFF) == '\n')
            listing += "\r\n";
        else
            listing += static_cast<char>(value & 0xFF);
        from = i;
        i = int16_at(image, node + 2);
    }
    listing += quoted ? "\"\r\n" : "\r\n";
    return true;
}

}  // namespace

bool plain_listing(const unsigned char* image, std::size_t size, std::string& listing, table_fault& fault)
{
    listing.clear();
    fault = {};
    if (size < MACRO_FILE_BYTES) {
        fault = {fault_kind::too_short, static_cast<std::int64_t>(size), 0, 0};
        return false;
    }
    for (int k = 0; k < KEY_CODES; ++k) {
        const int head = int16_at(image, 2 * static_cast<std::size_t>(k));
        if (head != NO_MACRO && !plain_line(image, k, head, listing, fault))
            return false;
    }
    return true;
}

bool plain_listing(const unsigned char* image, std::size_t size, std::string& listing)
{
    table_fault fault;
    return plain_listing(image, size, listing, fault);
}
