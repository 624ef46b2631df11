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

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "bench_runs.h"
#include "support/random_table.h"

using namespace bench;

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

settings parse(int argc, char* argv[])
{
    settings s;
    const char* tmpdir = std::getenv("TMPDIR");
    s.folder = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    take_options(argc, argv,
                 {{"files", &s.files}, {"processes", &s.processes}, {"worst-repeats", &s.worst_repeats},
                  {"rounds", &s.rounds}, {"dir", nullptr, &s.folder}, {"tmpfs", nullptr, &s.folder, "/dev/shm"},
                  {"macrolist", nullptr, &s.macrolist}, {"keep", nullptr, nullptr, nullptr, &s.keep}},
                 "macrolist_bench [--dir FOLDER | --tmpfs] [--files N] [--processes N] [--worst-repeats N] "
                 "[--rounds N] [--macrolist PATH] [--keep]");
    return s;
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
    const long one_file_kib = peak_memory_of(s.peak_memory, {s.macrolist, largest.string()});
    const long all_files_kib = peak_memory_of(s.peak_memory, typical_macrolist.programs[0]);
    const long worst_kib = peak_memory_of(s.peak_memory, worst_macrolist.programs[0]);
    const long floor_kib = peak_memory_of(s.peak_memory, worst_floor.programs[0]);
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
    print_ratio(what, rerun_macrolist, rerun_floor, 1.2);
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
