// Runs the built executable where the system works against it: signals, standard
// streams that take no message, parallel runs sharing one output, no memory at all,
// inputs that are not files. Whatever happens, every argument is converted or
// named, in order, and the exit status is 0.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/end_to_end.h"
#include "support/key_layout.h"
#include "support/system.h"

namespace fs = std::filesystem;

namespace {

const std::string MISSING_MESSAGE = "Unable to open \"MISSING.BIN\"\n";

}  // namespace

TEST_F(EndToEnd, GoesOnConvertingWhenItsReaderHasGone)
{
    // As in macrolist MISSING.BIN A.BIN | head -n0: the message meets a closed pipe.
    write_table("A.BIN", dir_table());
    run_options options;
    options.out = output_to::broken_pipe;
    const program_run result = run({"MISSING.BIN", "A.BIN"}, options);

    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, MISSING_MESSAGE);
    EXPECT_EQ(listing("A.kbl"), DIR_LISTING);
}

TEST_F(EndToEnd, ReportsAListingPastTheFileSizeLimitAndGoesOn)
{
    if (ON_WINDOWS)
        GTEST_SKIP() << "Windows has no limit on the size of the files a process writes";
    fixture_table big = empty_table();
    std::string big_listing;
    for (int k = 100; k < 140; ++k) {
        define_macro(big, k, text(std::string(20, 'x')));
        big_listing += printed_key_name(k) + " Macro \"" + std::string(20, 'x') + "\"\r\n";
    }
    ASSERT_GT(big_listing.size(), 1200u);
    write_table("BIG.BIN", big);
    write_table("OK.BIN", dir_table());

    // The listing is written over an older one, shorter than it but longer than
    // what the limit lets it write: nothing of the older one may stay.
    for (const bool over_older : {false, true}) {
        SCOPED_TRACE(over_older ? "over an older listing" : "as a new file");
        fs::remove(dir / "BIG.kbl");
        if (over_older)
            write_file(dir / "BIG.kbl", std::string(1200, 'o'));
        run_options options;
        options.file_size_limit = 1000;
        expect_messages(run({"BIG.BIN", "OK.BIN"}, options), "Unable to write \"BIG.kbl\"\n");
        // What reached the file stays, up to the limit.
        EXPECT_EQ(listing("BIG.kbl"), big_listing.substr(0, 1000));
        EXPECT_EQ(listing("OK.kbl"), DIR_LISTING);
    }
}

TEST_F(EndToEnd, WritesToStandardErrorTheLinesStandardOutputCannotTake)
{
    const std::string messages = MISSING_MESSAGE + "Unable to open \"NONE\"\n";
    const struct {
        const char* what;
        output_to out;
        bool error_to_full_device;
        std::string err;
    } cases[] = {
        {"standard output on a full device", output_to::full_device, false, messages},
        {"standard output closed", output_to::closed, false, messages},
        {"both streams on a full device: the lines are lost, the files converted",
         output_to::full_device, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (ON_WINDOWS && c.out == output_to::full_device) {
            std::cout << "[ skipped  ] " << c.what << ": Windows has no device that refuses writes\n";
            continue;
        }
        write_table("A.BIN", dir_table());
        write_table("B.BIN", table_with(F2, {}));
        run_options options;
        options.out = c.out;
        options.error_to_full_device = c.error_to_full_device;
        const program_run result = run({"MISSING.BIN", "A.BIN", "NONE", "B.BIN"}, options);

        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(listing("A.kbl"), DIR_LISTING);
        EXPECT_EQ(listing("B.kbl"), "f2 Macro \r\n");
        fs::remove(dir / "A.kbl");
        fs::remove(dir / "B.kbl");
    }
}

TEST_F(EndToEnd, HoldsEveryClosedStandardStreamOnTheNullDeviceSoNoFileTakesItsPlaceUnderStrace)
{
    // An input or a listing opened on descriptor 0, 1 or 2 would be taken for a
    // standard stream; a stream that was closed keeps no message either, and one
    // that was open keeps its own.
    if (ON_WINDOWS || !PROGRAM_EMULATOR.empty())
        GTEST_SKIP() << "strace traces POSIX programs that run as they are";
    ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "needs strace (Debian's package strace)";
    write_table("A.BIN", dir_table());
    write_file(dir / "SHORT.BIN", "short");
    const std::string messages = MISSING_MESSAGE + "Invalid macro file \"SHORT.BIN\"\n";
    const struct {
        const char* what;
        const char* closing;  // the redirections that close streams
        output_to out;
        std::string out_messages, err_messages;
    } cases[] = {
        {"standard input closed", "<&-", output_to::file, messages, ""},
        {"standard output closed", "", output_to::closed, "", messages},
        {"standard error closed", "2>&-", output_to::file, messages, ""},
        {"all three closed", "<&- 2>&-", output_to::closed, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir / "A.kbl");
        run_options traced;
        traced.out = c.out;
        traced.wrapper = {"strace", "-f", "-qq", "-o", name_of(dir / "trace"), "-e", "trace=openat",
                          "sh", "-c", std::string("exec \"$@\" ") + c.closing, "sh"};
        traced.environment = {"ASAN_OPTIONS=detect_leaks=0"};  // the leak check cannot run under ptrace
        const program_run result = run({"MISSING.BIN", "A.BIN", "SHORT.BIN", "A.BIN"}, traced);

        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.out, c.out_messages);
        EXPECT_EQ(result.err, c.err_messages);
        EXPECT_EQ(listing("A.kbl"), DIR_LISTING);
        const std::string trace = read_file(dir / "trace");
        std::vector<std::string> wrong;
        int opened = 0;
        for (std::size_t start = 0, end; start < trace.size(); start = end + 1) {
            end = std::min(trace.find('\n', start), trace.size());
            const std::string line = trace.substr(start, end - start);
            const std::size_t result_at = line.rfind(" = ");
            if ((line.find(".BIN\"") == std::string::npos && line.find(".kbl\"") == std::string::npos) ||
                result_at == std::string::npos || line.compare(result_at, 4, " = -") == 0)
                continue;
            ++opened;
            if (std::atoi(line.c_str() + result_at + 3) <= 2)
                wrong.push_back(line);
        }
        EXPECT_EQ(opened, 5) << trace;  // A.BIN, A.kbl, SHORT.BIN, A.BIN, A.kbl
        EXPECT_EQ(wrong, std::vector<std::string>{});
    }
}

TEST_F(EndToEnd, KeepsEveryLineWholeWhenParallelRunsShareTheOutput)
{
    // As find ... -print0 | xargs -0 -P N macrolist does it over a large tree.
    if (ON_WINDOWS)
        GTEST_SKIP() << "Windows has no xargs; its runs share no output in this way";
    constexpr int FILES = 20000;
    std::string names;
    std::multiset<std::string> expected;
    for (int n = 0; n < FILES; ++n) {
        const std::string name = "./some-archive-of-macros-" + std::to_string(n) + "/KEYS.BIN";
        names += name + '\0';
        expected.insert("Unable to open \"" + name + "\"");
    }
    write_file(dir / "names", names);
    run_options options;
    options.out = output_to::pipe;
    options.wrapper = {"xargs", "-0", "-a", "names", "-P", "8", "-n", "500"};
    const program_run result = run({}, options);

    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
    std::multiset<std::string> lines;
    std::istringstream out(result.out);
    for (std::string line; std::getline(out, line);)
        lines.insert(line);
    EXPECT_EQ(lines.size(), expected.size());
    EXPECT_TRUE(lines == expected) << "some lines are not whole";
    EXPECT_EQ(result.out.back(), '\n');
}

TEST_F(EndToEnd, NeitherWaitsForAPipeNorReadsItAndTakesADeviceForAFile)
{
    // A pipe with no writer would hold the open up for ever, and has no start to
    // read a table from; a device that reads like a file is read like one.
    if (ON_WINDOWS)
        GTEST_SKIP() << "Windows has no pipe files and no /dev/zero; its devices are refused";
    ASSERT_TRUE(make_pipe_file(dir / "PIPE.BIN"));
    fs::create_directory(dir / "DIR.BIN");
    write_table("A.BIN", dir_table());
    expect_messages(run({"PIPE.BIN", "/dev/zero", "DIR.BIN", "A.BIN"}),
                    "Unable to open \"PIPE.BIN\"\n"
                    "Invalid macro file \"/dev/zero\"\n"
                    "Unable to open \"DIR.BIN\"\n");
    EXPECT_EQ(listing("A.kbl"), DIR_LISTING);
    EXPECT_FALSE(fs::exists(dir / "PIPE.kbl"));
}

TEST_F(EndToEnd, ConvertsMoreFilesThanItMayHoldOpenAtOnce)
{
    // Every conversion lets its files go, whatever became of it: with room for 16
    // open files, 40 of each kind go through as they would alone; and so they do
    // when the locks of the first 20 files' listings fail (strace makes them fail).
    if (ON_WINDOWS)
        GTEST_SKIP() << "Windows has no limit on the files a process holds open to set";
    run_options options;
    options.open_file_limit = 16;
    if (run({}, options).exit_status != 0)
        GTEST_SKIP() << "the limit cannot be set so low here (valgrind keeps files of its own open)";
    for (const bool locks_fail : {false, true}) {
        SCOPED_TRACE(locks_fail ? "the first 40 locks failing" : "as they come");
        if (locks_fail && (!PROGRAM_EMULATOR.empty() || std::system("strace -V > /dev/null 2>&1") != 0)) {
            std::cout << "[ skipped  ] the first 40 locks failing: strace makes locks fail, on POSIX programs that "
                         "run as they are\n";
            continue;
        }
        if (locks_fail) {
            options.wrapper = {"strace", "-qq", "-o", "/dev/null", "-e", "trace=flock",
                               "-e", "inject=flock:error=EIO:when=1..40"};
            options.environment = {"ASAN_OPTIONS=detect_leaks=0"};  // the leak check cannot run under ptrace
        }
        std::vector<std::string> arguments;
        std::string messages;
        for (int n = 0; n < 40; ++n) {
            std::string stem = "F";
            stem += std::to_string(n);
            write_table(stem + ".new", dir_table());
            write_table(stem + ".old", dir_table());
            write_file(dir / (stem + ".kbl"), "an older listing\r\n");
            write_file(dir / (stem + "s.BIN"), "short");
            write_table(stem + "x.kbl", dir_table());
            fs::create_directories(dir / (stem + "d.BIN"));
            for (const std::string suffix : {".new", ".old", "s.BIN", "x.kbl", "d.BIN", "m.BIN"})
                arguments.push_back(stem + suffix);
            if (locks_fail && n < 20)
                messages += "Unable to create \"" + stem + ".kbl\"\nUnable to create \"" + stem + ".kbl\"\n";
            for (const auto& [what, name] : {std::pair{"Invalid macro file", "s.BIN"}, {"Unable to create", "x.kbl"},
                                             {"Unable to open", "d.BIN"}, {"Unable to open", "m.BIN"}})
                messages += std::string(what) + " \"" + stem + name + "\"\n";
        }
        expect_messages(run(arguments, options), messages);
        EXPECT_EQ(listing("F19.kbl"), locks_fail ? "an older listing\r\n" : DIR_LISTING);
        EXPECT_EQ(listing("F39.kbl"), DIR_LISTING);
    }
}

TEST_F(EndToEnd, ConvertsWithNoMemoryToAllocate)
{
    if (ON_WINDOWS)
        GTEST_SKIP() << "Windows has no LD_PRELOAD to take memory away with";
    if (!PROGRAM_EMULATOR.empty())
        GTEST_SKIP() << "under an emulator, LD_PRELOAD would reach the emulator, not the program";
    run_options options;
    options.environment = {"LD_PRELOAD=" FAIL_ALLOCATION_PATH};
    options.wrapper = {ALLOCATION_PROBE_PATH};
    if (run({}, options).exit_status != 0)
        GTEST_SKIP() << "allocations cannot be made to fail here (a sanitizer or valgrind has "
                        "an allocator of its own)";

    // Long names with folders, and a failure of every kind.
    const std::string folder = std::string(200, 'd') + "/" + std::string(200, 'e');
    fs::create_directories(dir / folder);
    write_table(folder + "/A.BIN", dir_table());
    write_table("B.kbl", dir_table());
    write_file(dir / "SHORT.BIN", "short");
    options.wrapper.clear();
    expect_messages(run({folder + "/A.BIN", "MISSING.BIN", "B.kbl", "SHORT.BIN", folder + "/A.BIN"},
                        options),
                    MISSING_MESSAGE + "Unable to create \"B.kbl\"\nInvalid macro file \"SHORT.BIN\"\n");
    EXPECT_EQ(listing(folder + "/A.kbl"), DIR_LISTING);
}
