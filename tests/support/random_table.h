// Random well-formed key macro tables: chains of fresh nodes that may end in a
// tail of another key's chain, so keys share nodes; nodes that no head reaches
// are left holding junk.
#pragma once

#include <random>

#include "support/fixture_table.h"

struct random_table_shape {
    int min_keys, max_keys;    // how many key codes get a macro
    int min_items, max_items;  // the length of a macro's own chain
    double empty_chance;       // a key's macro is empty
    double share_chance;       // a key's chain ends in a tail of an earlier chain
    double odd_value_chance;   // an item is negative, 0, 10, 13, 34, 92 or 255
    double keystroke_chance;   // an item is a keystroke, 256 to 511
};

// Macros of all kinds, every value class among them.
constexpr random_table_shape ANY_TABLE = {0, 256, 0, 60, 0.1, 0.3, 0.3, 0.2};

// Macros as people write them: text with some keystrokes, now and then shared.
constexpr random_table_shape TYPICAL_TABLE = {10, 60, 1, 40, 0.0, 0.1, 0.0, 0.15};

fixture_table random_table(std::mt19937& random, const random_table_shape& shape);

// Breaks the table as a damaged file may be broken, count times: a head, a next
// or a value set to one that may break it, outside the nodes, back into them, or
// past the keystrokes. The table may still convert.
void damage_at_random(std::mt19937& random, fixture_table& table, int count);
