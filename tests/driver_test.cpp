/*
 * Checks how make_listing_name turns an input's name into its listing's: the last dot after the
 * last separator starts the part that .kbl replaces, and a name without such a dot gets .kbl
 * appended. The dot in DIR.X/KEYS therefore stays.
 */
#include "converter/driver.h"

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
        EXPECT_EQ(make_listing_name(c.name), c.listing) << "name: " << c.name;
}

TEST(MakeListingName, KeepsAnyLengthWhole)
{
    // The stem has 300 + 1 + 2000 = 2301 characters, so a cut at any smaller size shows.
    const std::string stem = std::string(300, 'd') + "/" + std::string(2000, 'k');
    EXPECT_EQ(make_listing_name(stem + ".BIN"), stem + ".kbl");
    EXPECT_EQ(make_listing_name(stem), stem + ".kbl");
}
