// What both benchmarks share: timing commands in turn, round after round, the
// ratios of their medians, peak memory, and the typical key macro files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/fixture_table.h"

namespace bench {

namespace fs = std::filesystem;

using command = std::vector<std::string>;

// A command under measurement: the programs it runs one after another, what must
// be gone before each run, and how long each run took.
struct contender {
    std::string name;
    std::vector<command> programs;
    std::vector<fs::path> outputs;
    bool silent = false;  // a macrolist run, which must write no message
    std::vector<double> seconds;
};

// The work folder: the files and what the commands write.
extern fs::path work;

[[noreturn]] void fail(const std::string& why);

// Runs the program with standard output to the file out; fails the benchmark
// unless it succeeded, silently when asked.
void run(const command& program, const fs::path& out, bool silent);

// The peak memory of the program in KiB, measured by peak_memory, the small
// program that starts it; its output is kept out of the way.
long peak_memory_of(const std::string& peak_memory, const command& program);

double median(std::vector<double> values);

// Times the contenders in turn, round after round, the first of a round turning;
// every run starts after a sync, with none of its outputs in place.
void measure(std::vector<contender*> contenders, int rounds);

// The median times and two ratios: the median of the rounds' ratios, which a
// slow spell of the machine disturbs least, since the two runs of a round follow
// each other; and the ratio of the medians. The first is held against the target,
// a ratio not to exceed (none when 0), or against 1 for a familiar point.
void print_ratio(const char* what, const contender& ours, const contender& other, double target);

fs::path listing_of(const fs::path& file);

void write_image(const fs::path& path, const fixture_table& table);

// Typical key macro files, K00000.BIN on, in dir.
std::vector<fs::path> make_typical_files(const fs::path& dir, int count, unsigned seed);

std::string file_system_of(const fs::path& folder);

// An option of a benchmark, --name VALUE or --name=VALUE, or a start of its name
// no other shares: a number above 0, into number; a text, into text; or, with
// no value, a text that sets text (--tmpfs: /dev/shm), or a flag.
struct bench_option {
    const char* name;
    int* number = nullptr;
    std::string* text = nullptr;
    const char* sets = nullptr;
    bool* flag = nullptr;
};

// Takes the options of the command line, with getopt_long; anything else fails
// the benchmark with the usage line.
void take_options(int argc, char* argv[], const std::vector<bench_option>& options, const std::string& usage);

}  // namespace bench
