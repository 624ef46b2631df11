// Runs a program and prints its peak memory in KiB, as time(1) does. A child is
// charged the memory of the process it was started from, so the benchmark, which
// holds thousands of file names, starts this small program to start the one it
// measures.
//
//     macrolist_peak_memory PROGRAM [ARGUMENT ...]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc < 2)
        return 2;
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return 1;
    std::fprintf(stderr, "%ld\n", usage.ru_maxrss);
    return 0;
}
