// Running the built macrolist executable as a user would, in a directory of files.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// What the program wrote, with its lines ending in a line feed on every system: on
// Windows, where lines end with carriage return and line feed, the carriage returns
// are taken off, and a line feed without one is marked "<LF without CR>".
struct program_run {
    int exit_status;       // 128 + the signal when a signal ended the program
    std::string out;       // everything written to standard output
    std::string err;       // everything written to standard error
    std::string raw_out;   // standard output byte for byte
};

// Where the program's standard output goes.
enum class output_to {
    file,         // a file, read back into out
    pipe,         // a pipe the test reads as the program writes, into out
    closed,       // nothing: the descriptor or handle is closed
    full_device,  // /dev/full, which refuses every write (POSIX systems only)
    broken_pipe,  // a pipe whose reader has gone
};

// How long a run may take before the test kills it and fails, naming it: longer
// than any run the tests make, a wait of 10 seconds for a held listing among them,
// and shorter than the time ctest gives a whole test.
constexpr std::chrono::milliseconds RUN_DEADLINE{30000};

// What only POSIX systems offer is marked so; a Windows run that asks for it fails.
struct run_options {
    output_to out = output_to::file;
    bool error_to_full_device = false;      // standard error on /dev/full instead of a file (POSIX)
    long long file_size_limit = -1;         // the limit on the size of any file written, in bytes (POSIX)
    long long open_file_limit = -1;         // the limit on the files open at once (POSIX)
    std::vector<std::string> wrapper;       // a command that runs macrolist, such as strace (POSIX)
    std::vector<std::string> environment;   // NAME=VALUE settings added for the run (POSIX)
    std::chrono::milliseconds deadline = RUN_DEADLINE;
    std::string program = "macrolist";      // the command of the build that runs: macrolist-check too
    std::filesystem::path input;            // the file on standard input; none: the null device
};

// Runs macrolist with the arguments, names in UTF-8, in the working directory dir,
// with no input: the wrapper's words, then the path of macrolist, then the
// arguments. A run still going at its deadline is killed, and the test fails with
// a line that names it; its exit status is then that of the kill. On Windows the program is the macrolist.exe of the build folder that
// holds the test's own folder. Runs may be made from several threads at once.
// Where the environment names a library in MACROLIST_TEST_PRELOAD (POSIX), every
// run preloads it.
program_run run_macrolist(const std::filesystem::path& dir, const std::vector<std::string>& arguments,
                          const run_options& options = {});

// A run of macrolist started and not yet waited for, its output going to files:
// runs at once without threads in the test, which some emulators cannot run.
struct started_run {
    std::intptr_t process;    // the process id, or a Windows handle to it
    std::string marker;       // on Windows, the name the run's command line starts with
    std::intptr_t out, err;   // the files that catch its standard output and error
    std::filesystem::path out_path, err_path;
    std::string description;  // the run's command and folder, as a failure names it
    std::chrono::steady_clock::time_point deadline;
};

// Starts macrolist as run_macrolist does, with standard output to a file.
started_run start_macrolist(const std::filesystem::path& dir, const std::vector<std::string>& arguments,
                            const run_options& options = {});

// Waits for the run to end, or its deadline, and gives what it wrote.
program_run finish_macrolist(started_run& run);

// The requests that stop a run: SIGINT (Ctrl-C), SIGTERM, SIGHUP on POSIX
// systems, and the exit status each gives.
enum class stop_request { interrupt, terminate, hang_up };
int status_of_stop(stop_request request);

// Whether the tests can ask a run to stop here, and which requests: on POSIX
// systems every one; on Windows, whose console events reach no run started
// without a console, only under Wine, where a SIGINT of the run's own Unix process
// reaches it as Ctrl+C.
bool stop_requests_reach_runs();
bool can_send(stop_request request);

// Asks the started run to stop; false where this system cannot ask so.
bool send_stop_request(const started_run& run, stop_request request);

// The words a failure names a run by: the command, its arguments and the folder.
std::string describe_run(const std::filesystem::path& dir, const std::vector<std::string>& arguments,
                         const run_options& options = {});

// Each system's own run with standard output not to a file: a pipe the test reads
// as the run writes it, a full device, or none; run_macrolist calls it.
program_run run_with_output_elsewhere(const std::filesystem::path& dir, const std::vector<std::string>& arguments,
                                      const run_options& options);
