// The macro listing: one line per key code that has a macro, in key-code order.
//
// A line is the key's name, " Macro ", then the macro: each run of characters in
// double quotes, written byte for byte (no escaping), and each keystroke as a blank
// and its key name. The line ends with a line end, as every line feed does.
#pragma once

#include <cstdint>

#include "listing/text_stream.h"
#include "macro/macro_file.h"
#include "macro/table_fault.h"

// The listing under way; the driver creates and closes it, the writer appends.
extern text_stream listing_stream;

// The lines write_listing wrote last, one for each key code that has a macro, in
// ascending order: listing_line_ends[n] is where the n-th ends, before its line
// end, as an offset into the stream. The writer copies from earlier lines by them;
// the web page tells the lines apart by them.
extern std::uint32_t listing_line_ends[KEY_CODES];
extern int listing_lines;

// Writes the line of every key code that has a macro, in ascending order, from the
// loaded model to the listing stream, started afresh, checking each chain as it
// walks it. False, with the text unfinished and the first fault in fault, when the
// table is damaged: a head or a link that is not a node index, a value above
// LAST_KEYSTROKE, or a chain that comes back to a node it walked; the fault is the
// first one met, walking the keys in ascending order and each chain from its head. Nodes no defined head reaches are not looked at, and each node is
// walked at most once over the whole table: a chain that reaches a node an earlier
// line walked ends with a copy of the rest of that line.
bool write_listing(table_fault& fault);
