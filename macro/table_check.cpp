#include "macro/table_check.h"

#include <algorithm>
#include <cstdint>

#include "macro/macro_file.h"

static bool is_node_index(int i)
{
    return 0 <= i && i < MACRO_NODES;
}

// walked_by[i] is 1 + the key code whose chain walked node i first, or 0.
// A chain that reaches a node an earlier chain walked joins a tail already found
// well formed, so it can stop there; one that reaches its own mark has a cycle.
static bool chain_is_well_formed(int key_code, std::uint16_t walked_by[MACRO_NODES])
{
    const auto mark = static_cast<std::uint16_t>(key_code + 1);
    for (int i = macro_heads[key_code]; i != END_OF_LIST; i = macro_nodes[i].next) {
        if (!is_node_index(i) || walked_by[i] == mark)
            return false;
        if (walked_by[i] != 0)
            return true;
        walked_by[i] = mark;
        if (macro_nodes[i].value > LAST_KEYSTROKE)
            return false;
    }
    return true;
}

bool macro_table_is_well_formed()
{
    static std::uint16_t walked_by[MACRO_NODES];
    std::fill_n(walked_by, MACRO_NODES, std::uint16_t{0});

    for (int k = 0; k < KEY_CODES; ++k) {
        if (macro_heads[k] != NO_MACRO && !chain_is_well_formed(k, walked_by))
            return false;
    }
    return true;
}
