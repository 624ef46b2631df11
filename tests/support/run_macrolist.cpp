/*
 * Runs with output to a file are started and then waited for; other destinations go to
 * run_with_output_elsewhere, as a started run catches its output in files.
 */
#include "support/run_macrolist.h"

#include "support/temp_files.h"

program_run run_macrolist(const std::filesystem::path& dir, const std::vector<std::string>& arguments,
                          const run_options& options)
{
    if (options.out != output_to::file)
        return run_with_output_elsewhere(dir, arguments, options);
    started_run started = start_macrolist(dir, arguments, options);
    return finish_macrolist(started);
}

std::string describe_run(const std::filesystem::path& dir, const std::vector<std::string>& arguments,
                         const run_options& options)
{
    // Words are joined by blanks without quoting, for reading only.
    std::string words = options.program;
    for (const std::string& argument : arguments)
        words += " " + argument;
    return words + " (in " + name_of(dir) + ")";
}
