// Writes the fuzzer's seed corpus into the directory given: well-formed tables of
// every kind, and a few that break one rule each.

#include <cstdio>
#include <string>

#include "example_table.h"
#include "support/random_table.h"

namespace {

bool write_seed(const std::string& dir, const std::string& name, const fixture_table& table)
{
    return write_table_file(dir + "/" + name, table);
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fputs("usage: make_fuzz_seeds DIR\n", stderr);
        return 2;
    }
    const std::string dir = argv[1];
    bool written = true;

    // The &= always runs its right side, so one failed write does not stop the later seeds, yet
    // written stays false to the end.
    written &= write_seed(dir, "empty", empty_table());
    written &= write_seed(dir, "example", example_table());

    fixture_table every_key = empty_table();
    // Each macro starts with its own key's keystroke, so a macro listed under the wrong key would
    // show.
    for (int k = 0; k < KEY_CODES; ++k)
        define_macro(every_key, k, keystroke(k) + text("x\n"));
    written &= write_seed(dir, "every-key", every_key);

    written &= write_seed(dir, "longest",
                          every_key_on_one_chain(macro_items(MACRO_NODES, FIRST_KEYSTROKE + 11)));

    // Starts from a fresh example table, as bad_head does below, so that the two faults never meet
    // in one seed.
    fixture_table cycle = example_table();
    cycle.nodes[cycle.used_nodes - 1].next = 0;
    written &= write_seed(dir, "cycle", cycle);

    fixture_table bad_head = example_table();
    bad_head.heads[200] = 1024;
    written &= write_seed(dir, "bad-head", bad_head);

    // The fixed seed makes a rerun draw the same sequence; sharing one generator across the loop
    // lets the sixteen tables differ.
    std::mt19937 random(4608);
    for (int n = 0; n < 16; ++n)
        written &= write_seed(dir, "random-" + std::to_string(n), random_table(random, ANY_TABLE));

    if (!written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
