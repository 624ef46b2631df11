#include "support/run_macrolist.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "support/temp_files.h"

namespace fs = std::filesystem;

constexpr unsigned RUN_TIME_LIMIT_SECONDS = 60;

// An unlinked-on-read file that catches one output stream of the program.
static int open_capture_file(std::string& path)
{
    path = (fs::temp_directory_path() / "macrolist-capture-XXXXXX").string();
    const int fd = mkstemp(path.data());
    if (fd < 0)
        throw std::runtime_error("cannot make a capture file");
    return fd;
}

static std::string take_capture_file(int fd, const std::string& path)
{
    close(fd);
    std::string bytes = read_file(path);
    fs::remove(path);
    return bytes;
}

program_run run_macrolist(const fs::path& dir, const std::vector<std::string>& arguments)
{
    std::string out_path, err_path;
    const int out_fd = open_capture_file(out_path);
    const int err_fd = open_capture_file(err_path);

    std::string program = MACROLIST_PATH;
    std::vector<std::string> words(arguments);
    std::vector<char*> argv{program.data()};
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        const int null_fd = open("/dev/null", O_RDONLY);
        if (null_fd < 0 || dup2(null_fd, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0 ||
            chdir(dir.c_str()) != 0)
            _exit(126);
        alarm(RUN_TIME_LIMIT_SECONDS);  // a converter that hangs is killed, and the test fails
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    const bool waited = child > 0 && waitpid(child, &status, 0) == child;

    program_run run{};
    run.exit_status = !waited            ? -1
                      : WIFEXITED(status) ? WEXITSTATUS(status)
                                          : 128 + WTERMSIG(status);
    run.out = take_capture_file(out_fd, out_path);
    run.err = take_capture_file(err_fd, err_path);
    return run;
}
