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

// Runs macrolist with the arguments in the working directory dir, with no input.
program_run run_macrolist(const std::filesystem::path& dir, const std::vector<std::string>& arguments);
