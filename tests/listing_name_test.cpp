/*
 * Checks how the name of a listing is derived from the name of its input. Both tests pass strings
 * to make_listing_name and compare the text it returns, so no file is opened. The first goes
 * through the forms a name can take, the second through lengths at and past the limit.
 */
#include "listing/listing_name.h"

#include <string>

#include <gtest/gtest.h>

TEST(MakeListingName, ReplacesOrAddsTheExtensionAfterTheLastSeparator)
{
    const struct {
        std::string_view name;
        std::string_view listing;
    } cases[] = {
        {"KEYS.BIN", "KEYS.kbl"},
        {"KEYS", "KEYS.kbl"},
        {"NAME.OLD.BIN", "NAME.OLD.kbl"},
        {"KEYS.", "KEYS.kbl"},
        {".X", ".kbl"},
        {"", ".kbl"},
        {"DIR.X\\KEYS", "DIR.X\\KEYS.kbl"},
        {"DIR.X/KEYS", "DIR.X/KEYS.kbl"},
        {"DIR.X/KEYS.BIN", "DIR.X/KEYS.kbl"},
        {"dir/", "dir/.kbl"},
        {"A:KEYS", "A:KEYS.kbl"},
        {"A:KEYS.BIN", "A:KEYS.kbl"},
        {"keys.kbl", "keys.kbl"},
        {"KEYS.KBL", "KEYS.kbl"},
        {"-x", "-x.kbl"},
        {"/abs/path/keys.mac", "/abs/path/keys.kbl"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(make_listing_name(c.name).text, c.listing) << "name: " << c.name;
}

TEST(MakeListingName, KeepsTheLongestNameThatOpensWhole)
{
    // The stem has 300 + 1 + (LONGEST_FILE_NAME - 305) characters, 4 below the limit, so ".BIN" or
    // "kkkk" fills it exactly. With no extension to replace, the listing's name grows 4 past the
    // limit.
    const std::string stem = std::string(300, 'd') + "/" + std::string(LONGEST_FILE_NAME - 305, 'k');
    EXPECT_EQ(make_listing_name(stem + ".BIN").text, stem + ".kbl");
    const std::string longest = stem + "kkkk";
    ASSERT_EQ(longest.size(), LONGEST_FILE_NAME);
    EXPECT_EQ(make_listing_name(longest).text, longest + ".kbl");
    // No file opens by a longer name; it is cut, never written past the buffer.
    EXPECT_EQ(make_listing_name(longest + "kkk.BIN").text, longest + ".kbl");
}
