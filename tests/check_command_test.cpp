// Runs the built macrolist-check as a user would and holds what its command line
// and its gathering of names come to: the line that says why it cannot check,
// options given twice, the names a walk takes and leaves out, files that name one
// listing not yet written, names longer than a read, and what it does when few
// files may be open, when memory runs out or when a first look at a name fails.

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/end_to_end.h"
#include "support/system.h"

namespace fs = std::filesystem;

namespace {

const std::string HEADER =
    "path,result,message,detail,listing,keys,bytes,sha256,listing_sha256,converted_at,tool,remnant_nodes\r\n";
const std::string TOOL = "macrolist-check " MACROLIST_VERSION;
const std::string OUT_OF_MEMORY_FOR_ARGUMENTS = "macrolist-check: out of memory for the arguments\n";
const std::string OUT_OF_MEMORY_FOR_NAMES = "macrolist-check: out of memory for the names of the files\n";

// The row of a file or folder that could not be read, for the system's words.
std::string unreadable_row(const std::string& path, const std::string& why)
{
    return path + ",unreadable,\"Unable to open \"\"" + path + "\"\"\"," + why + ",,,,,,," + TOOL + ",\r\n";
}

// The rows of a report, each with its line end, after the header.
std::vector<std::string> rows_of(const std::string& report)
{
    std::vector<std::string> rows;
    for (std::size_t start = report.find("\r\n") + 2, end; start < report.size(); start = end) {
        end = std::min(report.find("\r\n", start), report.size() - 2) + 2;
        rows.push_back(report.substr(start, end - start));
    }
    return rows;
}

// The path of a row whose path needs no quotes.
std::string path_of_row(const std::string& row)
{
    return row.substr(0, row.find(','));
}

class CheckCommand : public EndToEnd {
protected:
    program_run check(const std::vector<std::string>& arguments, run_options options = {})
    {
        options.program = "macrolist-check";
        return run_macrolist(dir, arguments, options);
    }

    // Whether the library that makes allocations fail takes effect in a run: not
    // on Windows, nor under an emulator, a sanitizer or valgrind, whose
    // allocators are their own.
    bool can_fail_allocations()
    {
        if (ON_WINDOWS || !PROGRAM_EMULATOR.empty())
            return false;
        run_options probe;
        probe.environment = {"LD_PRELOAD=" FAIL_ALLOCATION_PATH};
        probe.wrapper = {ALLOCATION_PROBE_PATH};
        return run_macrolist(dir, {}, probe).exit_status == 0;
    }
    // A run whose allocations fail as the library's setting asks.
    static run_options failing_allocations(const std::string& setting)
    {
        run_options options;
        options.environment = {"LD_PRELOAD=" FAIL_ALLOCATION_PATH, setting};
        return options;
    }
};

}  // namespace

TEST_F(CheckCommand, SaysOnItsOneLineExactlyWhyItCannotCheck)
{
    write_table("KEYS.BIN", dir_table());
    run({"KEYS.BIN"});
    const std::string UNRECOGNIZED_X = "macrolist-check: unrecognized option '-x'; see macrolist-check --help\n";
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        // An option this command does not have, first of a group: the option is
        // named, not the group, nor the option before it.
        {{"-xy", "KEYS.BIN"}, UNRECOGNIZED_X},
        {{"--format=csv", "-xy", "KEYS.BIN"}, UNRECOGNIZED_X},
        {{"--files0-from=missing"},
         "macrolist-check: cannot read the names in 'missing': " + words_for_no_such_file() + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        const program_run result = check(c.arguments);
        EXPECT_EQ(result.exit_status, 2);
        EXPECT_EQ(result.raw_out, "");
        EXPECT_EQ(result.err, c.error);
    }
    if (!ON_WINDOWS) {
        // A report that standard output refuses, in the system's words.
        const struct {
            output_to out;
            int error;
        } refusals[] = {{output_to::full_device, ENOSPC}, {output_to::broken_pipe, EPIPE}};
        for (const auto& refusal : refusals) {
            run_options options;
            options.out = refusal.out;
            const program_run result = check({"KEYS.BIN"}, options);
            EXPECT_EQ(result.exit_status, 2);
            EXPECT_EQ(result.err,
                      "macrolist-check: cannot write the report: " + std::string(std::strerror(refusal.error)) + "\n");
        }
    }
}

TEST_F(CheckCommand, TakesTheLastOfAnOptionGivenTwice)
{
    write_table("KEYS.BIN", dir_table());
    write_table("MORE.BIN", dir_table());
    run({"KEYS.BIN"});
    write_file(dir / "first", std::string("KEYS.BIN") + '\0');
    write_file(dir / "second", std::string("MORE.BIN") + '\0');
    const struct {
        std::vector<std::string> arguments, same_as;
    } cases[] = {
        {{"--format=json", "--format=csv", "KEYS.BIN"}, {"KEYS.BIN"}},
        {{"--format=csv", "--format=json", "KEYS.BIN"}, {"--format=json", "KEYS.BIN"}},
        {{"--files0-from=first", "--files0-from=second"}, {"MORE.BIN"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
        const program_run twice = check(c.arguments), once = check(c.same_as);
        EXPECT_EQ(twice.exit_status, once.exit_status);
        EXPECT_EQ(twice.err, "");
        EXPECT_EQ(twice.raw_out, once.raw_out);
    }
}

TEST_F(CheckCommand, LeavesOutBelowAFolderJustTheNamesThatEndInKblInAnyCase)
{
    fs::create_directory(dir / "disk");
    for (const char* name : {".kbl", "OLD.KBL", "NEW.Kbl", "KEYS.kbl", "RATES.TBL", "MODEL", "KBL", "NOTES.KB", "XKBL"})
        write_file(dir / "disk" / name, "not a table");
    const program_run result = check({"disk"});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
    std::vector<std::string> paths;
    for (const std::string& row : rows_of(result.raw_out))
        paths.push_back(path_of_row(row));
    EXPECT_EQ(paths,
              (std::vector<std::string>{"disk/KBL", "disk/MODEL", "disk/NOTES.KB", "disk/RATES.TBL", "disk/XKBL"}));
}

TEST_F(CheckCommand, ChecksEveryFileOfAFolderOfSixHundred)
{
    // More names, and more bytes of them, than the first room of a list holds.
    fs::create_directory(dir / "many");
    std::vector<std::string> expected;
    for (int n = 1; n <= 600; ++n) {
        const std::string name = "NOTE" + std::to_string(n) + ".TXT";
        write_file(dir / "many" / name, "a note");
        expected.push_back("many/" + name);
    }
    const program_run result = check({"many"});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
    std::vector<std::string> paths;
    for (const std::string& row : rows_of(result.raw_out))
        paths.push_back(path_of_row(row));
    EXPECT_EQ(paths, expected);
}

TEST_F(CheckCommand, ChecksATreeOrAListOfNamesWithNoMoreFilesOpenThanOneFileNeeds)
{
    // A walk holds one folder open at a time, and the list of names is let go
    // before the files it names are read. The fewest open files the check of one
    // file needs depends on what the run inherits: it is found first.
    if (ON_WINDOWS)
        GTEST_SKIP() << "Windows has no limit on the files a process holds open to set";
    for (const char* disk : {"DISK1", "DISK2", "DISK3"}) {
        fs::create_directories(dir / "tree" / disk);
        write_table(std::string("tree/") + disk + "/KEYS.BIN", dir_table());
        run({std::string("tree/") + disk + "/KEYS.BIN"});
    }
    write_file(dir / "names", std::string("tree/DISK1/KEYS.BIN") + '\0' + "tree/DISK2/KEYS.BIN" + '\0');
    const std::vector<std::string> one_file = {"tree/DISK1/KEYS.BIN"};
    const std::string one_report = check(one_file).raw_out;
    run_options limited;
    for (limited.open_file_limit = 4; limited.open_file_limit < 64; ++limited.open_file_limit)
        if (check(one_file, limited).raw_out == one_report)
            break;
    if (limited.open_file_limit == 64)
        GTEST_SKIP() << "the limit cannot be set so low here (valgrind keeps files of its own open)";
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"tree"}, std::vector<std::string>{"--files0-from=names"}}) {
        SCOPED_TRACE(arguments[0]);
        const program_run unlimited = check(arguments), result = check(arguments, limited);
        ASSERT_EQ(unlimited.exit_status, 0) << unlimited.raw_out;
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.raw_out, unlimited.raw_out);
    }
}

TEST_F(CheckCommand, HoldsNoMemoryForAFolderOnceItIsWalked)
{
    if (!can_fail_allocations())
        GTEST_SKIP() << "allocations cannot be made to fail here (Windows, an emulator, or a sanitizer "
                        "or valgrind with an allocator of its own)";
    // A hundred folders given, in the memory that the walk of a few needs.
    std::vector<std::string> folders;
    for (int n = 1; n <= 100; ++n) {
        folders.push_back("DISK" + std::to_string(n));
        fs::create_directory(dir / folders.back());
        write_file(dir / folders.back() / "README.TXT", "read me");
    }
    const program_run unlimited = check(folders);
    ASSERT_EQ(rows_of(unlimited.raw_out).size(), 100u);
    const program_run held = check(folders, failing_allocations("MACROLIST_TEST_HELD_BYTES=400000"));
    EXPECT_EQ(held.exit_status, 0);
    EXPECT_EQ(held.err, "");
    EXPECT_EQ(held.raw_out, unlimited.raw_out);
}

TEST_F(CheckCommand, SaysItIsOutOfMemoryWhereverAnAllocationFails)
{
    if (!can_fail_allocations())
        GTEST_SKIP() << "allocations cannot be made to fail here (Windows, an emulator, or a sanitizer "
                        "or valgrind with an allocator of its own)";
    // Folders, files that name one listing, a name that is not there; as
    // arguments and as a list of names.
    fs::create_directories(dir / "tree" / "DISK1");
    fs::create_directories(dir / "tree" / "DISK2" / "DEEP");
    write_table("tree/DISK1/A.BIN", dir_table());
    write_table("tree/DISK1/A.DAT", dir_table());
    write_table("tree/DISK2/DEEP/B.BIN", dir_table());
    write_table("KEYS.BIN", dir_table());
    run({"tree/DISK1/A.BIN", "tree/DISK2/DEEP/B.BIN", "KEYS.BIN"});
    write_file(dir / "names", std::string("tree") + '\0' + "MISSING.BIN" + '\0' + "KEYS.BIN" + '\0');
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"tree", "MISSING.BIN", "KEYS.BIN"},
                                                      std::vector<std::string>{"--files0-from=names"}}) {
        SCOPED_TRACE(arguments[0]);
        const program_run clean = check(arguments);
        ASSERT_EQ(clean.exit_status, 1);
        const std::vector<std::string> clean_rows = rows_of(clean.raw_out);
        ASSERT_EQ(clean_rows.size(), 5u);
        // Until the failure of ten in a row leaves the run as it is: past its last.
        int out_of_memory = 0, last_failed = 0, n = 1;
        for (; n <= last_failed + 10 && n < 200; ++n) {
            SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
            const program_run result =
                check(arguments, failing_allocations("MACROLIST_TEST_FAILED_ALLOCATION=" + std::to_string(n)));
            if (result.err == OUT_OF_MEMORY_FOR_ARGUMENTS || result.err == OUT_OF_MEMORY_FOR_NAMES) {
                ++out_of_memory;
                EXPECT_EQ(result.exit_status, 2);
                EXPECT_EQ(result.raw_out, "");
                last_failed = n;
                continue;
            }
            EXPECT_EQ(result.exit_status, 1);
            EXPECT_EQ(result.err, "");
            // Each row the clean run's, but for a folder that the walk could not
            // open, whose row stands for its files.
            std::string expected = HEADER, folder;
            for (const std::string& row : rows_of(result.raw_out))
                if (row.find(",Cannot allocate memory,") != std::string::npos)
                    folder = path_of_row(row);
            bool folder_row = false;
            for (const std::string& row : clean_rows) {
                if (folder.empty() || path_of_row(row).rfind(folder + "/", 0) != 0) {
                    expected += row;
                } else if (!folder_row) {
                    expected += unreadable_row(folder, std::strerror(ENOMEM));
                    folder_row = true;
                }
            }
            EXPECT_EQ(result.raw_out, expected);
            if (!folder.empty())
                last_failed = n;
        }
        EXPECT_LT(n, 200) << "the failures of all the run's allocations, not tried";
        EXPECT_GT(out_of_memory, 8);
    }
}

TEST_F(CheckCommand, TakesANameInTheListLongerThanAReadOfItWhole)
{
    write_table("KEYS.BIN", dir_table());
    run({"KEYS.BIN"});
    const std::string long_name(200000, 'x');
    write_file(dir / "names", long_name + '\0' + "KEYS.BIN" + '\0');
    const program_run result = check({"--files0-from=names"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "");
    const std::vector<std::string> rows = rows_of(result.raw_out);
    ASSERT_EQ(rows.size(), 2u);
    const std::string row_start = long_name + ",unreadable,\"Unable to open \"\"";
    EXPECT_EQ(rows[0].substr(0, row_start.size()), row_start);
    EXPECT_EQ(rows[1], rows_of(check({"KEYS.BIN"}).raw_out).at(0));
}

TEST_F(CheckCommand, ReportsTheErrorOfTheFirstLookAtANameOrFolderUnderStrace)
{
    // A look that fails once, as a file server may refuse it for a moment: the
    // row says so, and a folder's files, never walked, have none.
    if (ON_WINDOWS || !PROGRAM_EMULATOR.empty())
        GTEST_SKIP() << "strace traces POSIX programs that run as they are";
    ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "needs strace (Debian's package strace)";
    fs::create_directories(dir / "tree" / "A");
    fs::create_directories(dir / "tree" / "B");
    for (const char* name : {"tree/A/KEYS.BIN", "tree/B/KEYS.BIN", "KEYS.BIN"}) {
        write_table(name, dir_table());
        run({name});
    }
    const std::string checked_a = rows_of(check({"tree/A/KEYS.BIN"}).raw_out).at(0);
    const std::string denied = std::strerror(EACCES);
    const struct {
        const char* refused;  // the path of the calls that fail, the first one only
        const char* calls;    // strace's name for them
        std::vector<std::string> arguments;
        std::string report;
    } cases[] = {
        {"tree/B", "openat", {"tree"}, HEADER + checked_a + unreadable_row("tree/B", denied)},
        {"KEYS.BIN", "%%stat", {"KEYS.BIN", "tree/A/KEYS.BIN"},
         HEADER + unreadable_row("KEYS.BIN", denied) + checked_a},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        run_options options;
        options.wrapper = {"strace", "-f", "-qq", "-o", "/dev/null", "-P", c.refused,
                           "-e", std::string("trace=") + c.calls,
                           "-e", std::string("inject=") + c.calls + ":error=EACCES:when=1"};
        options.environment = {"ASAN_OPTIONS=detect_leaks=0"};  // the leak check cannot run under ptrace
        const program_run result = check(c.arguments, options);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.err, std::string("strace: Requested path \"") + c.refused + "\" resolved into \"" +
                                  name_of(fs::canonical(dir / c.refused)) + "\"\n");
        EXPECT_EQ(result.raw_out, c.report);
    }
}

TEST_F(CheckCommand, NamesTheOtherFilesThatNameAListingNotYetWritten)
{
    // Tables whose listings macrolist has not written: each file's row is the
    // row it has alone, its detail naming the others.
    const struct {
        const char* name;
        std::string others;  // the end of its detail
    } cases[] = {
        {"KEYS.BIN", "\"\"KEYS.DAT\"\" names the same listing"},
        {"KEYS.DAT", "\"\"KEYS.BIN\"\" names the same listing"},
        {"TWO.BIN", "\"\"TWO.DAT\"\" and 1 other file name the same listing"},
        {"TWO.DAT", "\"\"TWO.BIN\"\" and 1 other file name the same listing"},
        {"TWO.OLD", "\"\"TWO.BIN\"\" and 1 other file name the same listing"},
    };
    std::vector<std::string> names;
    std::string expected = HEADER;
    const std::string missing = "," + words_for_no_such_file() + ",";
    for (const auto& c : cases) {
        write_table(c.name, dir_table());
        names.push_back(c.name);
        std::string row = rows_of(check({c.name}).raw_out).at(0);
        ASSERT_NE(row.find(missing), std::string::npos) << row;
        expected += row.replace(row.find(missing), missing.size(),
                                ",\"" + words_for_no_such_file() + "; " + c.others + "\",");
    }
    const program_run result = check(names);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.raw_out, expected);
}
