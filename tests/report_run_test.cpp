// Runs the built macrolist-check with standard output that takes no report, and
// checks the line that says why.

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "platform/read_only_file.h"
#include "support/end_to_end.h"
#include "support/system.h"

namespace {

// The reason comes from system_error_text, so the test fixes no system's own wording. The text is
// copied into the returned string, since the array ends with the call.
std::string words_for(int error)
{
    char text[ERROR_TEXT_BYTES];
    system_error_text(error, text);
    return text;
}

class CheckReport : public EndToEnd {};

}  // namespace

TEST_F(CheckReport, SaysWhyStandardOutputTookNoneOfItAndExitsWithTwo)
{
    if (ON_WINDOWS)
        GTEST_SKIP() << "a full device and a pipe with no reader are made on POSIX systems";
    write_table("KEYS.BIN", dir_table());
    // This run keeps the default program, unlike the four below, and its result is not looked at.
    run({"KEYS.BIN"});
    const struct {
        output_to out;
        int error;
    } cases[] = {
        {output_to::full_device, ENOSPC},
        {output_to::broken_pipe, EPIPE},
    };
    for (const auto& c : cases) {
        for (const char* format : {"--format=csv", "--format=json"}) {
            run_options options;
            options.program = "macrolist-check";
            options.out = c.out;
            const program_run result = run({format, "KEYS.BIN"}, options);
            EXPECT_EQ(result.exit_status, 2) << format;
            // The whole of standard error is compared, so a second line or a missing newline would
            // fail too.
            EXPECT_EQ(result.err, "macrolist-check: cannot write the report: " + words_for(c.error) + "\n") << format;
        }
    }
}
