// Measures macrolist against the floor of its job: macrolist_floor, which makes
// only the six system calls a conversion needs and writes listings of the same
// lengths from bytes held ready. Four workloads:
//
// - typical files, all in one process (cp copying them is the familiar point);
// - the same files again, their listings in place, as a second run over a folder
//   makes it (the floor truncates each listing as it opens it);
// - the file with the longest listing converted again and again in one process
//   (cat writing as many bytes is the familiar point);
// - typical files, a process for each, as shell loops and find -exec run it.
//
// Every command of a workload runs in turn, round after round, the order turning
// each round; each run starts after a sync, so none pays for the writes of
// another, and with none of its outputs in place, but in the re-run, where every
// listing is there, of the length it is written with. A ratio is the median of the
// rounds' ratios; the ratio of the medians is shown beside it, and whether the
// ratio meets its target.

#include <fcntl.h>
#include <spawn.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/random_table.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct settings {
    int files = 2000;        // typical key macro files, converted in one process
    int processes = 300;     // typical files converted by a process each
    int worst_repeats = 20;  // conversions of the worst case in one process
    int rounds = 15;         // timed runs of every command
    std::string folder;      // where the work folder is made
    std::string macrolist = MACROLIST_PATH;
    std::string floor = FLOOR_PATH;
    std::string peak_memory = PEAK_MEMORY_PATH;
    bool keep = false;       // leave the work folder in place
};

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

fs::path work;  // the work folder: the files and what the commands write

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
    for (const std::string& word : program)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child)
        fail("cannot run " + program[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(program[0] + " failed");
    if (silent && fs::file_size(out) != 0)
        fail("macrolist wrote a message; see " + out.string() + " (--keep keeps it)");
}

// The peak memory of the program in KiB, measured by the small program that
// starts it; its messages are kept out of the way.
long peak_memory_of(const settings& s, const command& program)
{
    const fs::path report = work / "peak-memory";
    std::string line = s.peak_memory;
    for (const std::string& word : program)
        line += " '" + word + "'";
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

void time_run(contender& c)
{
    for (const fs::path& output : c.outputs)
        fs::remove(output);
    const fs::path out = work / (c.name + ".out");
    fs::remove(out);
    sync();
    const auto start = std::chrono::steady_clock::now();
    for (const command& program : c.programs)
        run(program, out, c.silent);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    c.seconds.push_back(elapsed.count());
}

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

// Every key walks one chain of 1000 nodes, nearly all keystrokes of the longest names.
fixture_table worst_case_table()
{
    static constexpr int LONG_NAMED_KEYS[] = {10, 11, 14, 42, 43, 157, 166};
    macro_items items;
    for (int n = 0; n < 1000; ++n)
        items.push_back(static_cast<std::int16_t>(
            n % 50 == 49 ? 'x' : FIRST_KEYSTROKE + LONG_NAMED_KEYS[n % std::size(LONG_NAMED_KEYS)]));
    return every_key_on_one_chain(items);
}

// macrolist converting the files, once in one process or by a process each.
contender macrolist_of(const settings& s, const std::vector<fs::path>& files, bool process_each)
{
    contender c{"macrolist", {}, {}, true, {}};
    command all{s.macrolist};
    for (const fs::path& file : files) {
        if (process_each)
            c.programs.push_back({s.macrolist, file.string()});
        all.push_back(file.string());
        c.outputs.push_back(listing_of(file));
    }
    if (!process_each)
        c.programs.push_back(all);
    return c;
}

// The floor doing the same, each listing of the length macrolist wrote for it.
contender floor_of(const settings& s, const std::vector<fs::path>& files, bool process_each)
{
    contender c{"floor", {}, {}, false, {}};
    command all{s.floor};
    for (const fs::path& file : files) {
        const std::string length = std::to_string(fs::file_size(listing_of(file)));
        if (process_each)
            c.programs.push_back({s.floor, length, file.string()});
        all.insert(all.end(), {length, file.string()});
        c.outputs.push_back(listing_of(file));
    }
    if (!process_each)
        c.programs.push_back(all);
    return c;
}

std::string file_system_of(const fs::path& folder)
{
    struct statfs status {};
    if (statfs(folder.c_str(), &status) != 0)
        return "unknown file system";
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

settings parse(int argc, char* argv[])
{
    settings s;
    const char* tmpdir = std::getenv("TMPDIR");
    s.folder = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool has_value = i + 1 < argc;
        if (option == "--files" && has_value)
            s.files = std::atoi(argv[++i]);
        else if (option == "--processes" && has_value)
            s.processes = std::atoi(argv[++i]);
        else if (option == "--worst-repeats" && has_value)
            s.worst_repeats = std::atoi(argv[++i]);
        else if (option == "--rounds" && has_value)
            s.rounds = std::atoi(argv[++i]);
        else if (option == "--dir" && has_value)
            s.folder = argv[++i];
        else if (option == "--tmpfs")
            s.folder = "/dev/shm";
        else if (option == "--macrolist" && has_value)
            s.macrolist = argv[++i];
        else if (option == "--keep")
            s.keep = true;
        else
            fail("usage: macrolist_bench [--dir FOLDER | --tmpfs] [--files N] [--processes N] "
                 "[--worst-repeats N] [--rounds N] [--macrolist PATH] [--keep]");
    }
    if (s.files < 1 || s.processes < 1 || s.worst_repeats < 1 || s.rounds < 1)
        fail("--files, --processes, --worst-repeats and --rounds take a number above 0");
    return s;
}

// Times the contenders in turn, round after round, the first of a round turning.
void measure(std::vector<contender*> contenders, int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t n = 0; n < contenders.size(); ++n)
            time_run(*contenders[(n + static_cast<std::size_t>(round)) % contenders.size()]);
    }
}

// The median times and two ratios: the median of the rounds' ratios, which a
// slow spell of the machine disturbs least, since the two runs of a round follow
// each other; and the ratio of the medians. The first is held against the target,
// a ratio not to exceed (none when 0), or against 1 for the familiar point.
void print_ratio(const char* what, const contender& ours, const contender& other, double target)
{
    std::vector<double> ratios;
    for (std::size_t round = 0; round < ours.seconds.size(); ++round)
        ratios.push_back(ours.seconds[round] / other.seconds[round]);
    const double ratio = median(ratios);
    char verdict[64] = "";
    if (target > 0)
        std::snprintf(verdict, sizeof verdict, " (target %g at most: %s)", target,
                      ratio <= target ? "met" : "MISSED");
    else if (other.name != "floor")
        std::snprintf(verdict, sizeof verdict, " (%s %s)", ratio < 1 ? "ahead of" : "behind", other.name.c_str());
    std::printf("  %-32s macrolist %7.4f s  %-5s %7.4f s  ratio %.2f, of medians %.2f%s\n", what,
                median(ours.seconds), other.name.c_str(), median(other.seconds), ratio,
                median(ours.seconds) / median(other.seconds), verdict);
}

}  // namespace

int main(int argc, char* argv[])
{
    const settings s = parse(argc, argv);
    std::string work_name = (fs::path(s.folder) / "macrolist-bench-XXXXXX").string();
    if (mkdtemp(work_name.data()) == nullptr)
        fail("cannot make a work folder in " + s.folder);
    work = work_name;

    // The files, and one untimed conversion of each to learn its listing's length.
    const std::vector<fs::path> typical = make_typical_files(work / "typical", s.files, 2000);
    const std::vector<fs::path> single = make_typical_files(work / "single", s.processes, 300);
    const fs::path worst = work / "worst" / "WORST.BIN";
    fs::create_directories(worst.parent_path());
    write_image(worst, worst_case_table());
    const std::vector<fs::path> worst_once{worst};
    for (const std::vector<fs::path>* files : {&typical, &single, &worst_once})
        run(macrolist_of(s, *files, false).programs[0], work / "first.out", true);
    contender typical_macrolist = macrolist_of(s, typical, false);
    contender rerun_macrolist = macrolist_of(s, typical, false);
    rerun_macrolist.outputs.clear();
    contender single_macrolist = macrolist_of(s, single, true);
    contender worst_macrolist = macrolist_of(s, std::vector<fs::path>(s.worst_repeats, worst), false);
    const fs::path reference = work / "worst" / "reference.kbl";
    fs::copy_file(listing_of(worst), reference);

    contender typical_floor = floor_of(s, typical, false);
    contender rerun_floor = floor_of(s, typical, false);
    rerun_floor.outputs.clear();
    contender single_floor = floor_of(s, single, true);
    contender worst_floor = floor_of(s, std::vector<fs::path>(s.worst_repeats, worst), false);
    contender typical_cp{"cp", {{"cp"}}, {}, false, {}};
    for (const fs::path& file : typical) {
        typical_cp.programs[0].push_back(file.string());
        typical_cp.outputs.push_back(work / "copies" / file.filename());
    }
    typical_cp.programs[0].push_back((work / "copies").string());
    fs::create_directories(work / "copies");
    contender worst_cat{"cat", {{"cat"}}, {}, false, {}};
    worst_cat.programs[0].insert(worst_cat.programs[0].end(), s.worst_repeats, reference.string());

    measure({&typical_macrolist, &typical_floor, &typical_cp}, s.rounds);
    // The last run left every listing in place, of the length both write.
    measure({&rerun_macrolist, &rerun_floor}, s.rounds);
    measure({&worst_macrolist, &worst_floor, &worst_cat}, s.rounds);
    measure({&single_macrolist, &single_floor}, s.rounds);

    // Memory: the file with the longest listing alone, against all the files; what
    // may differ is the argument list itself.
    const fs::path largest = *std::max_element(typical.begin(), typical.end(), [](const fs::path& a, const fs::path& b) {
        return fs::file_size(listing_of(a)) < fs::file_size(listing_of(b));
    });
    const long one_file_kib = peak_memory_of(s, {s.macrolist, largest.string()});
    const long all_files_kib = peak_memory_of(s, typical_macrolist.programs[0]);
    const long worst_kib = peak_memory_of(s, worst_macrolist.programs[0]);
    const long floor_kib = peak_memory_of(s, worst_floor.programs[0]);
    std::size_t argument_bytes = 0;
    for (const std::string& argument : typical_macrolist.programs[0])
        argument_bytes += argument.size() + 1 + sizeof(char*);

    std::printf("macrolist benchmark in %s (%s): medians of %d rounds of one run\n",
                s.folder.c_str(), file_system_of(work).c_str(), s.rounds);
    char what[64];
    std::snprintf(what, sizeof what, "%d typical files, one process:", s.files);
    print_ratio(what, typical_macrolist, typical_floor, 1.2);
    print_ratio("", typical_macrolist, typical_cp, 0);
    std::snprintf(what, sizeof what, "the same again, listings there:");
    print_ratio(what, rerun_macrolist, rerun_floor, 1.25);
    std::snprintf(what, sizeof what, "worst case %.1f MB x %d:",
                  static_cast<double>(fs::file_size(reference)) / 1e6, s.worst_repeats);
    print_ratio(what, worst_macrolist, worst_floor, 1.3);
    print_ratio("", worst_macrolist, worst_cat, 0);
    std::snprintf(what, sizeof what, "a process per file, %d files:", s.processes);
    print_ratio(what, single_macrolist, single_floor, 1.15);
    std::printf("  peak memory: the largest typical file alone %ld KiB, all %d files %ld KiB"
                " (their argument list: %zu KiB);\n"
                "               the worst case %ld KiB, the floor on it %ld KiB\n",
                one_file_kib, s.files, all_files_kib, argument_bytes / 1024, worst_kib, floor_kib);

    if (s.keep)
        std::printf("  files kept in %s\n", work.c_str());
    else
        fs::remove_all(work);
    return 0;
}
