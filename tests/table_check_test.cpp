/*
 * Checks which macro tables the well-formedness check accepts and which it rejects. Each case
 * starts from an empty table, changes it in place, and goes through well_formed, which turns it
 * into a file image, loads that and runs the check. The two tests meet at the limits: what is the
 * last good value in one has its first bad neighbour in the other.
 */
#include "macro/table_check.h"

#include <functional>

#include <gtest/gtest.h>

#include "support/fixture_table.h"

namespace {

constexpr int F1 = 59, F2 = 60;

bool well_formed(const fixture_table& table)
{
    const std::vector<unsigned char> image = file_image(table);
    // The check takes no argument, so the image must be loaded first; a failed load also gives
    // false, without running the check.
    return load_macro_table(image.data(), image.size()) && macro_table_is_well_formed();
}

// The text names the case when an expectation fails, since all cases of a test share one loop.
struct table_case {
    const char* what;
    std::function<void(fixture_table&)> make;
};

}  // namespace

TEST(MacroTableIsWellFormed, AcceptsWhatTheListingCanBeWrittenFrom)
{
    const table_case cases[] = {
        {"no macro at all", [](fixture_table&) {}},
        {"an empty macro", [](fixture_table& t) { define_macro(t, F1, {}); }},
        {"every value class", [](fixture_table& t) {
             // Negative values pass down to the lowest 16-bit one, and 511 is the highest that
             // passes: 512 is among the rejected cases.
             define_macro(t, F1, raw_value(-32768) + raw_value(-1) + raw_value(0) + raw_value(255) +
                                     raw_value(256) + raw_value(511));
         }},
        {"two chains sharing a tail", [](fixture_table& t) {
             // The first key runs through a, b, c and the second starts at b. Meeting a node again
             // under another key is therefore no cycle.
             const int first = define_macro(t, F1, text("abc"));
             t.heads[F2] = static_cast<std::int16_t>(first + 1);
         }},
        {"every head on one chain", [](fixture_table& t) { t = every_key_on_one_chain(text("x")); }},
        {"the last node", [](fixture_table& t) {
             // Index 1023 is the highest a head may hold, as 1024 is rejected below.
             t.heads[F1] = MACRO_NODES - 1;
             t.nodes[MACRO_NODES - 1] = {'x', END_OF_LIST};
         }},
        {"garbage in nodes no head reaches", [](fixture_table& t) {
             // Node 500 has a value and a next out of range, and node 501 points to itself;
             // neither matters while no chain leads there.
             define_macro(t, F1, text("ok"));
             t.nodes[500] = {9999, 5000};
             t.nodes[501] = {'x', 501};
         }},
    };
    for (const table_case& c : cases) {
        fixture_table table = empty_table();
        c.make(table);
        EXPECT_TRUE(well_formed(table)) << c.what;
    }
}

TEST(MacroTableIsWellFormed, RejectsHeadsChainsAndValuesOutsideTheTable)
{
    const table_case cases[] = {
        {"head 1024, one past the nodes", [](fixture_table& t) { t.heads[F1] = 1024; }},
        {"head -2", [](fixture_table& t) { t.heads[F1] = -2; }},
        {"head 32767", [](fixture_table& t) { t.heads[255] = 32767; }},
        {"next 1024", [](fixture_table& t) { t.nodes[define_macro(t, F1, text("a"))].next = 1024; }},
        {"next -2", [](fixture_table& t) { t.nodes[define_macro(t, F1, text("a"))].next = -2; }},
        {"a node pointing to itself", [](fixture_table& t) {
             const int first = define_macro(t, F1, text("a"));
             t.nodes[first].next = static_cast<std::int16_t>(first);
         }},
        {"a chain coming back to its start", [](fixture_table& t) {
             // The node of c leads back to a, so a walk that only looked for the end of the list
             // would never stop.
             const int first = define_macro(t, F1, text("abc"));
             t.nodes[first + 2].next = static_cast<std::int16_t>(first);
         }},
        {"a cycle in a key after a well-formed one", [](fixture_table& t) {
             // The first chain ends properly and the second goes c, d, c, so the check must go on
             // past a good key.
             define_macro(t, F1, text("ab"));
             const int first = define_macro(t, F2, text("cd"));
             t.nodes[first + 1].next = static_cast<std::int16_t>(first);
         }},
        {"keystroke value 512", [](fixture_table& t) { define_macro(t, F1, raw_value(512)); }},
        {"value 32767", [](fixture_table& t) { define_macro(t, F1, text("ok") + raw_value(32767)); }},
        {"a fault in the last key after good ones", [](fixture_table& t) {
             // The bad head is at index 255, so stopping one key early would let this table pass.
             define_macro(t, F1, text("ok"));
             t.heads[255] = 2000;
         }},
    };
    for (const table_case& c : cases) {
        fixture_table table = empty_table();
        c.make(table);
        EXPECT_FALSE(well_formed(table)) << c.what;
    }
}
