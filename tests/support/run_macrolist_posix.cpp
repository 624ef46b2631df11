#include "support/run_macrolist.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "support/system.h"
#include "support/temp_files.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// A file that catches one output stream of the program.
int open_capture_file(std::string& path)
{
    path = (fs::temp_directory_path() / "macrolist-capture-XXXXXX").string();
    const int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot make a capture file");
    return fd;
}

std::string take_capture_file(int fd, const std::string& path)
{
    close(fd);
    std::string bytes = read_file(path);
    fs::remove(path);
    return bytes;
}

// What the pipe brings until its writers have closed it, or until the deadline.
std::string read_until_end(int fd, std::chrono::steady_clock::time_point deadline)
{
    std::string bytes;
    char block[65536];
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable{fd, POLLIN, 0};
        const int ready = poll(&readable, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (ready == 0)
            return bytes;
        const ssize_t got = ready < 0 ? -1 : read(fd, block, sizeof block);
        if (got == 0)
            return bytes;
        if (got < 0 && errno != EINTR)
            throw std::runtime_error("cannot read the program's output");
        if (got > 0)
            bytes.append(block, static_cast<std::size_t>(got));
    }
}

// The environment of the run: this process's, with the run's settings in place of
// any of the same names. A library the tests are asked to preload into every run
// (MACROLIST_TEST_PRELOAD) comes first in LD_PRELOAD.
std::vector<std::string> environment_of(const run_options& options)
{
    std::vector<std::string> settings(options.environment);
    if (const char* preload = std::getenv("MACROLIST_TEST_PRELOAD"); preload != nullptr && *preload != '\0') {
        bool merged = false;
        for (std::string& setting : settings) {
            if (setting.rfind("LD_PRELOAD=", 0) == 0) {
                setting = "LD_PRELOAD=" + std::string(preload) + ":" + setting.substr(11);
                merged = true;
            }
        }
        if (!merged)
            settings.push_back("LD_PRELOAD=" + std::string(preload));
    }
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view name(*variable, std::strcspn(*variable, "="));
        bool replaced = false;
        for (const std::string& setting : settings)
            replaced = replaced || setting.compare(0, name.size() + 1, std::string(name) + "=") == 0;
        if (!replaced)
            environment.emplace_back(*variable);
    }
    environment.insert(environment.end(), settings.begin(), settings.end());
    return environment;
}

std::vector<char*> pointers_to(std::vector<std::string>& words)
{
    std::vector<char*> pointers;
    for (std::string& word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Starts the run with standard output and error on the descriptors out_fd and
// err_fd (or as the options say); -1 when it cannot be started.
pid_t spawn_run(const fs::path& dir, const std::vector<std::string>& arguments, const run_options& options,
                int out_fd, int err_fd)
{
    std::vector<std::string> words;
    // Limits are set by prlimit, which then runs the rest.
    if (options.file_size_limit >= 0 || options.open_file_limit >= 0) {
        words = {"prlimit"};
        if (options.file_size_limit >= 0)
            words.push_back("--fsize=" + std::to_string(options.file_size_limit));
        if (options.open_file_limit >= 0)
            words.push_back("--nofile=" + std::to_string(options.open_file_limit));
        words.push_back("--");
    }
    words.insert(words.end(), options.wrapper.begin(), options.wrapper.end());
    // A program built for another machine runs through its emulator.
    for (std::string_view emulator = PROGRAM_EMULATOR; !emulator.empty();) {
        const std::size_t blank = std::min(emulator.find(' '), emulator.size());
        if (blank > 0)
            words.emplace_back(emulator.substr(0, blank));
        emulator.remove_prefix(std::min(blank + 1, emulator.size()));
    }
    words.push_back((fs::path(MACROLIST_PATH).parent_path() / options.program).string());
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = pointers_to(words);
    std::vector<std::string> environment = environment_of(options);
    std::vector<char*> envp = pointers_to(environment);

    // The streams and the folder of the child, and the signals it takes as usual,
    // whatever the test runner does with them: posix_spawn sets them up in the
    // child, which makes no call that a child of a process with threads may not.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string input = options.input.empty() ? "/dev/null" : fs::absolute(options.input).string();
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    if (options.error_to_full_device)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/full", O_WRONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
    if (options.out == output_to::full_device)
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
    else if (options.out == output_to::closed)
        posix_spawn_file_actions_addclose(&actions, 1);
    else
        posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t usual;
    sigemptyset(&usual);
    for (const int signal_number : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP})
        sigaddset(&usual, signal_number);
    posix_spawnattr_setsigdefault(&attributes, &usual);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return spawned == 0 ? child : -1;
}

// Whether the child ended before the deadline, seen without reaping it: through a
// descriptor of the process where the system has them (Linux 5.3 on), by looking
// again and again where it has not, or where waiting on the descriptor fails.
bool ends_by(pid_t child, std::chrono::steady_clock::time_point deadline)
{
    using std::chrono::steady_clock;
#ifdef SYS_pidfd_open
    const int process = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    if (process >= 0) {
        int ready = 0;
        do {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady_clock::now());
            pollfd end{process, POLLIN, 0};
            ready = poll(&end, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        } while (ready < 0 && errno == EINTR);
        close(process);
        if (ready >= 0)
            return ready > 0;
    }
#endif
    for (auto pause = std::chrono::microseconds(100);; pause = std::min(2 * pause, std::chrono::microseconds(10000))) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child)
            return true;
        if (steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(pause);
    }
}

// The exit status, or 128 + the signal that ended the run; -1 when it never ran.
// A run still going at its deadline is killed, and the test fails naming it.
int status_of_run(pid_t child, std::chrono::steady_clock::time_point deadline, const std::string& description)
{
    if (child < 0)
        return -1;
    if (!ends_by(child, deadline)) {
        kill(child, SIGKILL);
        ADD_FAILURE() << description << " was still running at its deadline, and was killed";
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

started_run start_macrolist(const fs::path& dir, const std::vector<std::string>& arguments,
                            const run_options& options)
{
    if (options.out != output_to::file)
        throw std::logic_error("a started run writes its output to a file");
    started_run run{};
    std::string out_path, err_path;
    run.out = open_capture_file(out_path);
    run.err = open_capture_file(err_path);
    run.out_path = out_path;
    run.err_path = err_path;
    run.description = describe_run(dir, arguments, options);
    run.deadline = std::chrono::steady_clock::now() + options.deadline;
    run.process = spawn_run(dir, arguments, options, static_cast<int>(run.out), static_cast<int>(run.err));
    return run;
}

program_run finish_macrolist(started_run& started)
{
    program_run run{};
    run.exit_status = status_of_run(static_cast<pid_t>(started.process), started.deadline, started.description);
    run.out = run.raw_out = take_capture_file(static_cast<int>(started.out), started.out_path.string());
    run.err = take_capture_file(static_cast<int>(started.err), started.err_path.string());
    return run;
}

program_run run_with_output_elsewhere(const fs::path& dir, const std::vector<std::string>& arguments,
                                      const run_options& options)
{
    std::string err_path;
    const int err_capture = open_capture_file(err_path);
    int pipe_ends[2] = {-1, -1};
    const bool piped = options.out == output_to::pipe || options.out == output_to::broken_pipe;
    if (piped && pipe2(pipe_ends, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make a pipe");
    if (options.out == output_to::broken_pipe) {
        close(pipe_ends[0]);
        pipe_ends[0] = -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + options.deadline;
    const pid_t child = spawn_run(dir, arguments, options, pipe_ends[1], err_capture);
    program_run run{};
    if (pipe_ends[1] >= 0)
        close(pipe_ends[1]);
    if (options.out == output_to::pipe) {
        run.out = read_until_end(pipe_ends[0], deadline);
        close(pipe_ends[0]);
    }
    run.exit_status = status_of_run(child, deadline, describe_run(dir, arguments, options));
    run.err = take_capture_file(err_capture, err_path);
    run.raw_out = run.out;
    return run;
}

int status_of_stop(stop_request request)
{
    switch (request) {
    case stop_request::interrupt:
        return 128 + SIGINT;
    case stop_request::terminate:
        return 128 + SIGTERM;
    case stop_request::hang_up:
        return 128 + SIGHUP;
    }
    return -1;
}

bool send_stop_request(const started_run& run, stop_request request)
{
    return run.process > 0 && kill(static_cast<pid_t>(run.process), status_of_stop(request) - 128) == 0;
}

bool stop_requests_reach_runs()
{
    return true;
}

bool can_send(stop_request)
{
    return true;
}
