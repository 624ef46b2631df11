#include "listing/macro_record.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "listing/key_names.h"
#include "macro/macro_file.h"
#include "macro/remnants.h"
#include "text/bounded_text.h"

namespace {

// A short text made at compile time, and its length.
struct short_text {
    char bytes[40] = {};
    std::size_t length = 0;
};

constexpr void append(short_text& text, std::string_view piece)
{
    for (const char c : piece)
        text.bytes[text.length++] = c;
}

// The number in decimal, at compile time, where the run-time writer
// (text/bounded_text.h) cannot run.
constexpr void append_number(short_text& text, int number)
{
    char digits[4] = {};
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0);
    while (count > 0)
        text.bytes[text.length++] = digits[--count];
}

// A key's name as a JSON value: in quotes, a backslash escaped, or null.
constexpr short_text name_value(int k)
{
    short_text text;
    if (key_names[k] == nullptr) {
        append(text, "null");
        return text;
    }
    append(text, "\"");
    for (const char c : std::string_view(key_names[k])) {
        if (c == '\\' || c == '"')
            append(text, "\\");
        append(text, std::string_view(&c, 1));
    }
    append(text, "\"");
    return text;
}

constexpr std::array<short_text, KEY_CODES> make_name_values()
{
    std::array<short_text, KEY_CODES> values{};
    for (int k = 0; k < KEY_CODES; ++k)
        values[k] = name_value(k);
    return values;
}

// What ends an item of each value up to the last keystroke: its char, or its key
// and the key's name.
constexpr std::array<short_text, LAST_KEYSTROKE + 1> make_item_ends()
{
    std::array<short_text, LAST_KEYSTROKE + 1> ends{};
    for (int value = 0; value <= LAST_KEYSTROKE; ++value) {
        short_text& end = ends[value];
        if (value < FIRST_KEYSTROKE) {
            append(end, ",\"char\":");
            append_number(end, value);
        } else {
            append(end, ",\"key\":");
            append_number(end, value - FIRST_KEYSTROKE);
            append(end, ",\"key_name\":");
            const short_text name = name_value(value - FIRST_KEYSTROKE);
            append(end, std::string_view(name.bytes, name.length));
        }
        append(end, "}");
    }
    return ends;
}

// The numbers a node index can be, as text, for the numbers an item holds most:
// its node, its next, and a value up to the last keystroke.
struct index_text {
    char digits[7];
    char length;
};

constexpr std::array<index_text, MACRO_NODES> make_number_texts()
{
    std::array<index_text, MACRO_NODES> texts{};
    for (int n = 0; n < MACRO_NODES; ++n) {
        short_text text;
        append_number(text, n);
        for (std::size_t d = 0; d < text.length; ++d)
            texts[n].digits[d] = text.bytes[d];
        texts[n].length = static_cast<char>(text.length);
    }
    return texts;
}

constexpr std::array<short_text, KEY_CODES> name_values = make_name_values();
constexpr std::array<index_text, MACRO_NODES> number_texts = make_number_texts();
constexpr std::array<short_text, LAST_KEYSTROKE + 1> item_ends = make_item_ends();

// The record is made here and handed on a chunk at a time.
char chunk[65536];
char* at = chunk;
text_sink sink = nullptr;

// The most an item, or a macro's start, takes.
constexpr std::size_t LONGEST_PIECE = 128;

void hand_on()
{
    sink(std::string_view(chunk, static_cast<std::size_t>(at - chunk)));
    at = chunk;
}

void make_room()
{
    if (chunk + sizeof chunk - at < static_cast<std::ptrdiff_t>(LONGEST_PIECE))
        hand_on();
}

void put_text(std::string_view text)
{
    std::memcpy(at, text.data(), text.size());
    at += text.size();
}

void put_text(const short_text& text)
{
    std::memcpy(at, text.bytes, text.length);
    at += text.length;
}

// Any number a node holds, -32768 to 32767.
void put_any_number(int number)
{
    char digits[NUMBER_TEXT_BYTES];
    put_text(number_text(number, digits));
}

inline void put_number(int number)
{
    if (static_cast<unsigned>(number) < MACRO_NODES) {
        const index_text& text = number_texts[number];
        std::memcpy(at, text.digits, sizeof text.digits);
        at += text.length;
    } else {
        put_any_number(number);
    }
}

void put_item(int i)
{
    make_room();
    const macro_node node = macro_nodes[i];
    put_text("{\"node\":");
    put_number(i);
    put_text(",\"value\":");
    put_number(node.value);
    put_text(",\"next\":");
    put_number(node.next);
    if (node.value <= LAST_KEYSTROKE)
        put_text(item_ends[node.value >= 0 ? node.value : node.value & 0xFF]);
    else
        put_text("}");
}

// The key whose chain walked each node last, plus one: a chain that meets a node
// it walked has come back to it.
int walked_by[MACRO_NODES];

// Puts the items of key k's chain as far as it is sound: from its head while it
// stays in the table and meets no node again, up to and with a node that holds
// a value above the last keystroke. Gives what ends it there, or none for a
// chain that ends at END_OF_LIST, as every chain of a table that converts does.
table_fault put_chain(int k)
{
    int from = -1;  // the node whose next is i, or -1 while i is the head
    for (int i = macro_heads[k];;) {
        if (static_cast<unsigned>(i) >= MACRO_NODES) {
            if (i == END_OF_LIST)
                return {};
            return {from < 0 ? fault_kind::head_outside : fault_kind::next_outside, i, k, from};
        }
        if (walked_by[i] == k + 1)
            return {fault_kind::comes_back, 0, k, i};
        walked_by[i] = k + 1;
        if (from >= 0)
            put_text(",");
        put_item(i);
        if (macro_nodes[i].value > LAST_KEYSTROKE)
            return {fault_kind::value_outside, macro_nodes[i].value, k, i};
        from = i;
        i = macro_nodes[i].next;
    }
}

}  // namespace

void write_macro_record(text_sink put)
{
    sink = put;
    at = chunk;
    std::fill_n(walked_by, MACRO_NODES, 0);
    put_text("\"macros\":[");
    bool first_macro = true;
    for (int k = 0; k < KEY_CODES; ++k) {
        const int head = macro_heads[k];
        if (head == NO_MACRO)
            continue;
        make_room();
        put_text(first_macro ? "{\"code\":" : ",{\"code\":");
        first_macro = false;
        put_number(k);
        put_text(",\"name\":");
        put_text(name_values[k]);
        put_text(",\"head\":");
        put_number(head);
        put_text(",\"items\":[");
        const table_fault fault = put_chain(k);
        put_text("]");
        if (fault.kind != fault_kind::none) {
            // The words hold no quote or backslash, which JSON would escape.
            char words[FAULT_TEXT_BYTES];
            make_room();
            put_text(",\"fault\":\"");
            put_text(std::string_view(words, describe_table_fault(fault, words)));
            put_text("\"");
        }
        put_text("}");
    }
    put_text("],\"remnants\":[");
    bool first_remnant = true;
    for (int first = 0; first < MACRO_NODES; ++first) {
        if (!remnant_starts_at[first])
            continue;
        put_text(first_remnant ? "[" : ",[");
        first_remnant = false;
        for (int i = first; i != END_OF_LIST; i = remnant_after[i]) {
            if (i != first)
                put_text(",");
            put_item(i);
        }
        put_text("]");
    }
    make_room();
    put_text("]");
    hand_on();
}
