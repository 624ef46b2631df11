/*
 * Turns the parsed JSON record of a table back into the bytes of its file, checking on the way
 * that the record agrees with itself. The items of macros and remnants fill one scratch table, in
 * which each node's numbers are held against its char or key and against any earlier mention of
 * the node. The first disagreement ends the work with its reason in why. Heads and nodes that the
 * record leaves out come out as NO_MACRO and zeros.
 */
#include "support/record_rebuild.h"

#include <array>
#include <cstdint>

#include "listing/key_names.h"
#include "macro/macro_file.h"

namespace {

using kind = json_value::kind;

bool is_number(const json_value& value)
{
    return value.is == kind::number;
}

// The key name as the record gives it: "" for an empty name, null for none.
bool names_key(const json_value& name, int k)
{
    // Tested first, because a std::string must not be compared with a null pointer.
    if (key_names[k] == nullptr)
        return name.is == kind::null;
    return name.is == kind::string && name.text == key_names[k];
}

struct rebuilt_table {
    std::array<std::int16_t, KEY_CODES> heads;
    std::array<macro_node, MACRO_NODES> nodes;
    std::array<bool, MACRO_NODES> given{};
};

bool take_item(const json_value& item, rebuilt_table& table, std::string& why)
{
    const json_value &node = item["node"], &value = item["value"], &next = item["next"];
    // A missing member reads as a null value, so is_number refuses it too. The ranges are checked
    // on the 64-bit numbers, before the casts below could cut them short.
    if (!is_number(node) || !is_number(value) || !is_number(next) || node.number < 0 ||
        node.number >= MACRO_NODES || value.number < INT16_MIN || value.number > INT16_MAX ||
        next.number < INT16_MIN || next.number > INT16_MAX)
        return why = "an item without node, value and next in range", false;
    const int i = static_cast<int>(node.number);
    const macro_node numbers{static_cast<std::int16_t>(value.number), static_cast<std::int16_t>(next.number)};
    // Keys may share a tail, so a node can turn up under several macros; each mention must give
    // the same two numbers.
    if (table.given[i] && (table.nodes[i].value != numbers.value || table.nodes[i].next != numbers.next))
        return why = "node " + std::to_string(i) + " given twice, with other numbers", false;
    table.given[i] = true;
    table.nodes[i] = numbers;
    // Looked up with find, since absent and null differ here: a keystroke whose key has no name
    // must still carry a key_name, holding null.
    const json_value *character = item.find("char"), *key = item.find("key"), *key_name = item.find("key_name");
    const int v = numbers.value;
    // A negative value has a char as well: -191 gives 65 and -1 gives 255. From 256 on the item
    // names a key instead, so 315 must come with key 59.
    if (v < FIRST_KEYSTROKE) {
        if (character == nullptr || !is_number(*character) || character->number != (v & 0xFF) || key != nullptr ||
            key_name != nullptr)
            return why = "node " + std::to_string(i) + ": its char is not its value's low 8 bits", false;
    } else if (v <= LAST_KEYSTROKE) {
        if (key == nullptr || !is_number(*key) || key->number != v - FIRST_KEYSTROKE || key_name == nullptr ||
            !names_key(*key_name, v - FIRST_KEYSTROKE) || character != nullptr)
            return why = "node " + std::to_string(i) + ": its key is not its value's", false;
    } else if (character != nullptr || key != nullptr || key_name != nullptr) {
        return why = "node " + std::to_string(i) + ": a value above the last keystroke with a char or key", false;
    }
    return true;
}

bool take_items(const json_value& items, rebuilt_table& table, std::string& why)
{
    if (items.is != kind::array)
        return why = "items that are not an array", false;
    for (const json_value& item : items.items) {
        if (!take_item(item, table, why))
            return false;
    }
    return true;
}

}  // namespace

// Each four digits make 24 bits, cut into three bytes from the top. Empty text gives no bytes and
// succeeds; on a failure, bytes may hold the groups decoded so far.
bool decode_base64(const std::string& text, std::vector<unsigned char>& bytes)
{
    static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    bytes.clear();
    if (text.size() % 4 != 0)
        return false;
    for (std::size_t at = 0; at < text.size(); at += 4) {
        std::uint32_t bits = 0;
        int padding = 0;
        for (std::size_t n = 0; n < 4; ++n) {
            const char c = text[at + n];
            // Padding counts only as the third or fourth sign of the last group, and still shifts,
            // so that the bytes stay in place: "TQ==" gives 0x4D0000, of which the one byte 0x4D
            // is kept.
            if (c == '=' && at + 4 == text.size() && n >= 2) {
                ++padding;
                bits <<= 6;
                continue;
            }
            const std::size_t digit = digits.find(c);
            // A digit after padding, as in "TQ=a", is refused here, and so is a "=" anywhere else.
            if (digit == std::string::npos || padding > 0)
                return false;
            bits = bits << 6 | static_cast<std::uint32_t>(digit);
        }
        bytes.push_back(static_cast<unsigned char>(bits >> 16));
        if (padding < 2)
            bytes.push_back(static_cast<unsigned char>(bits >> 8));
        if (padding < 1)
            bytes.push_back(static_cast<unsigned char>(bits));
    }
    return true;
}

bool rebuild_from_record(const json_value& record, std::vector<unsigned char>& file, std::string& why)
{
    rebuilt_table table;
    table.heads.fill(NO_MACRO);
    table.nodes.fill(macro_node{0, 0});
    const json_value &macros = record["macros"], &remnants = record["remnants"], &trailing = record["trailing"];
    if (macros.is != kind::array || remnants.is != kind::array || trailing.is != kind::string)
        return why = "no macros, remnants or trailing", false;
    // Starting at -1 lets code 0 through and refuses negative codes; codes must then rise
    // strictly, so no key comes twice and last_code is a valid index for names and heads.
    int last_code = -1;
    for (const json_value& macro : macros.items) {
        const json_value &code = macro["code"], &head = macro["head"];
        if (!is_number(code) || code.number <= last_code || code.number >= KEY_CODES || !is_number(head) ||
            head.number < INT16_MIN || head.number > INT16_MAX)
            return why = "a macro out of key-code order, or without code and head", false;
        last_code = static_cast<int>(code.number);
        if (!names_key(macro["name"], last_code))
            return why = "macro " + std::to_string(last_code) + " is not named as its key", false;
        table.heads[last_code] = static_cast<std::int16_t>(head.number);
        if (!take_items(macro["items"], table, why))
            return false;
    }
    // Each remnant is itself an array of items, under the same checks as a macro's, but no head is
    // set for it.
    for (const json_value& remnant : remnants.items) {
        if (!take_items(remnant, table, why))
            return false;
    }
    std::vector<unsigned char> after;
    if (!decode_base64(trailing.text, after))
        return why = "trailing bytes that are not base64", false;
    // The caller's bytes are touched only from here on, when nothing can be refused any more.
    file.clear();
    // Low byte first: 315 is written as 3B 01, and -191 as 41 FF.
    const auto put16 = [&](std::int16_t number) {
        file.push_back(static_cast<unsigned char>(number & 0xFF));
        file.push_back(static_cast<unsigned char>(static_cast<std::uint16_t>(number) >> 8));
    };
    for (const std::int16_t head : table.heads)
        put16(head);
    // The order is the file's layout: 512 bytes of heads, then 4 bytes a node with the value
    // before the next, 4608 in all before the trailing bytes.
    for (const macro_node& node : table.nodes) {
        put16(node.value);
        put16(node.next);
    }
    file.insert(file.end(), after.begin(), after.end());
    return true;
}
