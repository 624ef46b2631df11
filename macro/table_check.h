// The check that the loaded macro model is a table the listing can be written from.
#pragma once

// True when every head is NO_MACRO, END_OF_LIST or a node index, and every chain that
// a defined head starts reaches END_OF_LIST through node indexes without coming back
// to a node it has walked, holding only characters and keystrokes up to LAST_KEYSTROKE.
// Nodes no defined head reaches are not looked at. The walk is bounded: each node is
// walked at most once over the whole table.
bool macro_table_is_well_formed();
