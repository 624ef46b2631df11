// What a table holds beyond its macros: the nodes no key reaches that do not hold
// 0 in both fields. A table saved after a macro was deleted can still hold that
// macro's text there, which the listing never shows.
//
// The nodes of this kind form chains, the remnants: a remnant starts at such a
// node that no other one names as its next, or, in a loop of them that nothing
// else leads into, at the loop's lowest node, and follows next while that names a
// node of this kind that no remnant has taken yet. The chains are taken in the
// order of their first nodes, so where two meet, the one that starts lower takes
// the nodes they share; every such node stands in exactly one remnant.
#pragma once

#include <cstdint>

#include "macro/macro_file.h"

// Where the remnants of the loaded table stand, after find_remnants:
// remnant_starts_at[i] says that node i is the first of a remnant, and
// remnant_after[i] is the node after i in its remnant, or END_OF_LIST at its end.
// remnant_node_count counts the nodes in remnants.
extern bool remnant_starts_at[MACRO_NODES];
extern std::int16_t remnant_after[MACRO_NODES];
extern int remnant_node_count;

// Finds the remnants of the loaded table, a damaged one too. A key reaches the
// nodes of its chain as far as it is sound: while it stays in the table and
// meets no node again, up to and with a node that holds a value above the last
// keystroke. The chains are walked only to nodes not yet walked, so any table is
// done with in time linear in its size.
void find_remnants();
