#include "macro/remnants.h"

#include <algorithm>

bool remnant_starts_at[MACRO_NODES];
std::int16_t remnant_after[MACRO_NODES];
int remnant_node_count;

namespace {

// Whether a defined head reaches node i, and whether node i is of a remnant's
// kind: reached by no key, and not 0 in both fields.
bool reached[MACRO_NODES];
bool left_over[MACRO_NODES];
// Whether another node of a remnant's kind names node i as its next.
bool named_by_left_over[MACRO_NODES];
// Whether a remnant has taken node i.
bool taken[MACRO_NODES];

bool in_table(int i)
{
    return static_cast<unsigned>(i) < MACRO_NODES;
}

// Takes the remnant that starts at node first: node after node while next names a
// node of a remnant's kind that no remnant has taken.
void take_remnant(int first)
{
    remnant_starts_at[first] = true;
    for (int i = first;;) {
        taken[i] = true;
        ++remnant_node_count;
        const int next = macro_nodes[i].next;
        if (!in_table(next) || !left_over[next] || taken[next])
            break;
        remnant_after[i] = static_cast<std::int16_t>(next);
        i = next;
    }
}

}  // namespace

void find_remnants()
{
    std::fill_n(reached, MACRO_NODES, false);
    // Each chain as far as it is sound: a node that holds a value above the last
    // keystroke is the last one a damaged chain reaches.
    for (int k = 0; k < KEY_CODES; ++k) {
        for (int i = macro_heads[k]; in_table(i) && !reached[i]; i = macro_nodes[i].next) {
            reached[i] = true;
            if (macro_nodes[i].value > LAST_KEYSTROKE)
                break;
        }
    }
    std::fill_n(named_by_left_over, MACRO_NODES, false);
    for (int i = 0; i < MACRO_NODES; ++i)
        left_over[i] = !reached[i] && (macro_nodes[i].value != 0 || macro_nodes[i].next != 0);
    for (int i = 0; i < MACRO_NODES; ++i) {
        const int next = macro_nodes[i].next;
        if (left_over[i] && in_table(next) && next != i)
            named_by_left_over[next] = named_by_left_over[next] || left_over[next];
    }
    std::fill_n(remnant_starts_at, MACRO_NODES, false);
    std::fill_n(remnant_after, MACRO_NODES, END_OF_LIST);
    std::fill_n(taken, MACRO_NODES, false);
    remnant_node_count = 0;
    // The chains first, each from a node nothing else of its kind leads to; what
    // is left of that kind then lies in loops, each taken from its lowest node.
    for (int i = 0; i < MACRO_NODES; ++i) {
        if (left_over[i] && !named_by_left_over[i])
            take_remnant(i);
    }
    for (int i = 0; i < MACRO_NODES; ++i) {
        if (left_over[i] && !taken[i])
            take_remnant(i);
    }
}
