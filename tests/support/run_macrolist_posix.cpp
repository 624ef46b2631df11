#include "support/run_macrolist.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "support/temp_files.h"

namespace fs = std::filesystem;

constexpr unsigned RUN_TIME_LIMIT_SECONDS = 60;

// A file that catches one output stream of the program.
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

static std::string read_until_end(int fd)
{
    std::string bytes;
    char block[65536];
    for (ssize_t got; (got = read(fd, block, sizeof block)) != 0;) {
        if (got < 0 && errno != EINTR)
            throw std::runtime_error("cannot read the program's output");
        if (got > 0)
            bytes.append(block, static_cast<std::size_t>(got));
    }
    return bytes;
}

// The descriptor the child's standard output is put on, or -1 to leave it closed.
static int output_descriptor(const run_options& options, int capture_fd, int pipe_ends[2])
{
    switch (options.out) {
    case output_to::file:
        return capture_fd;
    case output_to::pipe:
    case output_to::broken_pipe:
        return pipe_ends[1];
    case output_to::full_device:
        return open("/dev/full", O_WRONLY);
    case output_to::closed:
        break;
    }
    return -1;
}

// In the child: puts the streams in place and runs the program, or exits with 126.
[[noreturn]] static void start_program(const fs::path& dir, std::vector<char*>& argv,
                                       const run_options& options, int out_fd, int err_fd)
{
    const int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd < 0 || dup2(null_fd, 0) < 0 || dup2(err_fd, 2) < 0 || chdir(dir.c_str()) != 0)
        _exit(126);
    if (out_fd < 0 ? close(1) != 0 && errno != EBADF : dup2(out_fd, 1) < 0)
        _exit(126);
    // The program must not inherit the test runner's way of taking these signals.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    if (options.file_size_limit >= 0) {
        const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                           static_cast<rlim_t>(options.file_size_limit)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(126);
    }
    for (const std::string& setting : options.environment)
        putenv(const_cast<char*>(setting.c_str()));
    alarm(RUN_TIME_LIMIT_SECONDS);  // a converter that hangs is killed, and the test fails
    execvp(argv[0], argv.data());
    _exit(127);
}

program_run run_macrolist(const fs::path& dir, const std::vector<std::string>& arguments,
                          const run_options& options)
{
    std::string out_path, err_path;
    const int out_capture = open_capture_file(out_path);
    const int err_capture = open_capture_file(err_path);
    int pipe_ends[2] = {-1, -1};
    if ((options.out == output_to::pipe || options.out == output_to::broken_pipe) && pipe(pipe_ends) != 0)
        throw std::runtime_error("cannot make a pipe");
    if (options.out == output_to::broken_pipe)
        close(pipe_ends[0]);

    std::vector<std::string> words(options.wrapper);
    words.push_back(MACROLIST_PATH);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        if (options.out == output_to::pipe)
            close(pipe_ends[0]);
        const int err_fd = options.error_to_full_device ? open("/dev/full", O_WRONLY) : err_capture;
        start_program(dir, argv, options, output_descriptor(options, out_capture, pipe_ends), err_fd);
    }
    program_run run{};
    if (pipe_ends[1] >= 0)
        close(pipe_ends[1]);
    if (options.out == output_to::pipe) {
        run.out = read_until_end(pipe_ends[0]);
        close(pipe_ends[0]);
    }
    int status = 0;
    const bool waited = child > 0 && waitpid(child, &status, 0) == child;
    run.exit_status = !waited            ? -1
                      : WIFEXITED(status) ? WEXITSTATUS(status)
                                          : 128 + WTERMSIG(status);
    const std::string captured_out = take_capture_file(out_capture, out_path);
    if (options.out == output_to::file)
        run.out = captured_out;
    run.err = take_capture_file(err_capture, err_path);
    run.raw_out = run.out;
    return run;
}
