// The remnants of a table: the nodes no key reaches that do not hold 0 in both
// fields, as chains, each node in exactly one; tables built here for each way a
// pool can be left after macros are deleted.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "listing/listing.h"
#include "listing/remnant_lines.h"
#include "macro/remnants.h"
#include "support/fixture_table.h"
#include "support/random_table.h"

namespace {

using remnant_list = std::vector<std::vector<int>>;

// Loads the table and gives its remnants, each as its nodes in order.
remnant_list remnants_of(const fixture_table& table)
{
    const std::vector<unsigned char> image = file_image(table);
    table_fault fault;
    EXPECT_TRUE(load_macro_table(image.data(), image.size(), fault));
    find_remnants();
    remnant_list found;
    int nodes = 0;
    for (int first = 0; first < MACRO_NODES; ++first) {
        if (!remnant_starts_at[first])
            continue;
        found.emplace_back();
        for (int i = first; i != END_OF_LIST && found.back().size() <= MACRO_NODES; i = remnant_after[i])
            found.back().push_back(i);
        nodes += static_cast<int>(found.back().size());
    }
    EXPECT_EQ(nodes, remnant_node_count);
    return found;
}

// Puts the items into the nodes from first on, chained, the last one's next
// given: what a deleted macro leaves behind.
void leave_chain(fixture_table& table, int first, const macro_items& items, int last_next = END_OF_LIST)
{
    for (std::size_t n = 0; n < items.size(); ++n) {
        const int i = first + static_cast<int>(n);
        table.nodes[i] = {items[n], static_cast<std::int16_t>(n + 1 < items.size() ? i + 1 : last_next)};
    }
}

struct remnant_case {
    const char* what;
    std::function<void(fixture_table&)> make;
    remnant_list expected;
};

}  // namespace

TEST(Remnants, AreTheChainsOfNodesNoKeyReaches)
{
    const remnant_case cases[] = {
        {"a pool of zeros: none", [](fixture_table& t) { define_macro(t, 17, text("cls") + keystroke(6)); }, {}},
        {"an empty table: none", [](fixture_table&) {}, {}},
        {"a macro deleted in the middle of the pool",
         [](fixture_table& t) {
             define_macro(t, 17, text("ab"));     // nodes 0, 1
             t.used_nodes += 4;                   // nodes 2 to 5 were a+p's "pass"
             leave_chain(t, 2, text("pass"));
             define_macro(t, 16, text("q"));      // node 6
         },
         {{2, 3, 4, 5}}},
        {"a deleted macro that ran into a live one's tail",
         [](fixture_table& t) {
             define_macro(t, 17, text("abc"));    // nodes 0 to 2
             leave_chain(t, 10, text("xy"), 1);   // 10, 11, then a+w's node 1
         },
         {{10, 11}}},
        {"two deleted macros that meet: the one that starts lower takes what they share",
         [](fixture_table& t) {
             define_macro(t, 17, text("a"));
             leave_chain(t, 30, text("xyz"));     // 30, 31, 32
             leave_chain(t, 20, text("pq"), 31);  // 20, 21, then 31
         },
         {{20, 21, 31, 32}, {30}}},
        {"a loop of unreached nodes, from its lowest node",
         [](fixture_table& t) {
             t.nodes[42] = {'c', 40};
             t.nodes[40] = {'a', 41};
             t.nodes[41] = {'b', 42};
         },
         {{40, 41, 42}}},
        {"a loop that a chain runs into is the chain's",
         [](fixture_table& t) {
             t.nodes[50] = {'s', 52};
             t.nodes[51] = {'a', 52};
             t.nodes[52] = {'b', 51};
         },
         {{50, 52, 51}}},
        {"a chain that runs down to lower nodes is one remnant, from its start",
         [](fixture_table& t) {
             // On nodes of the loop above: a table's remnants are its own alone.
             t.nodes[42] = {'b', 41};
             t.nodes[41] = {'a', END_OF_LIST};
         },
         {{42, 41}}},
        {"a node whose next is itself",
         [](fixture_table& t) { t.nodes[60] = {'z', 60}; },
         {{60}}},
        {"junk in unused nodes: each its own remnant, whatever it names",
         [](fixture_table& t) {
             define_macro(t, 59, text("dir"));                      // nodes 0 to 2
             t.nodes[100] = {12345, -2000};                          // next outside the table
             t.nodes[101] = {-32768, 1};                             // next at a live node
             t.nodes[102] = {0, 5};                                  // a NUL that names a node of zeros
             t.nodes[103] = {600, END_OF_LIST};                      // no value a node may hold
         },
         {{100}, {101}, {102}, {103}}},
        {"a free list kept as a chain of NULs",
         [](fixture_table& t) {
             for (int i = 200; i < 210; ++i)
                 t.nodes[i] = {0, static_cast<std::int16_t>(i + 1)};
             t.nodes[210] = {0, END_OF_LIST};
         },
         {{200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210}}},
        {"a node of zeros ends the chain that names it, and holds nothing itself",
         [](fixture_table& t) {
             t.nodes[300] = {'a', 301};
             t.nodes[301] = {0, 0};
         },
         {{300}}},
        {"nodes an empty macro, or a NO_MACRO head, do not reach",
         [](fixture_table& t) {
             define_macro(t, 60, {});
             leave_chain(t, 400, text("f2"));
         },
         {{400, 401}}},
    };
    for (const remnant_case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture_table table = empty_table();
        c.make(table);
        EXPECT_EQ(remnants_of(table), c.expected);
    }
}

// Whatever the pool holds: every node no key reaches that holds anything stands
// in exactly one remnant, and nothing else does.
TEST(Remnants, HoldEveryNodeOfTheirKindOnceInRandomTables)
{
    std::mt19937 random(30);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fixture_table table = random_table(random, round % 2 == 0 ? ANY_TABLE : TYPICAL_TABLE);
        // Chains of junk that run into each other, into live nodes and round in loops.
        for (int i = table.used_nodes; i < MACRO_NODES; ++i) {
            if (std::bernoulli_distribution(0.5)(random))
                table.nodes[i].next = static_cast<std::int16_t>(
                    std::uniform_int_distribution<int>(0, MACRO_NODES - 1)(random));
            if (std::bernoulli_distribution(0.1)(random))
                table.nodes[i] = {0, 0};
        }
        // Some tables damaged: a value past the keystrokes in a chain, whose
        // nodes after it no key's sound part reaches.
        if (round % 3 == 0)
            table.nodes[std::uniform_int_distribution<int>(0, MACRO_NODES - 1)(random)].value = 600;
        const remnant_list found = remnants_of(table);
        std::vector<int> times(MACRO_NODES, 0);
        for (const std::vector<int>& remnant : found) {
            for (std::size_t n = 0; n < remnant.size(); ++n) {
                ++times[remnant[n]];
                if (n + 1 < remnant.size()) {
                    EXPECT_EQ(table.nodes[remnant[n]].next, remnant[n + 1]) << "a remnant follows next";
                }
            }
        }
        // What the keys reach: each chain as far as it is sound, with the node of
        // a value past the keystrokes and no further.
        std::vector<bool> reached(MACRO_NODES, false);
        for (int k = 0; k < KEY_CODES; ++k) {
            for (int i = table.heads[k]; i >= 0 && i < MACRO_NODES && !reached[i]; i = table.nodes[i].next) {
                reached[i] = true;
                if (table.nodes[i].value > LAST_KEYSTROKE)
                    break;
            }
        }
        for (int i = 0; i < MACRO_NODES; ++i) {
            const bool holds = table.nodes[i].value != 0 || table.nodes[i].next != 0;
            EXPECT_EQ(times[i], !reached[i] && holds ? 1 : 0) << "node " << i;
        }
    }
}

// The lines a reader sees: each remnant as a listing line from its first node,
// a value no macro can hold in words, and a remnant of NULs alone only counted.
TEST(Remnants, ReadAsListingLinesFromTheirFirstNodes)
{
    fixture_table table = empty_table();
    define_macro(table, 17, text("ab"));                            // nodes 0, 1
    leave_chain(table, 2, text("pass") + keystroke(6));               // 2 to 6
    leave_chain(table, 10, keystroke(59) + text("say \"x\"\n"));  // 10 to 16
    table.nodes[20] = {600, 21};
    table.nodes[21] = {-191, END_OF_LIST};                            // the low 8 bits: 'A'
    for (int i = 30; i < 34; ++i)
        table.nodes[i] = {0, static_cast<std::int16_t>(i + 1 < 34 ? i + 1 : END_OF_LIST)};
    remnants_of(table);
    write_remnant_lines();
    const std::string lines(reinterpret_cast<const char*>(remnant_lines_bytes), remnant_lines_length);
    EXPECT_EQ(lines,
              "node 2 Macro \"pass\" enter\r\n"
              "node 10 Macro  f1\"say \"x\"\r\n\"\r\n"
              "node 20 Macro  (value 600)\"A\"\r\n");
    ASSERT_EQ(remnant_lines, 3);
    EXPECT_EQ(remnant_line_firsts[1], 10);
    EXPECT_EQ(remnant_line_ends[0], 25u);
    EXPECT_EQ(remnants_not_written, 1);
}

// Each value a remnant's node can hold, as its line writes it, and the remnants
// at the table's first and last nodes; the lines and counts are those of the
// table written last alone.
TEST(Remnants, WriteEveryValueAsAListingLineDoesAndCountNulsAlone)
{
    using namespace std::string_literals;
    const struct {
        const char* what;
        std::function<void(fixture_table&)> make;
        std::string lines;
        int written, not_written;
    } cases[] = {
        {"NULs alone, a negative value among them, are counted",
         [](fixture_table& t) { leave_chain(t, 5, raw_value(0) + raw_value(-256)); }, "", 0, 1},
        {"characters alone", [](fixture_table& t) { leave_chain(t, 5, text("ab")); },
         "node 5 Macro \"ab\"\r\n", 1, 0},
        {"a negative value is its low 8 bits", [](fixture_table& t) { leave_chain(t, 5, raw_value(-255)); },
         "node 5 Macro \"\x01\"\r\n", 1, 0},
        {"keystroke 0, whose name is empty, leaves its blank",
         [](fixture_table& t) { leave_chain(t, 5, keystroke(0)); }, "node 5 Macro  \r\n", 1, 0},
        {"the last keystroke, a slot with no entry",
         [](fixture_table& t) { leave_chain(t, 5, keystroke(255)); }, "node 5 Macro  (null)\r\n", 1, 0},
        {"the first value past the keystrokes, whose low 8 bits are 0",
         [](fixture_table& t) { leave_chain(t, 5, raw_value(512) + raw_value(-32768)); },
         "node 5 Macro  (value 512)\"\0\"\r\n"s, 1, 0},
        {"the first node and the last",
         [](fixture_table& t) {
             leave_chain(t, 0, text("a"));
             leave_chain(t, MACRO_NODES - 1, text("z"));
         },
         "node 0 Macro \"a\"\r\nnode 1023 Macro \"z\"\r\n", 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fixture_table table = empty_table();
        c.make(table);
        remnants_of(table);
        write_remnant_lines();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(remnant_lines_bytes), remnant_lines_length), c.lines);
        EXPECT_EQ(remnant_lines, c.written);
        EXPECT_EQ(remnants_not_written, c.not_written);
    }
}
