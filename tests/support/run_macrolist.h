// Running the built macrolist executable as a user would, in a directory of files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct program_run {
    int exit_status;  // 128 + the signal when a signal ended the program
    std::string out;  // everything written to standard output
    std::string err;  // everything written to standard error
};

// Where the program's standard output goes.
enum class output_to {
    file,         // a file, read back into out
    pipe,         // a pipe the test reads as the program writes, into out
    closed,       // nothing: the descriptor is closed
    full_device,  // /dev/full, which refuses every write
    broken_pipe,  // a pipe whose reader has gone
};

struct run_options {
    output_to out = output_to::file;
    bool error_to_full_device = false;      // standard error on /dev/full instead of a file
    long long file_size_limit = -1;         // the limit on the size of any file written, in bytes
    std::vector<std::string> wrapper;       // a command that runs macrolist, such as strace
    std::vector<std::string> environment;   // NAME=VALUE settings added for the run
};

// Runs macrolist with the arguments in the working directory dir, with no input:
// the wrapper's words, then the path of macrolist, then the arguments.
program_run run_macrolist(const std::filesystem::path& dir, const std::vector<std::string>& arguments,
                          const run_options& options = {});
