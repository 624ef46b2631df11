// Measures macrolist against the file system's own cost.
//
// Typical work: converting many typical key macro files in one process, against cp
// copying the same files in one process. Worst case: converting the file with the
// longest listing several times in one process, against cat writing as many bytes.
// The commands of each pair run in turn, round after round, each after a sync so
// that none pays for the writes of the one before, and their medians are compared.
// Peak memory is compared for one file and for all of them.

#include <fcntl.h>
#include <sys/resource.h>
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

namespace fs = std::filesystem;

namespace {

struct settings {
    int files = 2000;        // typical key macro files
    int rounds = 11;         // timed runs of every command
    int worst_repeats = 20;  // conversions of the worst case in one process
    std::string macrolist = MACROLIST_PATH;
    bool keep = false;       // leave the work directory in place
};

// A command under measurement, and how long each of its runs took.
struct contender {
    std::vector<std::string> command;
    bool converter;  // a macrolist run, which must succeed without a message
    std::string out; // the file its standard output goes to, its own
    std::vector<double> seconds;
};

fs::path work;  // where the files and the commands' output go

[[noreturn]] void fail(const std::string& why)
{
    std::fprintf(stderr, "macrolist_bench: %s\n", why.c_str());
    std::exit(1);
}

// Runs the command with standard output to the file out in the work directory,
// checks it succeeded (silently, for macrolist), and returns its elapsed seconds
// and peak memory in KiB.
std::pair<double, long> run(const std::vector<std::string>& command, bool converter,
                            const std::string& out_name)
{
    const fs::path out = work / out_name;
    std::vector<std::string> words(command);
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, 1) < 0)
            _exit(126);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        fail("cannot run " + command[0]);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(command[0] + " failed");
    if (converter && fs::file_size(out) != 0)
        fail("macrolist reported a problem; see " + out.string() + " (--keep keeps it)");
    return {elapsed.count(), usage.ru_maxrss};
}

void time_run(contender& c)
{
    sync();
    c.seconds.push_back(run(c.command, c.converter, c.out).first);
}

void write_image(const fs::path& path, const fixture_table& table)
{
    if (!write_table_file(path.string(), table))
        fail("cannot write " + path.string());
}

// The typical files' paths, made in dir.
std::vector<std::string> make_typical_files(const fs::path& dir, int count)
{
    fs::create_directories(dir);
    std::mt19937 random(2000);
    std::vector<std::string> paths;
    for (int n = 0; n < count; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "K%05d.BIN", n);
        write_image(dir / name, random_table(random, TYPICAL_TABLE));
        paths.push_back((dir / name).string());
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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::vector<std::string> with_arguments(std::vector<std::string> command, const std::vector<std::string>& arguments)
{
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

settings parse(int argc, char* argv[])
{
    settings s;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool has_value = i + 1 < argc;
        if (option == "--files" && has_value)
            s.files = std::atoi(argv[++i]);
        else if (option == "--rounds" && has_value)
            s.rounds = std::atoi(argv[++i]);
        else if (option == "--worst-repeats" && has_value)
            s.worst_repeats = std::atoi(argv[++i]);
        else if (option == "--macrolist" && has_value)
            s.macrolist = argv[++i];
        else if (option == "--keep")
            s.keep = true;
        else
            fail("usage: macrolist_bench [--files N] [--rounds N] [--worst-repeats N] "
                 "[--macrolist PATH] [--keep]");
    }
    if (s.files < 1 || s.rounds < 1 || s.worst_repeats < 1)
        fail("--files, --rounds and --worst-repeats take a number above 0");
    return s;
}

}  // namespace

int main(int argc, char* argv[])
{
    const settings s = parse(argc, argv);
    std::string work_name = (fs::temp_directory_path() / "macrolist-bench-XXXXXX").string();
    if (mkdtemp(work_name.data()) == nullptr)
        fail("cannot make a work directory");
    work = work_name;

    const std::vector<std::string> typical = make_typical_files(work / "typical", s.files);
    fs::create_directories(work / "copies");
    const fs::path worst = work / "worst" / "WORST.BIN", reference = work / "worst" / "reference.kbl";
    fs::create_directories(worst.parent_path());
    write_image(worst, worst_case_table());
    run({s.macrolist, worst.string()}, true, "messages");
    fs::copy_file(fs::path(worst).replace_extension(".kbl"), reference);

    contender convert_typical{with_arguments({s.macrolist}, typical), true, "messages", {}};
    contender copy_typical{with_arguments({"cp"}, typical), false, "cp.out", {}};
    copy_typical.command.push_back((work / "copies").string());
    contender convert_worst{{s.macrolist}, true, "messages", {}};
    contender cat_worst{{"cat"}, false, "cat.out", {}};
    for (int n = 0; n < s.worst_repeats; ++n) {
        convert_worst.command.push_back(worst.string());
        cat_worst.command.push_back(reference.string());
    }

    // One untimed run first, so that every timed one finds the same files in place.
    run(convert_typical.command, true, convert_typical.out);
    run(copy_typical.command, false, copy_typical.out);
    for (int round = 0; round < s.rounds; ++round) {
        for (auto [first, second] : {std::pair{&convert_typical, &copy_typical}, std::pair{&convert_worst, &cat_worst}}) {
            if (round % 2 == 1)
                std::swap(first, second);
            time_run(*first);
            time_run(*second);
        }
    }

    // Memory: the file with the longest listing alone, against all the files; what
    // may differ is the argument list itself.
    const auto listing_size = [](const std::string& path) { return fs::file_size(fs::path(path).replace_extension(".kbl")); };
    const std::string largest = *std::max_element(typical.begin(), typical.end(), [&](const std::string& a, const std::string& b) {
        return listing_size(a) < listing_size(b);
    });
    const long one_file_kib = run({s.macrolist, largest}, true, "messages").second;
    const long all_files_kib = run(convert_typical.command, true, "messages").second;
    std::size_t argument_bytes = 0;
    for (const std::string& argument : convert_typical.command)
        argument_bytes += argument.size() + 1 + sizeof(char*);

    std::printf("macrolist benchmark: medians of %d rounds\n", s.rounds);
    std::printf("  %d typical files:       macrolist %8.4f s   cp  %8.4f s   ratio %.2f (target 1.2 at most)\n",
                s.files, median(convert_typical.seconds), median(copy_typical.seconds),
                median(convert_typical.seconds) / median(copy_typical.seconds));
    std::printf("  worst case %.1f MB x %d: macrolist %8.4f s   cat %8.4f s   ratio %.2f (target 2 at most)\n",
                static_cast<double>(fs::file_size(reference)) / 1e6, s.worst_repeats,
                median(convert_worst.seconds), median(cat_worst.seconds),
                median(convert_worst.seconds) / median(cat_worst.seconds));
    std::printf("  peak memory:           the largest file alone %ld KiB, all %d files %ld KiB"
                " (their argument list: %zu KiB)\n",
                one_file_kib, s.files, all_files_kib, argument_bytes / 1024);

    if (s.keep)
        std::printf("  files kept in %s\n", work.c_str());
    else
        fs::remove_all(work);
    return 0;
}
