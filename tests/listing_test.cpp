/*
 * Checks the text of the listing written for a macro table, and the faults for which a table is
 * refused. Each case builds a fixture_table, turns it into a file image, loads that with
 * load_macro_table and then calls write_listing. The order matters: write_listing is handed no
 * table, only the fault to fill in, and works on what was loaded last. The text is read back from
 * the global listing_stream, which the cases share, so each one loads and writes its own table
 * before it looks there.
 */
#include "listing/listing.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "support/fixture_table.h"
#include "support/key_layout.h"

namespace {

// Key codes and keystrokes the cases use.
constexpr int F1 = 59, F2 = 60, ALT_1 = 120, NO_NAME = 0, NULL_SLOT = 253;
constexpr int ESC = 2, ENTER = 6, HOME = 71, END = 79, CTRL_BACKSLASH = 202;

// Loads the table and writes its listing; false when the table is refused.
bool listed(const fixture_table& table)
{
    // The fault is dropped here: callers learn only that the table was refused, not whether the
    // load or the listing refused it. The test of refusals calls both steps itself to tell them
    // apart.
    const std::vector<unsigned char> image = file_image(table);
    table_fault fault;
    return load_macro_table(image.data(), image.size(), fault) && write_listing(fault);
}

std::string gathered()
{
    // The length is passed because a macro can put zero bytes in its listing; a string made from
    // the pointer alone would end at the first of them.
    return std::string(reinterpret_cast<const char*>(listing_stream.bytes), listing_stream.length);
}

std::string listing_of(const fixture_table& table)
{
    // EXPECT and not ASSERT, which can't be used in a function that returns a value. After a
    // refusal the caller still compares whatever the stream holds, so one bad table can give two
    // failures.
    EXPECT_TRUE(listed(table));
    return gathered();
}

std::string line_of(int k, const macro_items& items)
{
    // With one key defined in a fresh table, the whole listing is that key's line. Calls in a row
    // also show that a listing starts anew and isn't added to the one before.
    fixture_table table = empty_table();
    define_macro(table, k, items);
    return listing_of(table);
}

struct table_case {
    const char* what;
    // Changes a table that starts out empty, so a case states just what sets it apart; it may also
    // replace the table as a whole.
    std::function<void(fixture_table&)> make;
};

}  // namespace

TEST(WriteListing, QuotesCharacterRunsAndNamesKeystrokes)
{
    using namespace std::string_literals;
    const struct {
        const char* what;
        int key;
        // Values up to 255 are characters and 256 + n is keystroke n. A negative value counts by
        // its low 8 bits: -191 + 256 = 65, which is 'A'.
        macro_items items;
        // A std::string, since a char pointer would lose what follows a zero byte; the literals
        // with \0 need their s suffix for the same reason. Two blanks after Macro come from the
        // blank that ends "Macro " and the one each keystroke puts before its name.
        std::string line;
    } cases[] = {
        {"text then a keystroke", F1, text("dir") + keystroke(ENTER), "f1 Macro \"dir\" enter\r\n"},
        {"a run after a keystroke follows its name with no blank", F1,
         text("dir") + keystroke(ENTER) + text("x"), "f1 Macro \"dir\" enter\"x\"\r\n"},
        {"a keystroke first gives two blanks after Macro", ALT_1, keystroke(ESC),
         "a+1 Macro  esc\r\n"},
        {"keystrokes in a row", F1, keystroke(HOME) + keystroke(END), "f1 Macro  home end\r\n"},
        {"an empty macro ends in the blank", F2, {}, "f2 Macro \r\n"},
        {"quotes and backslashes are not escaped", F1, text("a\"b\\c"), "f1 Macro \"a\"b\\c\"\r\n"},
        {"a line feed in a run is a line end", F1, text("a\nb"), "f1 Macro \"a\r\nb\"\r\n"},
        {"a carriage return stays alone", F1, text("a\rb"), "f1 Macro \"a\rb\"\r\n"},
        {"a zero character is a zero byte", F1, text("a"s + '\0' + "b"), "f1 Macro \"a\0b\"\r\n"s},
        {"character 255", F1, raw_value(255), "f1 Macro \"\xFF\"\r\n"},
        {"a negative value is its low 8 bits", F1, raw_value(-191), "f1 Macro \"A\"\r\n"},
        {"the lowest value is character 0", F1, raw_value(-32768), "f1 Macro \"\0\"\r\n"s},
        {"an empty name starts the line with the blank", NO_NAME, text("x"), " Macro \"x\"\r\n"},
        {"a slot with no entry prints (null)", NULL_SLOT, keystroke(255),
         "(null) Macro  (null)\r\n"},
        {"a keystroke with an empty name leaves its blank", F1, keystroke(NO_NAME) + text("x"),
         "f1 Macro  \"x\"\r\n"},
        {"the name of 202 ends in a backslash", F1, keystroke(CTRL_BACKSLASH), "f1 Macro  c+\\\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(line_of(c.key, c.items), c.line) << c.what;
}

TEST(WriteListing, WritesOneLinePerDefinedKeyInKeyCodeOrderWithSharedNodesInEach)
{
    // Key 200 is defined first and key 0 last, so the expected order can't come from the order of
    // definition.
    fixture_table table = empty_table();
    define_macro(table, 200, text("z"));
    const int shared = define_macro(table, F2, text("ab") + keystroke(ENTER));
    // "z" took node 0, so "ab" and enter are nodes 1 to 3 and f1 starts at node 2. Both lines must
    // show that tail in full.
    table.heads[F1] = static_cast<std::int16_t>(shared + 1);  // from "b" on
    define_macro(table, 0, {});

    EXPECT_EQ(listing_of(table),
              " Macro \r\n"
              "f1 Macro \"b\" enter\r\n"
              "f2 Macro \"ab\" enter\r\n"
              "c+z Macro \"z\"\r\n");
}

TEST(WriteListing, CopiesASharedTailWithTheQuoteItsNewPlaceNeeds)
{
    // Each later key joins the chain of an earlier one at a node whose item, there,
    // came after an item of the other kind, so the quote before it differs.
    constexpr int A = 16, B = 17, C = 18, D = 19, E = 20, G = 21;
    fixture_table table = empty_table();
    // Nodes 0 to 5 hold a, b, enter, c, line feed, d; the next macro takes 6 and 7. So a + 1 is
    // "b", a + 3 is "c" and b is home.
    const int a = define_macro(table, A, text("ab") + keystroke(ENTER) + text("c\nd"));
    const int b = define_macro(table, B, keystroke(HOME) + text("x"));
    define_macro(table, C, text("y"));
    // The node define_macro added last ends the new chain; changing its next joins that chain to
    // the older one. "b" now follows "y" inside a run, so no quote comes between them, while after
    // the end keystroke below the same node must open one.
    table.nodes[table.used_nodes - 1].next = static_cast<std::int16_t>(a + 1);  // "b" on, quote open
    define_macro(table, D, keystroke(END));
    table.nodes[table.used_nodes - 1].next = static_cast<std::int16_t>(a + 1);  // "b" on, quote closed
    define_macro(table, E, text("z"));
    table.nodes[table.used_nodes - 1].next = static_cast<std::int16_t>(b);  // home on, quote open
    table.heads[G] = static_cast<std::int16_t>(a + 3);  // "c" on, from the start

    EXPECT_EQ(listing_of(table),
              "a+q Macro \"ab\" enter\"c\r\nd\"\r\n"
              "a+w Macro  home\"x\"\r\n"
              "a+e Macro \"yb\" enter\"c\r\nd\"\r\n"
              "a+r Macro  end\"b\" enter\"c\r\nd\"\r\n"
              "a+t Macro \"z\" home\"x\"\r\n"
              "a+y Macro \"c\r\nd\"\r\n");
}

TEST(WriteListing, WritesNothingForATableWithNoMacro)
{
    // A key with no macro gets no line, not even an empty one. That differs from an empty macro,
    // whose line has the name and Macro.
    EXPECT_EQ(listing_of(empty_table()), "");
}

TEST(WriteListing, TakesEveryTableItCanBeWrittenFrom)
{
    const table_case cases[] = {
        {"no macro at all", [](fixture_table&) {}},
        {"an empty macro", [](fixture_table& t) { define_macro(t, F1, {}); }},
        {"every value class", [](fixture_table& t) {
             // The ends of both ranges: -32768 to 255 are characters, 256 to 511 keystrokes 0 to
             // 255. The first value refused, 512, is among the refusals below.
             define_macro(t, F1, raw_value(-32768) + raw_value(-1) + raw_value(0) + raw_value(255) +
                                     raw_value(256) + raw_value(511));
         }},
        {"two chains sharing a tail", [](fixture_table& t) {
             // Node 1 is reached from two keys, which is no cycle. Marks of visited nodes that
             // were carried over from one key to the next would wrongly refuse this table.
             const int first = define_macro(t, F1, text("abc"));
             t.heads[F2] = static_cast<std::int16_t>(first + 1);
         }},
        {"every head on one chain", [](fixture_table& t) { t = every_key_on_one_chain(text("x")); }},
        {"the last node", [](fixture_table& t) {
             // 1023 is the highest index a head may hold. The node is filled in by hand because
             // define_macro takes nodes from the front.
             t.heads[F1] = MACRO_NODES - 1;
             t.nodes[MACRO_NODES - 1] = {'x', END_OF_LIST};
         }},
        {"garbage in nodes no head reaches", [](fixture_table& t) {
             define_macro(t, F1, text("ok"));
             // A value and a next out of range, then a node that points to itself. Only nodes
             // reached from a head count, so a check of the whole array would refuse a table that
             // must be listed.
             t.nodes[500] = {9999, 5000};
             t.nodes[501] = {'x', 501};
         }},
    };
    for (const table_case& c : cases) {
        fixture_table table = empty_table();
        c.make(table);
        EXPECT_TRUE(listed(table)) << c.what;
    }
}

TEST(WriteListing, RefusesHeadsChainsAndValuesOutsideTheTableAndSaysWhere)
{
    // Besides 0 to 1023, a head may be -1, an empty macro, or 1025, no macro. That makes 1024 and
    // -2 the nearest wrong values on either side.
    const struct {
        table_case table;
        const char* why;  // the first fault, in words
    } cases[] = {
        {{"head 1024, one past the nodes", [](fixture_table& t) { t.heads[F1] = 1024; }},
         "key 59's head 1024 is outside the table"},
        // Whatever lies past the nodes is never read as a node, even bytes that
        // would read as a good one, such as two heads of empty macros.
        {{"head 1024, keys 0 and 1 with empty macros", [](fixture_table& t) {
              t.heads[0] = t.heads[1] = END_OF_LIST;
              t.heads[F1] = 1024;
          }},
         "key 59's head 1024 is outside the table"},
        {{"head -2", [](fixture_table& t) { t.heads[F1] = -2; }}, "key 59's head -2 is outside the table"},
        {{"head 32767", [](fixture_table& t) { t.heads[255] = 32767; }}, "key 255's head 32767 is outside the table"},
        {{"next 1024", [](fixture_table& t) { t.nodes[define_macro(t, F1, text("a"))].next = 1024; }},
         "node 0's next 1024 is outside the table"},
        {{"next 1024, keys 0 and 1 with empty macros", [](fixture_table& t) {
              t.heads[0] = t.heads[1] = END_OF_LIST;
              // "xy" takes nodes 0 and 1, so the node at fault is 2.
              define_macro(t, F2, text("xy"));
              t.nodes[define_macro(t, F1, text("a"))].next = 1024;
          }},
         "node 2's next 1024 is outside the table"},
        {{"next -2", [](fixture_table& t) { t.nodes[define_macro(t, F1, text("a"))].next = -2; }},
         "node 0's next -2 is outside the table"},
        {{"a node pointing to itself", [](fixture_table& t) {
              const int first = define_macro(t, F1, text("a"));
              t.nodes[first].next = static_cast<std::int16_t>(first);
          }},
         "key 59's chain comes back to node 0"},
        {{"a chain coming back to its start", [](fixture_table& t) {
              const int first = define_macro(t, F1, text("abc"));
              t.nodes[first + 2].next = static_cast<std::int16_t>(first);
          }},
         "key 59's chain comes back to node 0"},
        {{"a cycle in a key after a well-formed one", [](fixture_table& t) {
              define_macro(t, F1, text("ab"));
              const int first = define_macro(t, F2, text("cd"));
              t.nodes[first + 1].next = static_cast<std::int16_t>(first);
          }},
         "key 60's chain comes back to node 2"},
        {{"a chain that joins another which then loops", [](fixture_table& t) {
              // From node 0 the walk goes 0, 1, 2 and back to 1. The node reported is the one met
              // twice, not the chain's start, and the key is 59, as it is walked before 60
              // although 60 owns the nodes.
              const int first = define_macro(t, F2, text("abc"));
              t.nodes[first + 2].next = static_cast<std::int16_t>(first + 1);
              t.heads[F1] = static_cast<std::int16_t>(first);
          }},
         "key 59's chain comes back to node 1"},
        {{"keystroke value 512", [](fixture_table& t) { define_macro(t, F1, raw_value(512)); }},
         "node 0 holds keystroke value 512"},
        {{"value 32767", [](fixture_table& t) { define_macro(t, F1, text("ok") + raw_value(32767)); }},
         "node 2 holds keystroke value 32767"},
        {{"a fault in the last key after good ones", [](fixture_table& t) {
              define_macro(t, F1, text("ok"));
              t.heads[255] = 2000;
          }},
         "key 255's head 2000 is outside the table"},
    };
    for (const auto& c : cases) {
        fixture_table table = empty_table();
        c.table.make(table);
        const std::vector<unsigned char> image = file_image(table);
        table_fault fault;
        // The load must succeed: it takes heads, links and values as they come, and it is
        // write_listing that checks them.
        ASSERT_TRUE(load_macro_table(image.data(), image.size(), fault));
        EXPECT_FALSE(write_listing(fault)) << c.table.what;
        char why[FAULT_TEXT_BYTES];
        describe_table_fault(fault, why);
        EXPECT_STREQ(why, c.why) << c.table.what;
    }
}

TEST(WriteListing, HoldsTheLongestListingWhole)
{
    // Every key walks all 1024 nodes, each a keystroke of an eleven-letter name.
    constexpr int C_BACKSPACE = 11;
    // Parentheses, for the constructor that repeats one item MACRO_NODES times; every key then
    // walks that full chain.
    ASSERT_TRUE(listed(every_key_on_one_chain(macro_items(MACRO_NODES, keystroke(C_BACKSPACE).front()))));
    std::size_t expected = 0;
    for (int k = 0; k < KEY_CODES; ++k)
        expected += printed_key_name(k).size() + 7 + MACRO_NODES * 12 + 2;
    EXPECT_EQ(listing_stream.length, expected);
}
