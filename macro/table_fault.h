// Why a file is refused as a key macro file: what the loader or the walk of the
// table found, and the words a person reads for it, which every view of a refused
// file (the report of a check, the web page) gives alike.
#pragma once

#include <cstddef>
#include <cstdint>

enum class fault_kind {
    none,           // the file was taken
    too_short,      // it holds fewer bytes than a table
    head_outside,   // a key's head is no node index, NO_MACRO or END_OF_LIST
    next_outside,   // a node reached holds a next that is no node index or END_OF_LIST
    comes_back,     // a key's chain comes back to a node it walked
    value_outside,  // a node reached holds a value above the last keystroke
};

struct table_fault {
    fault_kind kind = fault_kind::none;
    std::int64_t number = 0;  // the bytes of a short file, or the head, next or value found
    int key = 0;              // the key code whose chain was walked
    int node = 0;             // the node that holds the next or value, or that the chain came back to
};

// Room for the longest text describe_table_fault writes, its end included.
constexpr std::size_t FAULT_TEXT_BYTES = 64;

// Writes the fault in words into text, ended by a zero, and returns its length:
// "too short: 12 bytes", "key 17's head 1024 is outside the table", "node 5's
// next 2000 is outside the table", "key 17's chain comes back to node 5", "node 5
// holds keystroke value 600"; "" for none.
std::size_t describe_table_fault(const table_fault& fault, char (&text)[FAULT_TEXT_BYTES]);
