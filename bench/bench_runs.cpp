/*
 * Runs commands as child processes, times them and prints how their times compare, with helpers
 * that make the input files, read peak memory and take options. measure calls time_run, which
 * starts each program through run and appends one duration to the contender's seconds; print_ratio
 * later pairs two contenders' durations by index, so both must have been measured for the same
 * rounds. The caller sets work before timing or measuring memory, because the output and report
 * files are placed in it. Failures end the process through fail, so callers handle none.
 */
#include "bench_runs.h"

#include <fcntl.h>
#include <getopt.h>
#include <spawn.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "support/random_table.h"

extern char** environ;

namespace bench {

fs::path work;

[[noreturn]] void fail(const std::string& why)
{
    std::fprintf(stderr, "macrolist_bench: %s\n", why.c_str());
    std::exit(1);
}

// Runs the program with standard output to the file out; fails the benchmark
// unless it succeeded, silently when asked.
void run(const command& program, const fs::path& out, bool silent)
{
    std::vector<char*> argv;
    // The pointers lead into program's own strings, which stay alive until the child has been
    // waited for.
    for (const std::string& word : program)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Appending lets the programs of one contender share a single output file, which time_run
    // removes before each run. Only descriptor 1 is redirected.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    pid_t child = 0;
    // The p variant searches PATH, which is how a bare name such as cp is found. Failure comes
    // back as the return value.
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child)
        fail("cannot run " + program[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(program[0] + " failed");
    // The size is that of the whole file, so anything an earlier program left in out counts too.
    if (silent && fs::file_size(out) != 0)
        fail("macrolist wrote a message; see " + out.string() + " (--keep keeps it)");
}

long peak_memory_of(const std::string& peak_memory, const command& program)
{
    const fs::path report = work / "peak-memory";
    std::string line = peak_memory;
    for (const std::string& word : program)
        line += " '" + word + "'";
    // The measuring program prints its figure on standard error, so that stream becomes the
    // report.
    line += " > /dev/null 2> '" + report.string() + "'";
    if (std::system(line.c_str()) != 0)
        fail("cannot measure the memory of " + program[0]);
    std::FILE* file = std::fopen(report.c_str(), "r");
    long kib = -1;
    if (file == nullptr || std::fscanf(file, "%ld", &kib) != 1)
        fail("cannot read " + report.string());
    std::fclose(file);
    return kib;
}

namespace {

void time_run(contender& c)
{
    for (const fs::path& output : c.outputs)
        fs::remove(output);
    const fs::path out = work / (c.name + ".out");
    fs::remove(out);
    // Comes after the removals, so their writes are flushed before the clock starts as well.
    sync();
    const auto start = std::chrono::steady_clock::now();
    for (const command& program : c.programs)
        run(program, out, c.silent);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    c.seconds.push_back(elapsed.count());
}

}  // namespace

// Takes a copy, so sorting leaves the caller's round order intact. values must not be empty; 4, 1,
// 3, 2 gives 2.5.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

fs::path listing_of(const fs::path& file)
{
    return fs::path(file).replace_extension(".kbl");
}

void write_image(const fs::path& path, const fixture_table& table)
{
    if (!write_table_file(path.string(), table))
        fail("cannot write " + path.string());
}

std::vector<fs::path> make_typical_files(const fs::path& dir, int count, unsigned seed)
{
    fs::create_directories(dir);
    std::mt19937 random(seed);
    std::vector<fs::path> paths;
    for (int n = 0; n < count; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "K%05d.BIN", n);
        write_image(dir / name, random_table(random, TYPICAL_TABLE));
        paths.push_back(dir / name);
    }
    return paths;
}

std::string file_system_of(const fs::path& folder)
{
    struct statfs status {};
    if (statfs(folder.c_str(), &status) != 0)
        return "unknown file system";
    // The cast keeps a constant such as 0x9123683E matching where f_type is a signed 32-bit type.
    switch (static_cast<unsigned long>(status.f_type)) {
    case 0x01021994:
        return "tmpfs";
    case 0xEF53:
        return "ext4";
    case 0x9123683E:
        return "btrfs";
    case 0x58465342:
        return "xfs";
    }
    char hex[32];
    std::snprintf(hex, sizeof hex, "file system 0x%lx", static_cast<unsigned long>(status.f_type));
    return hex;
}

void measure(std::vector<contender*> contenders, int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        // With three contenders, round 0 runs 0, 1, 2 and round 1 runs 1, 2, 0.
        for (std::size_t n = 0; n < contenders.size(); ++n)
            time_run(*contenders[(n + static_cast<std::size_t>(round)) % contenders.size()]);
    }
}

void print_ratio(const char* what, const contender& ours, const contender& other, double target)
{
    // The two ratios can differ: times 1, 4, 3 against 1, 2, 3 give ratios 1, 2, 1 with median 1,
    // while the medians give 3 / 2 = 1.5.
    std::vector<double> ratios;
    for (std::size_t round = 0; round < ours.seconds.size(); ++round)
        ratios.push_back(ours.seconds[round] / other.seconds[round]);
    const double ratio = median(ratios);
    char verdict[64] = "";
    if (target > 0)
        std::snprintf(verdict, sizeof verdict, " (target %g at most: %s)", target,
                      ratio <= target ? "met" : "MISSED");
    else if (other.name != "floor" && other.name != "sha256sum")
        std::snprintf(verdict, sizeof verdict, " (%s %s)", ratio < 1 ? "ahead of" : "behind", other.name.c_str());
    std::printf("  %-32s %s %7.4f s  %-9s %7.4f s  ratio %.2f, of medians %.2f%s\n", what, ours.name.c_str(),
                median(ours.seconds), other.name.c_str(), median(other.seconds), ratio,
                median(ours.seconds) / median(other.seconds), verdict);
}


void take_options(int argc, char* argv[], const std::vector<bench_option>& options, const std::string& usage)
{
    // getopt_long gives each option's place in the table, past the characters.
    constexpr int FIRST = 256;
    std::vector<option> long_options;
    for (std::size_t n = 0; n < options.size(); ++n) {
        // A text option with sets filled in takes no value, which separates --tmpfs from --dir.
        const bool takes_value = options[n].number != nullptr || (options[n].text != nullptr && options[n].sets == nullptr);
        long_options.push_back({options[n].name, takes_value ? required_argument : no_argument, nullptr,
                                FIRST + static_cast<int>(n)});
    }
    long_options.push_back({nullptr, 0, nullptr, 0});
    // Silences getopt_long's own message; its '?' is below FIRST and leads to the usage line.
    opterr = 0;
    for (int found; (found = getopt_long(argc, argv, "", long_options.data(), nullptr)) != -1;) {
        if (found < FIRST)
            fail("usage: " + usage);
        const bench_option& taken = options[static_cast<std::size_t>(found - FIRST)];
        if (taken.number != nullptr) {
            char* end = nullptr;
            const long number = std::strtol(optarg, &end, 10);
            // The upper bound keeps the cast to int lossless and also rejects the LONG_MAX that
            // strtol returns on overflow.
            if (*optarg == '\0' || *end != '\0' || number < 1 || number > 1000000000)
                fail(std::string("--") + taken.name + " takes a number above 0");
            *taken.number = static_cast<int>(number);
        } else if (taken.flag != nullptr) {
            *taken.flag = true;
        } else {
            *taken.text = taken.sets != nullptr ? taken.sets : optarg;
        }
    }
    if (optind < argc)
        fail("usage: " + usage);
}

}  // namespace bench
