/*
 * Compares the table of key names slot by slot with a separately kept keyboard layout, then checks
 * that layout by its counts and the table by names written out here.
 */
#include "listing/key_names.h"

#include <cstring>

#include <gtest/gtest.h>

#include "support/key_layout.h"

TEST(KeyNames, EverySlotMatchesTheKeyboardLayout)
{
    for (int k = 0; k < KEY_CODES; ++k) {
        if (k >= 253) {
            EXPECT_EQ(key_names[k], nullptr) << "key code " << k;
            EXPECT_EQ(printed_key_name(k), "(null)");
        } else {
            // Fatal, because the comparison below reads the name's characters, which a null
            // pointer does not have.
            ASSERT_NE(key_names[k], nullptr) << "key code " << k;
            EXPECT_EQ(key_names[k], printed_key_name(k)) << "key code " << k;
        }
    }
}

TEST(KeyNames, LayoutHas232NamesAnd21EmptyOnes)
{
    // Checks the expectation itself, so a slip in the layout cannot hide a slip in the table.
    int named = 0, empty = 0;
    // Stops before 253: from there on the layout gives "(null)", which is not empty and would
    // count as named.
    for (int k = 0; k < 253; ++k)
        (printed_key_name(k).empty() ? empty : named) += 1;
    EXPECT_EQ(named, 232);
    EXPECT_EQ(empty, 21);
}

TEST(KeyNames, SpotChecksFromTheKeyboard)
{
    const struct {
        int code;
        const char* name;
    } cases[] = {
        {1, "a+esc"}, {16, "a+q"}, {59, "f1"}, {71, "home"}, {115, "c+left"}, {133, "f11"},
        {166, "a+greyenter"}, {174, "c+@"}, {202, "c+\\"}, {205, "c+_"}, {252, "s+a+>"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(key_names[c.code], c.name) << "key code " << c.code;
    EXPECT_EQ(std::strlen(key_names[202]), 3u);
}
