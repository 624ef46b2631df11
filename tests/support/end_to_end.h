// The fixture of the end-to-end tests: a fresh temporary directory to run the
// built macrolist in, and the tables and listings the tests put there.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fixture_table.h"
#include "support/run_macrolist.h"
#include "support/temp_files.h"

class EndToEnd : public testing::Test {
protected:
    void SetUp() override { dir = make_temp_dir(); }
    void TearDown() override { remove_tree(dir); }

    program_run run(const std::vector<std::string>& arguments, const run_options& options = {})
    {
        return run_macrolist(dir, arguments, options);
    }

    void write_table(const std::string& name, const fixture_table& table)
    {
        write_file(dir / name, file_image(table));
    }

    std::string listing(const std::string& name) { return read_file(dir / name); }

    // Expects exit status 0, nothing on standard error and exactly these messages.
    static void expect_messages(const program_run& result, const std::string& out)
    {
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, out);
    }

    std::filesystem::path dir;
};

constexpr int F1 = 59, F2 = 60, ENTER = 6;

inline fixture_table table_with(int k, const macro_items& items)
{
    fixture_table table = empty_table();
    define_macro(table, k, items);
    return table;
}

// The table of f1: "dir" enter, and its listing.
inline fixture_table dir_table()
{
    return table_with(F1, text("dir") + keystroke(ENTER));
}
inline const std::string DIR_LISTING = "f1 Macro \"dir\" enter\r\n";
