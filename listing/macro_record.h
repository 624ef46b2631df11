// The loaded table as data, for the JSON record of a file: every macro with the
// nodes its chain walks, and every remnant (macro/remnants.h), each node with its
// value and next as the file holds them. With the heads of the macros, the nodes
// given and the file's bytes after its table, a program rebuilds the file byte
// for byte: a key that has no macro holds NO_MACRO, and a node given nowhere
// holds 0 in both fields.
//
//     "macros":[{"code":59,"name":"f1","head":0,"items":[
//         {"node":0,"value":100,"next":1,"char":100},
//         {"node":1,"value":262,"next":-1,"key":6,"key_name":"enter"}]}],
//     "remnants":[[{"node":7,"value":112,"next":-1,"char":112}]]
//
// A macro's name, and a keystroke's key_name, is the key's name as the listing
// prints it, "" where it prints none and null where it prints "(null)". A
// character's char is the byte typed, the value's low 8 bits; a value above the
// last keystroke, which only a remnant or a damaged chain can hold, has neither
// char nor key.
//
// A damaged table, one the listing writer refuses, has its record too: each
// macro's items are its chain as far as it is sound, up to the fault that ends
// it (a head or a next outside the table, a node met again, or with the node
// that holds a value above the last keystroke), which the macro then names in
// words, and the remnants are the nodes that no chain's sound part reaches:
//
//     {"code":60,"name":"f2","head":1024,"items":[],
//      "fault":"key 60's head 1024 is outside the table"}
//
// A macro whose chain ends as it should has no "fault", so the record of a
// table that converts holds none.
#pragma once

#include "text/json_text.h"

// Writes the members "macros" and "remnants", joined by a comma, of the loaded
// table, after find_remnants.
void write_macro_record(text_sink put);
