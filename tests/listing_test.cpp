#include "converter/listing.h"

#include <string>

#include <gtest/gtest.h>

#include "macro/table_check.h"
#include "support/fixture_table.h"
#include "support/key_layout.h"

namespace {

// Key codes and keystrokes the cases use.
constexpr int F1 = 59, F2 = 60, ALT_1 = 120, NO_NAME = 0, NULL_SLOT = 253;
constexpr int ESC = 2, ENTER = 6, HOME = 71, END = 79, CTRL_BACKSLASH = 202;

void load(const fixture_table& table)
{
    const std::vector<unsigned char> image = file_image(table);
    ASSERT_TRUE(load_macro_table(image.data(), image.size()));
    ASSERT_TRUE(macro_table_is_well_formed());
}

std::string gathered()
{
    return std::string(reinterpret_cast<const char*>(listing_stream.bytes), listing_stream.length);
}

std::string line_of(int k, const macro_items& items)
{
    fixture_table table = empty_table();
    define_macro(table, k, items);
    load(table);
    text_open_in_memory(listing_stream);
    write_macro_line(k);
    return gathered();
}

}  // namespace

TEST(WriteMacroLine, QuotesCharacterRunsAndNamesKeystrokes)
{
    using namespace std::string_literals;
    const struct {
        const char* what;
        int key;
        macro_items items;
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
    fixture_table table = empty_table();
    define_macro(table, 200, text("z"));
    const int shared = define_macro(table, F2, text("ab") + keystroke(ENTER));
    table.heads[F1] = static_cast<std::int16_t>(shared + 1);  // from "b" on
    define_macro(table, 0, {});
    load(table);

    text_open_in_memory(listing_stream);
    write_listing();
    EXPECT_EQ(gathered(),
              " Macro \r\n"
              "f1 Macro \"b\" enter\r\n"
              "f2 Macro \"ab\" enter\r\n"
              "c+z Macro \"z\"\r\n");
}

TEST(WriteListing, WritesNothingForATableWithNoMacro)
{
    load(empty_table());
    text_open_in_memory(listing_stream);
    write_listing();
    EXPECT_EQ(listing_stream.length, 0u);
}

TEST(WriteListing, HoldsTheLongestListingWhole)
{
    // Every key walks all 1024 nodes, each a keystroke of an eleven-letter name.
    constexpr int C_BACKSPACE = 11;
    load(every_key_on_one_chain(macro_items(MACRO_NODES, keystroke(C_BACKSPACE).front())));

    text_open_in_memory(listing_stream);
    write_listing();
    EXPECT_FALSE(listing_stream.overflowed);
    std::size_t expected = 0;
    for (int k = 0; k < KEY_CODES; ++k)
        expected += printed_key_name(k).size() + 7 + MACRO_NODES * 12 + 2;
    EXPECT_EQ(listing_stream.length, expected);
}
