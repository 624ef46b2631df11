// The units of macrolist-check's report: the order of its rows, the words of its
// fields, the times it gives and how its rows reach standard output.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check/path_order.h"
#include "check/report_fields.h"
#include "check/report_output.h"
#include "check/utc_time.h"
#include "support/system.h"
#include "support/temp_files.h"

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

TEST(UtcTimeText, GivesTheCivilDateAndTimeOfEverySecondInTheGregorianCalendar)
{
    const struct {
        std::int64_t seconds;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {-1, "1969-12-31T23:59:59Z"},
        {-86400, "1969-12-31T00:00:00Z"},
        {1234567890, "2009-02-13T23:31:30Z"},
        {951782400, "2000-02-29T00:00:00Z"},   // a leap day of a century divisible by 400
        {951868799, "2000-02-29T23:59:59Z"},
        {951868800, "2000-03-01T00:00:00Z"},
        {4107456000, "2100-02-28T00:00:00Z"},  // no leap day in 2100
        {4107542400, "2100-03-01T00:00:00Z"},
        {1767225599, "2025-12-31T23:59:59Z"},
        {1767225600, "2026-01-01T00:00:00Z"},
        {1770000000, "2026-02-02T02:40:00Z"},
        {1798207111, "2026-12-25T13:58:31Z"},
        {253402300799, "9999-12-31T23:59:59Z"},
        {253402300800, "10000-01-01T00:00:00Z"},
        {-62135596800, "0001-01-01T00:00:00Z"},
        {-62162035200, "0000-03-01T00:00:00Z"},  // the first day of the eras of 400 years
        {-62162035201, "0000-02-29T23:59:59Z"},
        {-62167219200, "0000-01-01T00:00:00Z"},
        {-62167219201, "-0001-12-31T23:59:59Z"},
        {-62198755200, "-0001-01-01T00:00:00Z"},
    };
    for (const auto& c : cases) {
        char text[UTC_TIME_BYTES];
        utc_time_text(c.seconds, text);
        EXPECT_STREQ(text, c.text) << c.seconds;
    }
}

TEST(ReportOutput, WritesRowsWholeAndARowLongerThanItsRoomByItselfInPieces)
{
    // Rows of pieces, each of a letter of its own: short rows that fill the room
    // of 65536 bytes many times over, then rows that fill it in every way, held
    // rows before a long one and rows past it.
    constexpr std::size_t ROOM = 65536;
    std::vector<std::vector<std::size_t>> rows(60, {1000, 2000, 17});
    rows.insert(rows.end(), {{100, 200}, {65000}, {1000, 65000, 300}, {40}, {65535}, {70000, 70000, 10},
                             {5000, 1, 60534}, {4096, 4096, 4096, 4096, 4096}, {131072}, {3}});
    std::string expected;
    std::vector<std::size_t> ends;  // where each row ends in the report
    for (std::size_t n = 0; n < rows.size(); ++n) {
        for (const std::size_t size : rows[n])
            expected.append(size, static_cast<char>('a' + n % 26));
        expected += "\r\n";
        ends.push_back(expected.size());
    }
    const std::filesystem::path dir = make_temp_dir();
    moved_output moved{};
    if (!move_output_to(dir / "out", moved)) {
        remove_tree(dir);
        GTEST_SKIP() << "this system cannot send the tests' own standard output to a file";
    }
    // After every piece, what has reached the file ends at the end of a row, or
    // inside a row longer than the room.
    std::vector<std::size_t> cuts;
    const auto look = [&] {
        const std::size_t seen = read_file(dir / "out").size();
        for (std::size_t n = 0, start = 0; n < ends.size() && start < seen; start = ends[n++])
            if (seen < ends[n] && ends[n] - start <= ROOM)
                cuts.push_back(seen);
    };
    for (std::size_t n = 0; n < rows.size(); ++n) {
        for (const std::size_t size : rows[n]) {
            report_put(std::string(size, static_cast<char>('a' + n % 26)));
            look();
        }
        report_end_row("\r\n");
        look();
    }
    int error = -1;
    const bool finished = finish_report(error);
    restore_output(moved);
    EXPECT_TRUE(finished);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(cuts, std::vector<std::size_t>{}) << "rows cut in two at these bytes";
    const std::string written = read_file(dir / "out");
    remove_tree(dir);
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected) << "the report's bytes differ";
}
