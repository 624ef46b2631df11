// The key macro file and the macro model that holds one file in memory.
//
// A key macro file is a fixed image of 4608 bytes, 16-bit signed little-endian
// numbers throughout: 256 heads, one per key code, then 1024 nodes of a value and
// the index of the next node. A head is NO_MACRO, END_OF_LIST (an empty macro) or the
// index of the macro's first node; a macro is the chain of nodes from its head to
// END_OF_LIST. A value below 256 is a character (its low 8 bits), 256 to 511 a
// keystroke of key code value - 256. Bytes after the image are ignored.
#pragma once

#include <cstddef>
#include <cstdint>

#include "macro/table_fault.h"
#include "platform/input_file.h"

constexpr int KEY_CODES = 256;
constexpr int MACRO_NODES = 1024;
constexpr std::size_t MACRO_FILE_BYTES = 2 * KEY_CODES + 4 * MACRO_NODES;

constexpr std::int16_t NO_MACRO = 1025;
constexpr std::int16_t END_OF_LIST = -1;

constexpr int FIRST_KEYSTROKE = 256;
constexpr int LAST_KEYSTROKE = FIRST_KEYSTROKE + KEY_CODES - 1;

struct macro_node {
    std::int16_t value;
    std::int16_t next;
};

// The model of the file loaded last; every load overwrites it.
extern std::int16_t macro_heads[KEY_CODES];
extern macro_node macro_nodes[MACRO_NODES];

enum class load_result {
    loaded,      // the model holds the file's table
    unreadable,  // the file cannot be read from its start; the model is unchanged
    too_short,   // the file holds fewer than MACRO_FILE_BYTES; the model is unchanged
};

// Reads the first MACRO_FILE_BYTES of the open file into the model, in one read;
// a file too short says how short in fault.
load_result load_macro_file(input_file& input, table_fault& fault);

// Fills the model from a file image of size bytes, the start of a file. False,
// with the model unchanged and fault saying how short, when the image is shorter
// than MACRO_FILE_BYTES.
bool load_macro_table(const unsigned char* image, std::size_t size, table_fault& fault);
