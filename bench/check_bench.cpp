// Measures macrolist-check on a run that macrolist made: a folder of typical key
// macro files with their listings, against sha256sum reading the same files and
// listings, the floor of a check that must read them all whole, and its JSON
// report against its CSV one; then a folder of 20,000 files, for a row each and
// the peak memory. The commands take turns,
// round after round, as in macrolist_bench.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_runs.h"

using namespace bench;

namespace {

struct settings {
    int files = 2000;        // typical files, checked as one folder
    int large = 20000;       // files of the folder whose rows and memory are measured
    int rounds = 15;
    std::string folder;      // where the work folder is made
    bool keep = false;
};

settings parse(int argc, char* argv[])
{
    settings s;
    const char* tmpdir = std::getenv("TMPDIR");
    s.folder = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    take_options(argc, argv,
                 {{"files", &s.files}, {"large", &s.large}, {"rounds", &s.rounds}, {"dir", nullptr, &s.folder},
                  {"tmpfs", nullptr, &s.folder, "/dev/shm"}, {"keep", nullptr, nullptr, nullptr, &s.keep}},
                 "macrolist_check_bench [--dir FOLDER | --tmpfs] [--files N] [--large N] [--rounds N] [--keep]");
    return s;
}

// A folder of typical files, converted by macrolist.
std::vector<fs::path> converted_folder(const fs::path& folder, int count, unsigned seed)
{
    const std::vector<fs::path> files = make_typical_files(folder, count, seed);
    command convert{MACROLIST_PATH};
    for (const fs::path& file : files)
        convert.push_back(file.string());
    run(convert, work / "convert.out", true);
    return files;
}

}  // namespace

int main(int argc, char* argv[])
{
    const settings s = parse(argc, argv);
    std::string work_name = (fs::path(s.folder) / "macrolist-check-bench-XXXXXX").string();
    if (mkdtemp(work_name.data()) == nullptr)
        fail("cannot make a work folder in " + s.folder);
    work = work_name;

    const fs::path typical_folder = work / "typical";
    const std::vector<fs::path> typical = converted_folder(typical_folder, s.files, 2000);
    contender check{"macrolist-check", {{CHECK_PATH, typical_folder.string()}}, {}, false, {}};
    contender json{"json", {{CHECK_PATH, "--format=json", typical_folder.string()}}, {}, false, {}};
    contender sums{"sha256sum", {{"sha256sum"}}, {}, false, {}};
    for (const fs::path& file : typical)
        sums.programs[0].insert(sums.programs[0].end(), {file.string(), listing_of(file).string()});
    measure({&check, &json, &sums}, s.rounds);

    const fs::path large_folder = work / "large";
    converted_folder(large_folder, s.large, 20000);
    const long large_kib = peak_memory_of(PEAK_MEMORY_PATH, {CHECK_PATH, large_folder.string()});
    const fs::path report = work / "large.csv";
    run({CHECK_PATH, large_folder.string()}, report, false);
    std::ifstream report_file(report, std::ios::binary);
    const std::string rows{std::istreambuf_iterator<char>(report_file), std::istreambuf_iterator<char>()};
    std::size_t lines = 0;
    for (std::size_t at = rows.find("\r\n"); at != std::string::npos; at = rows.find("\r\n", at + 2))
        ++lines;

    std::printf("macrolist-check benchmark in %s (%s): medians of %d rounds of one run\n", s.folder.c_str(),
                file_system_of(work).c_str(), s.rounds);
    char what[64];
    std::snprintf(what, sizeof what, "%d typical files, converted:", s.files);
    print_ratio(what, check, sums, 1.5);
    print_ratio("  the same as JSON:", json, check, 1.3);
    std::printf("  %d files as one folder: %zu rows (%s), peak memory %ld KiB (target below 40 MB: %s)\n", s.large,
                lines - 1, lines - 1 == static_cast<std::size_t>(s.large) ? "one each" : "NOT one each", large_kib,
                large_kib < 40 * 1024 ? "met" : "MISSED");

    if (s.keep)
        std::printf("  files kept in %s\n", work.c_str());
    else
        fs::remove_all(work);
    return 0;
}
