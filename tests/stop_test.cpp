// Stop requests (Ctrl-C, SIGTERM, SIGHUP) that come while a run writes its
// listings, while it waits for a listing another holds, and while it reads an
// input that never answers. Every listing is then the one that was there, whole,
// or the new one, whole; a run stopped while it writes ends once that listing is
// whole, one stopped while it waits ends at once; and either ends with the status
// a shell gives a program ended by that signal.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/end_to_end.h"
#include "support/system.h"

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

namespace {

// The requests this system's tests can send: on Windows, Ctrl+C alone.
const std::vector<stop_request> REQUESTS = [] {
    std::vector<stop_request> requests;
    for (const stop_request request : {stop_request::interrupt, stop_request::terminate, stop_request::hang_up})
        if (can_send(request))
            requests.push_back(request);
    return requests;
}();

const char* signal_name(stop_request request)
{
    switch (request) {
    case stop_request::interrupt:
        return "INT";
    case stop_request::terminate:
        return "TERM";
    case stop_request::hang_up:
        return "HUP";
    }
    return "?";
}

// A listing of some 300 KB, different for each key: every key on one chain of
// 100 keystrokes.
fixture_table long_listing_table(int key)
{
    macro_items items;
    for (int n = 0; n < 100; ++n)
        items = items + keystroke(n % 2 == 0 ? key : 166);
    return every_key_on_one_chain(items);
}

// One listing of a batch: its input and what was there before the run ("" and
// had_old false: nothing).
struct batch_listing {
    std::string input, listing;
    bool had_old;
    std::string old_bytes, new_bytes;
};

std::string what_is_in(const fs::path& path)
{
    return fs::exists(path) ? read_file(path) : "(none)";
}

class Stopped : public EndToEnd {
protected:
    void SetUp() override
    {
        EndToEnd::SetUp();
        if (!stop_requests_reach_runs())
            GTEST_SKIP() << "Windows' console events reach no run started without a console, as the tests start "
                            "them, but under Wine";
    }

    // A batch of four listings: over an older one that is longer (emptied first),
    // as long and shorter (both written over), and a new one. The new listings are
    // those a run that nobody stops writes.
    std::vector<batch_listing> make_batch()
    {
        const fs::path model = dir / "model";
        fs::create_directory(model);
        std::vector<batch_listing> batch;
        const char* const stems[] = {"LONGER", "AS_LONG", "SHORTER", "NEW"};
        for (int n = 0; n < 4; ++n) {
            const std::string stem = stems[n];
            write_file(model / (stem + ".BIN"), file_image(long_listing_table(157 + n)));
            batch.push_back({stem + ".BIN", stem + ".kbl", n < 3, "", ""});
        }
        std::vector<std::string> inputs;
        for (const batch_listing& b : batch)
            inputs.push_back(b.input);
        expect_messages(run_macrolist(model, inputs), "");
        for (batch_listing& b : batch)
            b.new_bytes = read_file(model / b.listing);
        batch[0].old_bytes = std::string(batch[0].new_bytes.size() + 4096, 'o');
        batch[1].old_bytes = std::string(batch[1].new_bytes.size(), 'a');
        batch[2].old_bytes = std::string(batch[2].new_bytes.size() / 3, 's');
        return batch;
    }

    // Puts the batch's inputs and older listings in the folder, as before a run.
    static void lay_out(const fs::path& folder, const std::vector<batch_listing>& batch)
    {
        fs::create_directories(folder);
        for (const batch_listing& b : batch) {
            if (!fs::exists(folder / b.input))
                fs::copy_file(fs::path(folder).parent_path() / "model" / b.input, folder / b.input);
            fs::remove(folder / b.listing);
            if (b.had_old)
                write_file(folder / b.listing, b.old_bytes);
        }
    }

    static std::vector<std::string> inputs_of(const std::vector<batch_listing>& batch)
    {
        std::vector<std::string> inputs;
        for (const batch_listing& b : batch)
            inputs.push_back(b.input);
        return inputs;
    }

    // What is wrong after a run of the batch that was asked to stop, or "": a
    // listing that is neither the older one whole nor the new one whole, a new one
    // after one that was not written (the files are converted in order), a run
    // that ended otherwise than by the stop or after all, or a word on the streams.
    // listings_written counts the new listings.
    static std::string problems_after(const fs::path& folder, const std::vector<batch_listing>& batch,
                                      const program_run& result, stop_request request, int& listings_written)
    {
        std::string problems;
        listings_written = 0;
        bool unwritten_before = false;
        for (const batch_listing& b : batch) {
            const std::string now = what_is_in(folder / b.listing);
            const bool is_new = now == b.new_bytes;
            const bool is_old = b.had_old ? now == b.old_bytes : now == "(none)";
            if (!is_new && !is_old)
                problems += b.listing + " is neither the older listing nor the new one, whole (" +
                            std::to_string(now.size()) + " bytes, from \"" + now.substr(0, 12) + "\"); ";
            if (is_new && unwritten_before)
                problems += b.listing + " was written after a listing before it was not; ";
            unwritten_before = unwritten_before || !is_new;
            listings_written += is_new;
        }
        if (result.exit_status != status_of_stop(request) && !(result.exit_status == 0 && !unwritten_before))
            problems += "exit status " + std::to_string(result.exit_status) + "; ";
        if (!result.out.empty() || !result.err.empty())
            problems += "it wrote \"" + result.out + result.err + "\"; ";
        return problems;
    }
};

// How many runs the test that stops them at random moments makes: 1000, or
// MACROLIST_TEST_STOPS when it is set; fewer where runs are slow.
int random_stops()
{
    if (const char* runs = std::getenv("MACROLIST_TEST_STOPS"); runs != nullptr && std::atoi(runs) > 0)
        return std::atoi(runs);
    return RUNS_ARE_SLOW ? 48 : 1000;
}

// A preloaded library that makes the calls of the program pause or hang, where
// one can be preloaded into it: not under a sanitizer's runtime or an emulator.
bool can_preload()
{
    return std::string(CALL_FAULTS_PATH) != "";
}

}  // namespace

TEST_F(Stopped, InsideTheWriteOfAListingFinishesItThenEndsBySignal)
{
    // The stop lands inside the write of the listing, as a killed write would be
    // cut: the run finishes the listing, whole, then ends, and the next files are
    // left alone, a missing one too, which is not even tried, so says nothing.
    if (!can_preload())
        GTEST_SKIP() << "no library can be preloaded into the program here (a sanitizer's runtime or an emulator)";
    const std::vector<batch_listing> batch = make_batch();
    write_table("LATER.BIN", dir_table());
    for (const batch_listing& b : batch) {
        for (const stop_request request : REQUESTS) {
            SCOPED_TRACE(b.listing + ", SIG" + signal_name(request));
            const fs::path folder = dir / (b.listing + signal_name(request));
            lay_out(folder, {b});
            write_file(folder / "LATER.kbl", "an older listing\r\n");
            fs::copy_file(dir / "LATER.BIN", folder / "LATER.BIN");
            run_options options;
            options.environment = {"LD_PRELOAD=" CALL_FAULTS_PATH,
                                   "MACROLIST_TEST_STOP_IN_WRITE=" + std::to_string(status_of_stop(request) - 128)};
            const program_run result = run_macrolist(folder, {b.input, "MISSING.BIN", "LATER.BIN"}, options);

            EXPECT_EQ(result.exit_status, status_of_stop(request));
            EXPECT_EQ(result.out + result.err, "");
            const std::string now = what_is_in(folder / b.listing);
            EXPECT_TRUE(now == b.new_bytes) << "not the new listing, whole: " << now.size() << " bytes, from \""
                                            << now.substr(0, 12) << "\"";
            EXPECT_EQ(what_is_in(folder / "LATER.kbl"), "an older listing\r\n") << "the next file was converted";
        }
    }
}

TEST_F(Stopped, AtAnyMomentLeavesEveryListingOfTheBatchOldOrNewWhole)
{
    // Runs of a batch of four listings stopped after a random time, in folders of
    // their own, many at once. With the library preloaded, every write of the
    // listing pauses halfway, so that many stops land inside one.
    const std::vector<batch_listing> batch = make_batch();
    const std::vector<std::string> inputs = inputs_of(batch);
    run_options options;
    if (can_preload())
        options.environment = {"LD_PRELOAD=" CALL_FAULTS_PATH, "MACROLIST_TEST_WRITE_PAUSE_US=250"};

    // The stops come within the time a run takes that nobody stops, as many
    // running at once, and a little after.
    const int runs = random_stops(), at_once = 16;
    std::chrono::microseconds longest{0};
    for (int n = 0; n < at_once; ++n)
        lay_out(dir / ("run-" + std::to_string(n)), batch);
    std::vector<started_run> timed;
    const steady_clock::time_point started = steady_clock::now();
    for (int n = 0; n < at_once; ++n)
        timed.push_back(start_macrolist(dir / ("run-" + std::to_string(n)), inputs, options));
    for (started_run& t : timed) {
        expect_messages(finish_macrolist(t), "");
        longest = std::max(longest, std::chrono::duration_cast<std::chrono::microseconds>(steady_clock::now() - started));
    }
    const auto span = longest * 5 / 4;

    std::mt19937 random(2312);
    std::uniform_int_distribution<long long> moment(0, span.count());
    std::map<int, int> ended_after;  // runs ended by the stop, by the listings they wrote
    int ended_first = 0, broken = 0;
    std::string first_problems;
    for (int done = 0; done < runs; done += at_once) {
        struct stopped_run {
            fs::path folder;
            started_run started;
            steady_clock::time_point stop_at;
            stop_request request;
        };
        std::vector<stopped_run> round;
        for (int n = 0; n < at_once && done + n < runs; ++n) {
            const fs::path folder = dir / ("run-" + std::to_string(n));
            lay_out(folder, batch);
            const steady_clock::time_point start = steady_clock::now();
            round.push_back({folder, start_macrolist(folder, inputs, options),
                             start + std::chrono::microseconds(moment(random)), REQUESTS[(done + n) % REQUESTS.size()]});
        }
        std::vector<stopped_run*> by_moment;
        for (stopped_run& r : round)
            by_moment.push_back(&r);
        std::sort(by_moment.begin(), by_moment.end(),
                  [](const stopped_run* a, const stopped_run* b) { return a->stop_at < b->stop_at; });
        for (stopped_run* r : by_moment) {
            std::this_thread::sleep_until(r->stop_at);
            send_stop_request(r->started, r->request);
        }
        for (stopped_run& r : round) {
            const program_run result = finish_macrolist(r.started);
            int written = 0;
            const std::string problems = problems_after(r.folder, batch, result, r.request, written);
            if (!problems.empty() && broken++ == 0)
                first_problems = "SIG" + std::string(signal_name(r.request)) + ": " + problems;
            if (result.exit_status == 0)
                ++ended_first;
            else
                ++ended_after[written];
        }
    }
    std::cout << "[ stopped  ] " << runs << " runs, " << ended_first << " ended before the stop; ended by it after";
    for (const auto& [written, count] : ended_after)
        std::cout << " " << written << " listings: " << count << ",";
    std::cout << " over " << std::chrono::duration_cast<milliseconds>(span).count() << " ms\n";

    EXPECT_EQ(broken, 0) << "runs that broke a promise, the first " << first_problems;
    // Without the pauses, how many stops come while a listing is written depends
    // on the machine: under an emulator, nearly all of a run is its start.
    int midway = 0;
    for (const auto& [written, count] : ended_after)
        midway += written > 0 && written < 4 ? count : 0;
    if (can_preload()) {
        EXPECT_GE(midway, runs / 10) << "too few stops came while the batch was under way to tell anything";
    }
}

TEST_F(Stopped, WhileWaitingForAHeldListingEndsAtOnceAndLeavesItAsItWas)
{
    // Another holds each listing; the runs wait for it and are stopped meanwhile.
    const int runs = 12;
    std::vector<fs::path> folders;
    std::vector<held_file> held(runs);
    std::vector<started_run> started;
    for (int n = 0; n < runs; ++n) {
        folders.push_back(dir / ("held-" + std::to_string(n)));
        fs::create_directory(folders.back());
        write_file(folders.back() / "KEYS.BIN", file_image(dir_table()));
        write_file(folders.back() / "KEYS.kbl", "an older listing\r\n");
        ASSERT_TRUE(hold_file(folders.back() / "KEYS.kbl", held[n]));
    }
    const steady_clock::time_point start = steady_clock::now();
    for (int n = 0; n < runs; ++n)
        started.push_back(start_macrolist(folders[n], {"KEYS.BIN"}));
    for (int n = 0; n < runs; ++n) {
        SCOPED_TRACE(name_of(folders[n]));
        // A run under an emulator may take a second to start and take stops.
        std::this_thread::sleep_until(start + milliseconds((RUNS_ARE_SLOW ? 1500 : 100) + 25 * n));
        const stop_request request = REQUESTS[n % REQUESTS.size()];
        ASSERT_TRUE(send_stop_request(started[n], request));
        const steady_clock::time_point stopped = steady_clock::now();
        const program_run result = finish_macrolist(started[n]);
        const auto took = std::chrono::duration_cast<milliseconds>(steady_clock::now() - stopped);

        EXPECT_EQ(result.exit_status, status_of_stop(request)) << "SIG" << signal_name(request);
        EXPECT_EQ(result.out + result.err, "");
        EXPECT_LT(took.count(), 1000) << "the stop did not end the wait at once";
        EXPECT_EQ(read_file(folders[n] / "KEYS.kbl"), "an older listing\r\n");
        release_file(held[n]);
    }
}

TEST_F(Stopped, InAReadThatNeverReturnsEndsAtOnceAndLeavesTheListingAlone)
{
    // The read that never returns is the run's first, or comes after a listing
    // was written or could not be created: either lets stops end the run at once
    // again. Every request for the first, one each for the others.
    if (!can_preload())
        GTEST_SKIP() << "no library can be preloaded into the program here (a sanitizer's runtime or an emulator)";
    write_table("KEYS.BIN", dir_table());
    write_table("A.BIN", dir_table());
    write_table("SELF.kbl", dir_table());
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        const char* out;
    } cases[] = {
        {"the first read", {"KEYS.BIN"}, ""},
        {"a read after a listing written", {"A.BIN", "KEYS.BIN"}, ""},
        {"a read after a listing that could not be created", {"SELF.kbl", "KEYS.BIN"}, "Unable to create \"SELF.kbl\"\n"},
    };
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        const auto& c = cases[n];
        const std::vector<stop_request> requests =
            n == 0 ? REQUESTS : std::vector<stop_request>{REQUESTS[n % REQUESTS.size()]};
        for (const stop_request request : requests) {
            SCOPED_TRACE(std::string(c.what) + ", SIG" + signal_name(request));
            write_file(dir / "KEYS.kbl", "an older listing\r\n");
            run_options options;
            options.environment = {"LD_PRELOAD=" CALL_FAULTS_PATH,
                                   "MACROLIST_TEST_READ_HANGS=" + std::to_string(c.arguments.size())};
            started_run started = start_macrolist(dir, c.arguments, options);
            std::this_thread::sleep_for(milliseconds(200));
            ASSERT_TRUE(send_stop_request(started, request));
            const steady_clock::time_point stopped = steady_clock::now();
            const program_run result = finish_macrolist(started);
            const auto took = std::chrono::duration_cast<milliseconds>(steady_clock::now() - stopped);

            EXPECT_EQ(result.exit_status, status_of_stop(request));
            EXPECT_EQ(result.out + result.err, c.out);
            EXPECT_LT(took.count(), 1000) << "the stop did not end the read at once";
            EXPECT_EQ(listing("KEYS.kbl"), "an older listing\r\n");
        }
    }
    EXPECT_EQ(listing("A.kbl"), DIR_LISTING);
}

TEST_F(Stopped, WhileWritingAListingThatIsAPipeNobodyReadsEndsAtOnce)
{
    // A listing that is no regular file holds no listing to keep whole: a stop
    // ends the run inside its write, which a pipe that nobody reads holds up.
    write_table("LONG.BIN", long_listing_table(157));
    if (!make_pipe_file(dir / "LONG.kbl"))
        GTEST_SKIP() << "this system has no pipe files";
    // Opened to read and write, the pipe opens at once, and takes some 64 KB.
    std::FILE* const reader = std::fopen(name_of(dir / "LONG.kbl").c_str(), "r+");
    ASSERT_NE(reader, nullptr);
    for (const stop_request request : REQUESTS) {
        SCOPED_TRACE(std::string("SIG") + signal_name(request));
        run_options options;
        options.deadline = milliseconds(5000);
        started_run started = start_macrolist(dir, {"LONG.BIN"}, options);
        std::this_thread::sleep_for(milliseconds(200));
        ASSERT_TRUE(send_stop_request(started, request));
        const steady_clock::time_point stopped = steady_clock::now();
        const program_run result = finish_macrolist(started);
        const auto took = std::chrono::duration_cast<milliseconds>(steady_clock::now() - stopped);

        EXPECT_EQ(result.exit_status, status_of_stop(request));
        EXPECT_EQ(result.out + result.err, "");
        EXPECT_LT(took.count(), 1000) << "the stop did not end the write at once";
    }
    std::fclose(reader);
}

TEST_F(Stopped, EndsByTheSignalItselfNotByAnExitStatusUnderStrace)
{
    // A parent that waits for the run sees it killed by the signal, whether the
    // stop came where it ends the run at once (a read) or waited for the listing
    // to be whole (its write); an exit with status 128 + the signal would look
    // the same to a shell, but not to the parent.
    if (!can_preload() || ON_WINDOWS)
        GTEST_SKIP() << "no library can be preloaded into the program here (a sanitizer's runtime or an emulator)";
    ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "needs strace (Debian's package strace)";
    write_table("KEYS.BIN", dir_table());
    for (const char* stop_in : {"MACROLIST_TEST_STOP_IN_READ", "MACROLIST_TEST_STOP_IN_WRITE"}) {
        for (const stop_request request : REQUESTS) {
            SCOPED_TRACE(std::string(stop_in) + ", SIG" + signal_name(request));
            fs::remove(dir / "KEYS.kbl");
            run_options traced;
            // The library goes to the run alone, not to strace.
            traced.wrapper = {"strace", "-q", "-o", name_of(dir / "trace"), "-e", "trace=none",
                              "-E", "LD_PRELOAD=" CALL_FAULTS_PATH,
                              "-E", std::string(stop_in) + "=" + std::to_string(status_of_stop(request) - 128)};
            const program_run result = run({"KEYS.BIN"}, traced);

            EXPECT_EQ(result.exit_status, status_of_stop(request));
            const std::string trace = read_file(dir / "trace");
            EXPECT_NE(trace.find("+++ killed by SIG" + std::string(signal_name(request)) + " +++"), std::string::npos)
                << trace;
        }
    }
}

TEST_F(Stopped, ByNoSignalTheRunWasStartedToIgnore)
{
    // As nohup starts a program with SIGHUP ignored, and a script's background
    // jobs with SIGINT: such a signal changes nothing; another one stops the run.
    if (ON_WINDOWS)
        GTEST_SKIP() << "a run on Windows is started to ignore Ctrl+C by a process group of its own, which Wine's "
                        "SIGINT does not reach as a console event";
    write_table("KEYS.BIN", dir_table());
    write_file(dir / "KEYS.kbl", "an older listing\r\n");
    held_file held{};
    ASSERT_TRUE(hold_file(dir / "KEYS.kbl", held));
    for (int n = 0; n < 3; ++n) {
        const stop_request ignored = REQUESTS[n], stopping = REQUESTS[(n + 1) % REQUESTS.size()];
        SCOPED_TRACE(std::string("SIG") + signal_name(ignored) + " ignored");
        run_options options;
        options.wrapper = {"env", std::string("--ignore-signal=") + signal_name(ignored)};
        started_run started = start_macrolist(dir, {"KEYS.BIN"}, options);
        std::this_thread::sleep_for(milliseconds(150));
        ASSERT_TRUE(send_stop_request(started, ignored));
        std::this_thread::sleep_for(milliseconds(250));
        ASSERT_TRUE(send_stop_request(started, stopping));
        const program_run result = finish_macrolist(started);

        EXPECT_EQ(result.exit_status, status_of_stop(stopping)) << "not ended by SIG" << signal_name(stopping);
        EXPECT_EQ(result.out + result.err, "");
    }
    release_file(held);
    EXPECT_EQ(listing("KEYS.kbl"), "an older listing\r\n");
}
