// The units of macrolist-check's report: the order of its rows and the words of its fields.

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "check/path_order.h"
#include "check/report_fields.h"

TEST(ComparePaths, IgnoresCaseTakesNumbersByValuePutsAFoldersFilesFirstAndBreaksTiesByBytes)
{
    // Each pair in order: the first path comes before the second.
    const struct {
        std::string before, after;
    } cases[] = {
        {"DISK2", "DISK10"},
        {"DISK9", "DISK10"},
        {"DISK8", "DISK9"},
        {"x12b", "x13a"},         // the whole number, not its first digit, then what follows
        {"x12b", "x012c"},        // leading zeros left out
        {"0a", "0B"},             // what follows a zero is folded as what follows any number
        {"1a", "1B"},
        {"aa", "Ab"},             // A and Z fold too
        {"Zz", "zZz"},
        {"a/b", "a.b"},           // a folder's files before the names that go on from its name
        {"a/z", "a0"},
        {"a", "a/"},
        {"DISK10", "DISK10/A"},
        {"KEYS.BIN", "keys.bin"},  // equal keys: by the bytes, upper case first
        {"x01", "x1"},
        {"caf\xc3\xa9", "caf\xc3\xa9s"},
        {"caf\x7f", "caf\xc3\xa9"},  // bytes past ASCII as they are, above every ASCII byte
        {"n" + std::string(39, '9'), "n1" + std::string(39, '0')},
        // Numbers of 40 digits or more, as the web page's table sorts them: by their digits.
        {"n1" + std::string(40, '0'), "n2" + std::string(39, '0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before + " before " + c.after);
        EXPECT_LT(compare_paths(c.before.c_str(), c.after.c_str()), 0);
        EXPECT_GT(compare_paths(c.after.c_str(), c.before.c_str()), 0);
        EXPECT_EQ(compare_paths(c.before.c_str(), c.before.c_str()), 0);
    }
}

TEST(ReportDetail, AddsTheFilesThatNameTheSameListingAfterWhy)
{
    const struct {
        const char* why;
        std::size_t others;
        const char* detail;
    } cases[] = {
        {"", 0, ""},
        {"key 59's chain comes back to node 0", 0, "key 59's chain comes back to node 0"},
        {"", 1, "\"dir/KEYS.DAT\" names the same listing"},
        {"first differs at byte 13", 1, "first differs at byte 13; \"dir/KEYS.DAT\" names the same listing"},
        {"", 2, "\"dir/KEYS.DAT\" and 1 other file name the same listing"},
        {"", 3, "\"dir/KEYS.DAT\" and 2 other files name the same listing"},
        {"first differs at byte 13", 12,
         "first differs at byte 13; \"dir/KEYS.DAT\" and 11 other files name the same listing"},
    };
    for (const auto& c : cases) {
        file_check check{};
        std::strcpy(check.detail, c.why);
        EXPECT_EQ(report_detail(check, c.others > 0 ? "dir/KEYS.DAT" : nullptr, c.others), c.detail)
            << c.why << ", others: " << c.others;
    }
}
