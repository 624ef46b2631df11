// Conversions that write one listing at the same time, as find ... | xargs -P makes
// them in a folder that holds both KEYS.BIN and KEYS.DAT: they take turns, so the
// listing is always one conversion's whole, never a mix of two.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/listing_file.h"
#include "support/end_to_end.h"
#include "support/system.h"

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

namespace {

const std::string OLD_LISTING = "an older listing\r\n";

// A listing of 1 MB: every key on one chain of 350 keystrokes of long names.
fixture_table long_listing_table()
{
    macro_items items;
    for (int n = 0; n < 350; ++n)
        items = items + keystroke(n % 2 == 0 ? 157 : 166);  // a+greyright, a+greyenter
    return every_key_on_one_chain(items);
}

milliseconds since(steady_clock::time_point start)
{
    return std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
}

}  // namespace

TEST_F(EndToEnd, LeavesTheListingOfTwoConversionsAtOnceWholeToOneOfThem)
{
    // Each round converts a pair in each of several folders, both of a pair at once.
    const int workers = 8, pairs_each = RUNS_ARE_SLOW ? 12 : 250;
    write_table("KEYS.BIN", long_listing_table());
    write_table("KEYS.DAT", dir_table());
    const steady_clock::time_point start = steady_clock::now();
    expect_messages(run({"KEYS.BIN"}), "");
    const milliseconds long_run_time = since(start);
    const std::string long_listing = listing("KEYS.kbl");
    expect_messages(run({"KEYS.DAT"}), "");
    const std::string short_listing = listing("KEYS.kbl");
    ASSERT_GT(long_listing.size(), 1000000u);
    ASSERT_EQ(short_listing, DIR_LISTING);

    std::vector<fs::path> folders;
    for (int w = 0; w < workers; ++w) {
        folders.push_back(dir / ("worker-" + std::to_string(w)));
        fs::create_directory(folders.back());
        fs::copy_file(dir / "KEYS.BIN", folders.back() / "KEYS.BIN");
        fs::copy_file(dir / "KEYS.DAT", folders.back() / "KEYS.DAT");
    }
    int torn = 0, failures = 0;
    std::string first_failure;
    for (int round = 0; round < pairs_each; ++round) {
        // The short conversions start at a moment of the long ones', so that some
        // of them meet the long listing's write.
        std::vector<started_run> long_runs, short_runs;
        for (const fs::path& folder : folders)
            long_runs.push_back(start_macrolist(folder, {"KEYS.BIN"}));
        std::this_thread::sleep_for(long_run_time * (round % 16) / 12);
        for (const fs::path& folder : folders)
            short_runs.push_back(start_macrolist(folder, {"KEYS.DAT"}));
        for (int w = 0; w < workers; ++w) {
            for (started_run* started : {&long_runs[w], &short_runs[w]}) {
                const program_run result = finish_macrolist(*started);
                const bool failed = result.exit_status != 0 || result.out != "" || result.err != "";
                if (failed && failures++ == 0)
                    first_failure = "status " + std::to_string(result.exit_status) + ": " + result.out + result.err;
            }
            const std::string result = read_file(folders[w] / "KEYS.kbl");
            torn += result != long_listing && result != short_listing;
        }
    }
    EXPECT_EQ(torn, 0) << "of " << workers * pairs_each << " pairs";
    EXPECT_EQ(failures, 0) << "runs with a message or a status other than 0, the first " << first_failure;
}

TEST_F(EndToEnd, WaitsForAListingAnotherHoldsAndThenWritesItWhole)
{
    write_table("KEYS.BIN", dir_table());
    write_file(dir / "KEYS.kbl", OLD_LISTING);
    held_file held{};
    ASSERT_TRUE(hold_file(dir / "KEYS.kbl", held));

    const steady_clock::time_point start = steady_clock::now();
    started_run started = start_macrolist(dir, {"KEYS.BIN"});
    std::this_thread::sleep_for(milliseconds(600));
    const std::string while_held = listing("KEYS.kbl");
    release_file(held);
    const program_run result = finish_macrolist(started);
    const milliseconds waited = since(start);

    expect_messages(result, "");
    EXPECT_EQ(while_held, OLD_LISTING) << "written while another held it";
    EXPECT_GE(waited.count(), 500);
    EXPECT_EQ(listing("KEYS.kbl"), DIR_LISTING);
}

TEST_F(EndToEnd, GivesUpOnAListingAnotherHoldsTooLongAndGoesOn)
{
    // Whatever holds a listing, the run ends: after its wait, the file is reported.
    write_table("KEYS.BIN", dir_table());
    write_file(dir / "KEYS.kbl", OLD_LISTING);
    write_table("OK.BIN", dir_table());
    held_file held{};
    ASSERT_TRUE(hold_file(dir / "KEYS.kbl", held));

    const steady_clock::time_point start = steady_clock::now();
    const program_run result = run({"KEYS.BIN", "OK.BIN"});
    const milliseconds waited = since(start);
    release_file(held);

    expect_messages(result, "Unable to create \"KEYS.kbl\"\n");
    EXPECT_GE(waited.count(), LISTING_WAIT_MILLISECONDS);
    EXPECT_EQ(listing("KEYS.kbl"), OLD_LISTING);
    EXPECT_EQ(listing("OK.kbl"), DIR_LISTING);
}

TEST_F(EndToEnd, PausesTwiceAsLongEachTimeUpTo64MsUntilItsTenSecondsArePausedUnderStrace)
{
    // strace makes every pause return at once, and shows the pauses asked for: 1, 2,
    // 4 ... 64 ms, then 64 ms each, the last one what is left of the budget; a lock
    // tried before each pause and once after the last; the next file with a budget
    // of its own.
    if (ON_WINDOWS || !PROGRAM_EMULATOR.empty())
        GTEST_SKIP() << "strace traces POSIX programs that run as they are";
    ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "needs strace (Debian's package strace)";
    write_table("KEYS.BIN", dir_table());
    write_table("KEYS.DAT", table_with(F2, {}));
    write_table("OK.BIN", dir_table());
    write_file(dir / "KEYS.kbl", OLD_LISTING);
    held_file held{};
    ASSERT_TRUE(hold_file(dir / "KEYS.kbl", held));
    run_options traced;
    traced.wrapper = {"strace", "-qq", "-o", name_of(dir / "trace"), "-e", "trace=pselect6,flock",
                      "-e", "inject=pselect6:retval=0"};
    traced.environment = {"ASAN_OPTIONS=detect_leaks=0"};  // the leak check cannot run under ptrace
    const program_run result = run({"KEYS.BIN", "KEYS.DAT", "OK.BIN"}, traced);
    release_file(held);
    expect_messages(result, "Unable to create \"KEYS.kbl\"\nUnable to create \"KEYS.kbl\"\n");
    EXPECT_EQ(listing("KEYS.kbl"), OLD_LISTING);
    EXPECT_EQ(listing("OK.kbl"), DIR_LISTING);

    // The calls in order: L for a lock, the pause's milliseconds for a pause.
    std::string expected;
    for (int conversion = 0; conversion < 2; ++conversion) {
        int left = LISTING_WAIT_MILLISECONDS;
        for (int pause = 1; left > 0; pause = std::min(2 * pause, 64)) {
            expected += "L " + std::to_string(std::min(pause, left)) + " ";
            left -= std::min(pause, left);
        }
        expected += "L ";
    }
    expected += "L ";  // OK.kbl, at once
    std::string calls;
    const std::string trace = read_file(dir / "trace");
    for (std::size_t start = 0, end; start < trace.size(); start = end + 1) {
        end = std::min(trace.find('\n', start), trace.size());
        const std::string line = trace.substr(start, end - start);
        if (line.rfind("flock(", 0) == 0) {
            calls += "L ";
        } else if (line.rfind("pselect6(", 0) == 0) {
            const std::size_t seconds = line.find("tv_sec="), nanoseconds = line.find("tv_nsec=");
            ASSERT_NE(nanoseconds, std::string::npos) << line;
            const long long ns = std::atoll(line.c_str() + seconds + 7) * 1000000000LL +
                                 std::atoll(line.c_str() + nanoseconds + 8);
            calls += (ns % 1000000 == 0 ? std::to_string(ns / 1000000) : std::to_string(ns) + "ns") + " ";
        }
    }
    EXPECT_EQ(calls, expected);
}

TEST_F(EndToEnd, WaitsForALeaseOnTheListingToEndAndThenWritesItWhole)
{
    // A file server's lease holds an open to write up until the holder lets it go.
    write_table("KEYS.BIN", dir_table());
    write_file(dir / "KEYS.kbl", OLD_LISTING);
    held_file leased{};
    if (!lease_file(dir / "KEYS.kbl", leased)) {
        release_file(leased);
        GTEST_SKIP() << "no lease can be taken on a file here";
    }
    const steady_clock::time_point start = steady_clock::now();
    started_run started = start_macrolist(dir, {"KEYS.BIN"});
    std::this_thread::sleep_for(milliseconds(2000));
    const std::string while_leased = listing("KEYS.kbl");
    release_file(leased);
    const program_run result = finish_macrolist(started);

    expect_messages(result, "");
    EXPECT_EQ(while_leased, OLD_LISTING) << "written while leased";
    EXPECT_GE(since(start).count(), 2000);
    EXPECT_EQ(listing("KEYS.kbl"), DIR_LISTING);
}

TEST_F(EndToEnd, WritesWithoutALockWhereThereIsNoneAndRefusesALockThatFails)
{
    // Some file systems have no locks at all (an NFS mount with no lock manager:
    // ENOLCK); there the listing is written without one. Any other failure of the
    // lock is one, and the listing is not written: a new one is not left behind.
    if (std::string(CALL_FAULTS_PATH) == "")
        GTEST_SKIP() << "no library can be preloaded into the program here (Windows, a sanitizer's runtime or "
                        "an emulator)";
    const struct {
        const char* error;
        int number;
        bool written;
    } cases[] = {
        {"ENOLCK", ENOLCK, true},  {"EOPNOTSUPP", EOPNOTSUPP, true}, {"ENOSYS", ENOSYS, true},
        {"EIO", EIO, false},       {"EINVAL", EINVAL, false},        {"ENOMEM", ENOMEM, false},
    };
    write_table("OLD.BIN", dir_table());
    write_table("EMPTY.BIN", dir_table());
    write_table("NEW.BIN", table_with(F2, {}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        write_file(dir / "OLD.kbl", OLD_LISTING);
        write_file(dir / "EMPTY.kbl", "");  // an earlier listing of a table with no macro
        fs::remove(dir / "NEW.kbl");
        run_options options;
        options.environment = {"LD_PRELOAD=" CALL_FAULTS_PATH, "MACROLIST_TEST_FLOCK_ERROR=" + std::to_string(c.number)};
        const program_run result = run({"OLD.BIN", "EMPTY.BIN", "NEW.BIN"}, options);

        if (c.written) {
            expect_messages(result, "");
            EXPECT_EQ(listing("OLD.kbl"), DIR_LISTING);
            EXPECT_EQ(listing("EMPTY.kbl"), DIR_LISTING);
            EXPECT_EQ(listing("NEW.kbl"), "f2 Macro \r\n");
        } else {
            expect_messages(result, "Unable to create \"OLD.kbl\"\nUnable to create \"EMPTY.kbl\"\n"
                                    "Unable to create \"NEW.kbl\"\n");
            EXPECT_EQ(listing("OLD.kbl"), OLD_LISTING);
            ASSERT_TRUE(fs::exists(dir / "EMPTY.kbl")) << "an empty listing that was there went";
            EXPECT_EQ(listing("EMPTY.kbl"), "");
            EXPECT_FALSE(fs::exists(dir / "NEW.kbl")) << "a new listing was left behind";
        }
    }
}

TEST_F(EndToEnd, RefusesAListingWhoseLockFailsOnceAndGoesOnUnderStrace)
{
    // strace makes one lock fail: that listing is reported and left as it was,
    // not tried again, and the others are written.
    if (ON_WINDOWS || !PROGRAM_EMULATOR.empty())
        GTEST_SKIP() << "strace traces POSIX programs that run as they are";
    ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "needs strace (Debian's package strace)";
    write_table("OLD.BIN", dir_table());
    write_table("NEW.BIN", table_with(F2, {}));
    const struct {
        int failing;  // which lock of the run fails
        const char* messages;
        const char* old_listing;
        bool new_listing;
    } cases[] = {
        {1, "Unable to create \"OLD.kbl\"\n", "an older listing\r\n", true},
        {2, "Unable to create \"NEW.kbl\"\n", "f1 Macro \"dir\" enter\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("lock " + std::to_string(c.failing) + " failing");
        write_file(dir / "OLD.kbl", OLD_LISTING);
        fs::remove(dir / "NEW.kbl");
        run_options traced;
        traced.wrapper = {"strace", "-qq", "-o", "/dev/null", "-e", "trace=flock",
                          "-e", "inject=flock:error=EIO:when=" + std::to_string(c.failing)};
        traced.environment = {"ASAN_OPTIONS=detect_leaks=0"};  // the leak check cannot run under ptrace
        expect_messages(run({"OLD.BIN", "NEW.BIN"}, traced), c.messages);
        EXPECT_EQ(listing("OLD.kbl"), c.old_listing);
        EXPECT_EQ(fs::exists(dir / "NEW.kbl"), c.new_listing);
        if (c.new_listing) {
            EXPECT_EQ(listing("NEW.kbl"), "f2 Macro \r\n");
        }
    }
}

TEST_F(EndToEnd, LeavesAListingItCreatedToTheConversionThatHeldItWhileItWaited)
{
    // This run creates the listing, then stalls before its lock; another takes the
    // listing meanwhile and holds it past the wait, then writes it. The listing
    // this run gave up on is the other's, and must not go.
    if (std::string(CALL_FAULTS_PATH) == "")
        GTEST_SKIP() << "no library can be preloaded into the program here (Windows, a sanitizer's runtime or "
                        "an emulator)";
    write_table("KEYS.BIN", dir_table());
    run_options options;
    options.environment = {"LD_PRELOAD=" CALL_FAULTS_PATH, "MACROLIST_TEST_FLOCK_PAUSE_US=500000"};
    started_run started = start_macrolist(dir, {"KEYS.BIN"}, options);
    const steady_clock::time_point start = steady_clock::now();
    while (!fs::exists(dir / "KEYS.kbl") && since(start).count() < 5000)
        std::this_thread::sleep_for(milliseconds(1));
    held_file other{};
    ASSERT_TRUE(hold_file(dir / "KEYS.kbl", other));
    const program_run result = finish_macrolist(started);
    // The other conversion writes the file it holds, which must still be the
    // listing.
    const bool still_there = fs::exists(dir / "KEYS.kbl");
    release_file(other);

    expect_messages(result, "Unable to create \"KEYS.kbl\"\n");
    EXPECT_TRUE(still_there) << "the listing the other conversion held was removed";
}

TEST_F(EndToEnd, MakesAgainAListingItsCreatorRemovedBeforeThisConversionHeldIt)
{
    // The first run creates the listing and then fails its lock, and so removes
    // the empty file; the second opened that file before and locks it after: it
    // must not write a listing that has no name any more.
    if (std::string(CALL_FAULTS_PATH) == "")
        GTEST_SKIP() << "no library can be preloaded into the program here (Windows, a sanitizer's runtime or "
                        "an emulator)";
    write_table("KEYS.BIN", dir_table());
    write_table("KEYS.DAT", table_with(F2, {}));
    run_options failing, late;
    failing.environment = {"LD_PRELOAD=" CALL_FAULTS_PATH, "MACROLIST_TEST_FLOCK_PAUSE_US=600000",
                           "MACROLIST_TEST_FLOCK_ERROR=" + std::to_string(EIO)};
    late.environment = {"LD_PRELOAD=" CALL_FAULTS_PATH, "MACROLIST_TEST_FLOCK_PAUSE_US=1500000"};
    started_run first = start_macrolist(dir, {"KEYS.BIN"}, failing);
    const steady_clock::time_point start = steady_clock::now();
    while (!fs::exists(dir / "KEYS.kbl") && since(start).count() < 5000)
        std::this_thread::sleep_for(milliseconds(1));
    started_run second = start_macrolist(dir, {"KEYS.DAT"}, late);
    const program_run first_result = finish_macrolist(first);
    const program_run second_result = finish_macrolist(second);

    expect_messages(first_result, "Unable to create \"KEYS.kbl\"\n");
    expect_messages(second_result, "");
    ASSERT_TRUE(fs::exists(dir / "KEYS.kbl")) << "the second listing went with the file its creator removed";
    EXPECT_EQ(listing("KEYS.kbl"), "f2 Macro \r\n");
}
