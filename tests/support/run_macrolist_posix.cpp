#include "support/run_macrolist.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "support/temp_files.h"

extern char** environ;

namespace fs = std::filesystem;

constexpr unsigned RUN_TIME_LIMIT_SECONDS = 60;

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

std::string read_until_end(int fd)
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

// The program as a path: a name without a slash is looked for on PATH, as the
// shell does, so that the child has nothing to look up.
std::string program_path(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return name;
    const char* const path = std::getenv("PATH");
    for (std::string_view folders = path != nullptr ? path : "/usr/bin:/bin"; !folders.empty();) {
        const std::size_t colon = std::min(folders.find(':'), folders.size());
        const std::string candidate = std::string(folders.substr(0, colon)) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        folders.remove_prefix(std::min(colon + 1, folders.size()));
    }
    return name;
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

// Everything the child needs, made before the fork: the child of a process with
// threads may only make calls that are safe in a signal handler, and makes no other.
struct child_plan {
    std::vector<std::string> words, environment;
    std::vector<char*> argv, envp;
    std::string program, dir;
    int out_fd = -1;  // -1: standard output closed
    int err_fd = -1;
    int null_fd = -1;
    int unused_pipe_end = -1;
    long long file_size_limit = -1;
    long long open_file_limit = -1;
};

// In the child: puts the streams in place and runs the program, or exits with 126.
[[noreturn]] void start_program(const child_plan& plan)
{
    if (plan.unused_pipe_end >= 0)
        close(plan.unused_pipe_end);
    if (dup2(plan.null_fd, 0) < 0 || dup2(plan.err_fd, 2) < 0 || chdir(plan.dir.c_str()) != 0)
        _exit(126);
    if (plan.out_fd < 0 ? close(1) != 0 && errno != EBADF : dup2(plan.out_fd, 1) < 0)
        _exit(126);
    // The program must not inherit the test runner's way of taking these signals.
    struct sigaction usual {};
    usual.sa_handler = SIG_DFL;
    if (sigaction(SIGPIPE, &usual, nullptr) != 0 || sigaction(SIGXFSZ, &usual, nullptr) != 0)
        _exit(126);
    for (const auto& [resource, limit] : {std::pair{RLIMIT_FSIZE, plan.file_size_limit},
                                          std::pair{RLIMIT_NOFILE, plan.open_file_limit}}) {
        const rlimit both{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        if (limit >= 0 && setrlimit(resource, &both) != 0)
            _exit(126);
    }
    alarm(RUN_TIME_LIMIT_SECONDS);  // a converter that hangs is killed, and the test fails
    execve(plan.program.c_str(), plan.argv.data(), plan.envp.data());
    _exit(127);
}

}  // namespace

program_run run_macrolist(const fs::path& dir, const std::vector<std::string>& arguments,
                          const run_options& options)
{
    std::string out_path, err_path;
    const int out_capture = open_capture_file(out_path);
    const int err_capture = open_capture_file(err_path);
    int pipe_ends[2] = {-1, -1};
    const bool piped = options.out == output_to::pipe || options.out == output_to::broken_pipe;
    if (piped && pipe2(pipe_ends, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make a pipe");
    if (options.out == output_to::broken_pipe) {
        close(pipe_ends[0]);
        pipe_ends[0] = -1;
    }

    child_plan plan;
    plan.words = options.wrapper;
    plan.words.push_back(MACROLIST_PATH);
    plan.words.insert(plan.words.end(), arguments.begin(), arguments.end());
    plan.argv = pointers_to(plan.words);
    plan.environment = environment_of(options);
    plan.envp = pointers_to(plan.environment);
    plan.program = program_path(plan.words.front());
    plan.dir = dir.string();
    plan.null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int full_fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    plan.err_fd = options.error_to_full_device ? full_fd : err_capture;
    plan.out_fd = options.out == output_to::file        ? out_capture
                  : piped                               ? pipe_ends[1]
                  : options.out == output_to::full_device ? full_fd
                                                        : -1;
    plan.unused_pipe_end = options.out == output_to::pipe ? pipe_ends[0] : -1;
    plan.file_size_limit = options.file_size_limit;
    plan.open_file_limit = options.open_file_limit;
    if (plan.null_fd < 0 || plan.err_fd < 0 || (options.out == output_to::full_device && full_fd < 0))
        throw std::runtime_error("cannot open the devices a run needs");

    const pid_t child = fork();
    if (child == 0)
        start_program(plan);
    program_run run{};
    for (const int fd : {pipe_ends[1], plan.null_fd, full_fd})
        if (fd >= 0)
            close(fd);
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
