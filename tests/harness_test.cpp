// The test harness itself: a run that does not end by its deadline is killed, and
// the test that made it fails with a line that names it, so that a hanging
// conversion shows as what it is, not as a test that ran out of time.

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "support/end_to_end.h"
#include "support/system.h"

using std::chrono::milliseconds;
using std::chrono::steady_clock;

TEST_F(EndToEnd, HarnessKillsARunPastItsDeadlineAndFailsTheTestNamingIt)
{
    write_table("KEYS.BIN", dir_table());
    write_file(dir / "KEYS.kbl", "an older listing\r\n");
    struct hang {
        const char* what;
        std::vector<std::string> environment;  // empty: the listing is held instead
    };
    std::vector<hang> hangs = {{"a listing held for longer than the deadline", {}}};
    if (std::string(CALL_FAULTS_PATH) != "")
        hangs.push_back({"a read that never returns", {"LD_PRELOAD=" CALL_FAULTS_PATH, "MACROLIST_TEST_READ_HANGS=1"}});
    else
        std::cout << "[ skipped  ] a read that never returns: no library can be preloaded into the program here\n";

    for (const hang& h : hangs) {
        SCOPED_TRACE(h.what);
        held_file held{};
        if (h.environment.empty()) {
            ASSERT_TRUE(hold_file(dir / "KEYS.kbl", held));
        }
        run_options options;
        options.environment = h.environment;
        options.deadline = milliseconds(500);

        testing::TestPartResultArray failures;
        program_run result{};
        const steady_clock::time_point start = steady_clock::now();
        {
            const testing::ScopedFakeTestPartResultReporter catching(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            result = run({"KEYS.BIN"}, options);
        }
        const auto took = std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
        if (h.environment.empty())
            release_file(held);

        ASSERT_EQ(failures.size(), 1) << "the deadline made no failure";
        const std::string failure = failures.GetTestPartResult(0).message();
        EXPECT_TRUE(failures.GetTestPartResult(0).nonfatally_failed());
        EXPECT_NE(failure.find("macrolist KEYS.BIN (in " + name_of(dir) + ")"), std::string::npos) << failure;
        EXPECT_NE(failure.find("deadline"), std::string::npos) << failure;
        EXPECT_GE(took.count(), 500);
        EXPECT_LT(took.count(), 4000) << "the run was not killed at its deadline";
        EXPECT_NE(result.exit_status, 0);
        EXPECT_EQ(listing("KEYS.kbl"), "an older listing\r\n");
    }
}
