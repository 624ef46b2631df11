// Key macro tables built in memory, written out as file images: the fixtures of the
// tests, the example file and the benchmark's files are all made with these.
//
//     fixture_table table = empty_table();
//     define_macro(table, 59, text("dir") + keystroke(6));   // f1: "dir" enter
//     std::vector<unsigned char> image = file_image(table);
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "macro/macro_file.h"

struct fixture_table {
    std::array<std::int16_t, KEY_CODES> heads;
    std::array<macro_node, MACRO_NODES> nodes;
    int used_nodes;  // define_macro takes the nodes after these
};

// The items of a macro, node values in chain order.
using macro_items = std::vector<std::int16_t>;

macro_items text(std::string_view characters);  // one item per byte, 0-255
macro_items keystroke(int key_code);            // the item 256 + key_code
macro_items raw_value(int value);               // any node value, for the odd cases
macro_items operator+(macro_items first, const macro_items& second);

// Every head NO_MACRO and every node zero.
fixture_table empty_table();

// Gives key code k the macro items, chained through fresh nodes (END_OF_LIST for no
// items). Returns the index of the first node, so other heads can share the chain.
int define_macro(fixture_table& table, int k, const macro_items& items);

// A table in which every key code's macro is the one chain of these items.
fixture_table every_key_on_one_chain(const macro_items& items);

// The items of key code k's macro, walked from its head; the chain must be well formed.
macro_items chain_items(const fixture_table& table, int k);

// The 4608-byte little-endian file image of the table.
std::vector<unsigned char> file_image(const fixture_table& table);

// Writes the table's file image to path; false when it cannot be written.
bool write_table_file(const std::string& path, const fixture_table& table);
