// The remnants of the loaded table (macro/remnants.h) in the listing's form, for
// a reader: one line for each remnant that types more than NUL bytes, in the
// order of their first nodes, "node N Macro " and then its items as the listing
// writes a macro's, but for a value above the last keystroke, which no macro can
// hold: " (value V)". A remnant of NUL bytes alone, as a pool of free nodes
// chained together leaves, is counted and not written.
//
//     node 2 Macro "pass" enter
//     node 700 Macro (value 20931)
#pragma once

#include <cstddef>
#include <cstdint>

#include "macro/macro_file.h"

// The lines write_remnant_lines wrote last: its bytes, each line ended by CR LF
// as the listing's are; where each line ends, before its line end; the first
// node of each line's remnant; and how many remnants were counted, not written.
extern unsigned char remnant_lines_bytes[];
extern std::size_t remnant_lines_length;
extern std::uint32_t remnant_line_ends[MACRO_NODES];
extern std::int16_t remnant_line_firsts[MACRO_NODES];
extern int remnant_lines;
extern int remnants_not_written;

// Writes the lines of the remnants find_remnants found last.
void write_remnant_lines();
