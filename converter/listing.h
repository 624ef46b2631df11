// The macro listing: one line per key code that has a macro, in key-code order.
//
// A line is the key's name, " Macro ", then the macro: each run of characters in
// double quotes, written byte for byte (no escaping), and each keystroke as a blank
// and its key name. The line ends with a line end, as every line feed does.
#pragma once

#include "platform/text_stream.h"

// The listing under way; the driver creates and closes it, the writer appends.
extern text_stream listing_stream;

// Writes the line of key code k, whose head is not NO_MACRO, from the loaded model.
// The table must have passed macro_table_is_well_formed.
void write_macro_line(int k);

// Writes the line of every key code that has a macro, in ascending order.
void write_listing();
