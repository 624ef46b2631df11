// Makes each system call that a run of the built executable makes after start-up
// fail in turn, under strace's fault injection, once alone and from there on, with
// several errors, and checks every run against the promises a user relies on: the
// exit status is 0; the message lines come in argument order and name the file
// concerned; every other file is converted byte for byte; no input changes; a
// listing that was not rewritten keeps what it held.

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/end_to_end.h"
#include "support/system.h"

namespace fs = std::filesystem;

namespace {

// Listings there before the run: one longer than the new listing, which is emptied
// first, and one shorter, which the new listing is written over.
const std::string OLD_LISTING = "an older listing\r\n", SHORT_OLD_LISTING = "old\r\n";

// One argument of the run: how the directory holds it and what becomes of it.
struct argument {
    std::string name;
    enum { converted, missing, too_short, its_own_input, hard_link, symbolic_link, directory } kind;
    fixture_table table;   // the table of a file that holds one
    std::string listing;      // its expected listing, or the listing's name for the refused ones
    std::string old_listing;  // the listing there before the run, or "" for none
};

std::vector<argument> run_arguments()
{
    const fixture_table cd = table_with(F1, text("cd ..") + keystroke(ENTER));
    return {
        {"A.BIN", argument::converted, dir_table(), DIR_LISTING, ""},
        {"MISSING.BIN", argument::missing, {}, "", ""},
        {"SHORT.BIN", argument::too_short, {}, "", OLD_LISTING},
        {"B.BIN", argument::converted, table_with(F2, {}), "f2 Macro \r\n", OLD_LISTING},
        {"SELF.kbl", argument::its_own_input, dir_table(), "SELF.kbl", ""},
        {"LINKED.BIN", argument::hard_link, dir_table(), "LINKED.kbl", ""},
        {"DIR.BIN", argument::directory, {}, "", ""},
        {"SYMBOLIC.BIN", argument::symbolic_link, dir_table(), "SYMBOLIC.kbl", ""},
        {"D.BIN", argument::converted, dir_table(), DIR_LISTING, SHORT_OLD_LISTING},
        {"C.BIN", argument::converted, cd, "f1 Macro \"cd ..\" enter\r\n", ""},
    };
}

std::string listing_name_of(const argument& a)
{
    return a.name.substr(0, a.name.find('.')) + ".kbl";
}

void make_directory(const fs::path& dir, const std::vector<argument>& arguments)
{
    fs::remove_all(dir);
    fs::create_directory(dir);
    for (const argument& a : arguments) {
        const fs::path path = dir / a.name, listing = dir / listing_name_of(a);
        switch (a.kind) {
        case argument::converted:
            write_file(path, file_image(a.table));
            if (!a.old_listing.empty())
                write_file(listing, a.old_listing);
            break;
        case argument::missing:
            break;
        case argument::too_short:
            write_file(path, "not a table");
            write_file(listing, a.old_listing);
            break;
        case argument::its_own_input:
            write_file(path, file_image(a.table));
            break;
        case argument::hard_link:
            write_file(path, file_image(a.table));
            fs::create_hard_link(path, listing);
            break;
        case argument::symbolic_link:
            write_file(path, file_image(a.table));
            fs::create_symlink(a.name, listing);
            break;
        case argument::directory:
            fs::create_directory(path);
            break;
        }
    }
}

// What every file of the directory holds, by name; a symbolic link as "-> target".
std::map<std::string, std::string> directory_contents(const fs::path& dir)
{
    std::map<std::string, std::string> contents;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink())
            contents[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            contents[name] = "(directory)";
        else
            contents[name] = read_file(entry.path());
    }
    return contents;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line + "\n");
    return lines;
}

std::string message(const std::string& what, const std::string& name)
{
    return what + " \"" + name + "\"\n";
}

// The message the argument gets when nothing fails, or "".
std::string usual_message(const argument& a)
{
    switch (a.kind) {
    case argument::converted:
        return "";
    case argument::missing:
    case argument::directory:
        return message("Unable to open", a.name);
    case argument::too_short:
        return message("Invalid macro file", a.name);
    default:
        return message("Unable to create", a.listing);
    }
}

// Each message a failing call may give the argument instead.
std::set<std::string> failure_messages(const argument& a)
{
    std::set<std::string> messages = {message("Unable to open", a.name)};
    if (a.kind == argument::converted) {
        messages.insert(message("Unable to create", listing_name_of(a)));
        messages.insert(message("Unable to write", listing_name_of(a)));
    }
    return messages;
}

struct injection {
    std::string call;  // the system call's name
    int occurrence;    // its number among the calls of that name, from 1
    std::string error;
    bool from_there_on;

    std::string strace_option() const
    {
        return "inject=" + call + ":error=" + error + ":when=" + std::to_string(occurrence) +
               (from_there_on ? "+" : "");
    }
    std::string description() const
    {
        return call + " #" + std::to_string(occurrence) + " failing with " + error +
               (from_there_on ? " from there on" : " once");
    }
};

// The memory calls that a sanitizer's runtime makes on its own; the program
// makes none after start-up.
const std::set<std::string> RUNTIME_CALLS = {"brk", "madvise", "mmap", "mprotect", "mremap", "munmap"};

// A call of a run: its name, its number among the calls of that name, the argument
// under way, what it does for it, and whether it is a failure strace injected.
struct traced_call {
    std::string name;
    int occurrence;
    std::size_t argument;
    enum { message, listing_write, listing_close, other } role;
    bool injected;
};

// The first number after the call's opening parenthesis: its descriptor.
int descriptor_of(const std::string& line)
{
    return std::atoi(line.c_str() + line.find('(') + 1);
}

// The calls of a run after start-up, as its trace shows them: start-up ends where
// the first argument is opened. A message goes to standard output or error; the
// listing's descriptor is what the open of its name gave. A trace of some calls
// only holds their numbers among those of their name all the same.
std::vector<traced_call> calls_after_start_up(const std::string& trace, const std::vector<argument>& arguments)
{
    std::vector<traced_call> calls;
    std::map<std::string, int> seen;
    std::size_t under_way = arguments.size();
    int listing_fd = -1;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        const std::size_t paren = line.find('(');
        if (paren == std::string::npos || line.compare(0, 3, "---") == 0 || line.compare(0, 3, "+++") == 0)
            continue;
        const std::string call = line.substr(0, paren);
        const int occurrence = ++seen[call];
        if (call.rfind("open", 0) == 0) {
            for (std::size_t n = 0; n < arguments.size(); ++n) {
                if (line.find("\"" + arguments[n].name + "\"") != std::string::npos)
                    under_way = n;
            }
            const std::size_t result = line.rfind(" = ");
            if (under_way < arguments.size() &&
                line.find("\"" + listing_name_of(arguments[under_way]) + "\"") != std::string::npos &&
                result != std::string::npos && line.compare(result, 4, " = -") != 0)
                listing_fd = std::atoi(line.c_str() + result + 3);
        }
        if (under_way == arguments.size() || call == "exit_group" || RUNTIME_CALLS.count(call) != 0)
            continue;
        auto role = traced_call::other;
        if (call == "writev" || call == "write")
            role = descriptor_of(line) <= 2 ? traced_call::message : traced_call::listing_write;
        else if (call == "close" && descriptor_of(line) == listing_fd)
            role = traced_call::listing_close;
        calls.push_back({call, occurrence, under_way, role, line.find("(INJECTED)") != std::string::npos});
    }
    return calls;
}

// What the injected fault did to the run, as the run's own trace tells it: which
// calls strace made fail, and what each of them was for.
struct fault_effect {
    std::set<std::size_t> unwritten;   // arguments whose listing's write or close failed
    bool message_failed = false;       // a message was refused
    std::size_t messages_lost_from;    // every message of an argument from here on is lost
};

fault_effect effect_of(const injection& fault, const std::vector<traced_call>& calls, std::size_t arguments)
{
    fault_effect effect;
    effect.messages_lost_from = arguments;
    for (const traced_call& c : calls) {
        if (!c.injected)
            continue;
        // An interruption is made again, but that of a close, which is reported.
        if (fault.error == "EINTR" && fault.call != "close")
            continue;
        if (c.role == traced_call::listing_write || c.role == traced_call::listing_close)
            effect.unwritten.insert(c.argument);
        if (c.role == traced_call::message)
            effect.message_failed = true;
        // Standard error takes a line standard output refuses, unless it fails too.
        if (fault.from_there_on && (c.role == traced_call::message || c.role == traced_call::listing_write))
            effect.messages_lost_from = std::min(effect.messages_lost_from, c.argument);
    }
    return effect;
}

// The arguments of the run and the files of its directory that must not change.
struct scenario {
    std::vector<argument> arguments = run_arguments();
    std::vector<std::string> names;
    std::map<std::string, std::string> untouched;
};

bool is_listing_of_converted(const scenario& run, const std::string& name)
{
    for (const argument& a : run.arguments)
        if (a.kind == argument::converted && listing_name_of(a) == name)
            return true;
    return false;
}

scenario make_scenario(const fs::path& dir)
{
    scenario run;
    for (const argument& a : run.arguments)
        run.names.push_back(a.name);
    // Every file there before the run but the listings of the converted files.
    make_directory(dir, run.arguments);
    for (const auto& [name, bytes] : directory_contents(dir))
        if (!is_listing_of_converted(run, name))
            run.untouched[name] = bytes;
    return run;
}

// Runs macrolist on the arguments in the directory dir, made afresh, under strace
// with the options, its trace written to the file trace.
program_run run_under_strace(const fs::path& dir, const scenario& run,
                             const std::vector<std::string>& strace_options,
                             const std::string& trace = "/dev/null")
{
    run_options options;
    options.wrapper = {"strace", "-qq", "-o", trace};
    for (const std::string& option : strace_options)
        options.wrapper.insert(options.wrapper.end(), {"-e", option});
    // LeakSanitizer cannot run under a tracer.
    options.environment = {"ASAN_OPTIONS=detect_leaks=0"};
    make_directory(dir, run.arguments);
    return run_macrolist(dir, run.names, options);
}

// The promises the run in dir broke, in words; calls are those its trace shows.
std::vector<std::string> broken_promises(const fs::path& dir, const scenario& run, const program_run& result,
                                         const injection& fault, const std::vector<traced_call>& calls)
{
    const std::vector<argument>& arguments = run.arguments;
    const fault_effect effect = effect_of(fault, calls, arguments.size());
    std::vector<std::string> broken;
    if (result.exit_status != 0)
        broken.push_back("exit status " + std::to_string(result.exit_status));
    // An interrupted call is made again, so the run is as if nothing had failed;
    // but an interrupted close, after which it is not known whether what was
    // written reached the file.
    const bool retried = fault.error == "EINTR" && fault.call != "close";
    if (!result.err.empty() && !effect.message_failed)
        broken.push_back("standard error though standard output took every line: " + result.err);

    // Each stream's lines in argument order, each argument's line at most once.
    std::map<std::size_t, std::string> said;
    for (const std::string* stream : {&result.out, &result.err}) {
        std::size_t next = 0;
        for (const std::string& line : lines_of(*stream)) {
            std::size_t n = next;
            while (n < arguments.size() && line != usual_message(arguments[n]) &&
                   failure_messages(arguments[n]).count(line) == 0)
                ++n;
            if (n == arguments.size() || said.count(n) != 0) {
                broken.push_back("a line out of place: " + line);
                continue;
            }
            said[n] = line;
            next = n + 1;
        }
    }

    const std::map<std::string, std::string> after = directory_contents(dir);
    for (std::size_t n = 0; n < arguments.size(); ++n) {
        const argument& a = arguments[n];
        const bool lost = n >= effect.messages_lost_from;  // no stream takes its line
        const std::string line = said.count(n) != 0 ? said[n] : "";
        if (line.empty() && !usual_message(a).empty() && !lost)
            broken.push_back(a.name + " failed without a word");
        if (retried && line != usual_message(a))
            broken.push_back("the interruption was taken for a failure: " + line);
        if (a.kind != argument::converted)
            continue;
        const std::string listing = listing_name_of(a);
        const auto found = after.find(listing);
        const std::string before = a.old_listing.empty() ? "(none)" : a.old_listing;
        const std::string now = found == after.end() ? "(none)" : found->second;
        // A listing whose write or close failed is reported, whatever it holds.
        if (effect.unwritten.count(n) != 0 && !lost && line.rfind("Unable to write", 0) != 0)
            broken.push_back(listing + "'s write or close failed, but it says: " + line);
        if (line.empty() && lost && a.listing.rfind(now, 0) != 0)
            broken.push_back(listing + " holds what was never written: " + now);
        if (line.empty() && !lost && now != a.listing)
            broken.push_back(listing + " is not its listing: " + now);
        if (line.rfind("Unable to write", 0) == 0 && a.listing.rfind(now, 0) != 0)
            broken.push_back(listing + " holds what was never written: " + now);
        if ((line.rfind("Unable to open", 0) == 0 || line.rfind("Unable to create", 0) == 0) &&
            now != before)
            broken.push_back(listing + " changed though it was not written: " + now);
    }
    for (const auto& [name, bytes] : run.untouched) {
        const auto found = after.find(name);
        if (found == after.end() || found->second != bytes)
            broken.push_back(name + " changed");
    }
    for (const auto& entry : after) {
        if (run.untouched.count(entry.first) == 0 && !is_listing_of_converted(run, entry.first))
            broken.push_back("a file that should not be there: " + entry.first);
    }
    return broken;
}

}  // namespace

TEST(FaultInjection, NoFailingSystemCallBreaksAPromise)
{
    if (!PROGRAM_EMULATOR.empty())
        GTEST_SKIP() << "strace of the program would trace its emulator, " << PROGRAM_EMULATOR
                     << ", and the emulator's own calls";
    ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "needs strace (Debian's package strace)";

    // The calls of the run, from a run without a fault that keeps every promise.
    const fs::path dir = make_temp_dir(), trace = dir / "trace";
    const fs::path clean_dir = dir / "clean";
    const scenario run = make_scenario(clean_dir);
    const program_run clean = run_under_strace(clean_dir, run, {"trace=all"}, trace.string());
    const std::vector<traced_call> calls = calls_after_start_up(read_file(trace), run.arguments);
    ASSERT_EQ(broken_promises(clean_dir, run, clean, {"none", 0, "", false}, calls), std::vector<std::string>{});
    std::string expected_out;
    for (const argument& a : run.arguments)
        expected_out += usual_message(a);
    ASSERT_EQ(clean.out, expected_out);
    ASSERT_GT(calls.size(), 40u) << "the trace holds too few calls to be the run's";
    const auto has_role = [&](auto role) {
        return std::any_of(calls.begin(), calls.end(), [&](const traced_call& c) { return c.role == role; });
    };
    ASSERT_TRUE(has_role(traced_call::message) && has_role(traced_call::listing_write) &&
                has_role(traced_call::listing_close))
        << "the trace shows no message, listing write or listing close";

    // EINTR is retried, so from there on it would never end: it is injected once.
    const char* const errors[] = {"EIO", "ENOSPC", "EACCES", "EPERM", "ENOENT",
                                  "EBADF", "ENOMEM", "EROFS", "EINTR"};
    std::vector<injection> faults;
    for (const traced_call& call : calls)
        for (const char* error : errors)
            for (const bool from_there_on : {false, true})
                if (!from_there_on || std::string(error) != "EINTR")
                    faults.push_back({call.name, call.occurrence, error, from_there_on});

    // The runs are independent: each worker takes the next fault, in a directory of its own.
    std::vector<std::vector<std::string>> reports(faults.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < std::max(2u, std::thread::hardware_concurrency()); ++w) {
        workers.emplace_back([&, w] {
            const fs::path own = dir / ("worker-" + std::to_string(w));
            const fs::path own_trace = dir / ("trace-" + std::to_string(w));
            for (std::size_t f; (f = next++) < faults.size();) {
                // The opens tell which argument a failing call was made for.
                const program_run result = run_under_strace(
                    own, run, {"trace=openat," + faults[f].call, faults[f].strace_option()}, own_trace.string());
                const std::vector<traced_call> traced = calls_after_start_up(read_file(own_trace), run.arguments);
                for (const std::string& promise : broken_promises(own, run, result, faults[f], traced))
                    reports[f].push_back(faults[f].description() + ": " + promise);
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    fs::remove_all(dir);

    std::string all;
    std::size_t broken = 0;
    for (const std::vector<std::string>& report : reports) {
        for (const std::string& line : report)
            all += line + "\n";
        broken += report.size();
    }
    std::cout << "[ injected ] " << faults.size() << " failures into " << calls.size()
              << " system calls; promises broken: " << broken << "\n";
    EXPECT_EQ(broken, 0u) << all;
}

namespace {

// A tree for macrolist-check: a file with its listing, one with none, one whose
// listing differs, a damaged table and a short file, in two folders.
void make_check_tree(const fs::path& dir)
{
    fs::remove_all(dir);
    fs::create_directories(dir / "tree" / "SUB");
    write_file(dir / "tree" / "A.BIN", file_image(dir_table()));
    write_file(dir / "tree" / "A.kbl", DIR_LISTING);
    write_file(dir / "tree" / "B.BIN", file_image(table_with(F2, {})));
    write_file(dir / "tree" / "SUB" / "C.BIN", file_image(dir_table()));
    write_file(dir / "tree" / "SUB" / "C.kbl", OLD_LISTING);
    fixture_table damaged = dir_table();
    damaged.heads[F2] = 2000;
    write_file(dir / "tree" / "SUB" / "D.BIN", file_image(damaged));
    write_file(dir / "tree" / "SUB" / "E.TXT", "not a table");
}

program_run check_under_strace(const fs::path& dir, const std::vector<std::string>& strace_options,
                               const std::string& trace = "/dev/null")
{
    run_options options;
    options.program = "macrolist-check";
    options.wrapper = {"strace", "-qq", "-o", trace};
    for (const std::string& option : strace_options)
        options.wrapper.insert(options.wrapper.end(), {"-e", option});
    options.environment = {"ASAN_OPTIONS=detect_leaks=0"};
    make_check_tree(dir);
    return run_macrolist(dir, {"tree"}, options);
}

// The report's rows, each a line without its line end, and with the listing's
// time as TIME: each run makes its tree afresh.
std::vector<std::string> report_lines(const std::string& report)
{
    static const std::regex time("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z");
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; start < report.size(); start = end + 2) {
        end = report.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(report.substr(start) + " (with no line end)");
            break;
        }
        lines.push_back(std::regex_replace(report.substr(start, end - start), time, "TIME"));
    }
    return lines;
}

// The promises of a check whose call failed: it ends with 0, 1 or 2, by no
// signal; it says why in one line, with 2, or not at all; its report otherwise
// holds a row for every file, in order, each the row of the run that nothing
// failed, or one that says the file or its listing could not be read, and never
// a listing that is not there; and the tree is as it was.
std::vector<std::string> broken_check_promises(const fs::path& dir, const program_run& result,
                                               const program_run& clean, const std::string& fault, bool retried)
{
    std::vector<std::string> broken;
    const int status = result.exit_status;
    if (status < 0 || status > 2)
        broken.push_back("exit status " + std::to_string(status));
    const bool one_line = result.err.rfind("macrolist-check: ", 0) == 0 &&
                          std::count(result.err.begin(), result.err.end(), '\n') == 1 && result.err.back() == '\n';
    // Standard error can refuse its line too, when every write fails from there on.
    const bool error_refused = fault.find("write") != std::string::npos && fault.find("from there on") != std::string::npos;
    if (status == 2 ? !one_line && !(error_refused && result.err.empty()) : !result.err.empty())
        broken.push_back("exit status " + std::to_string(status) + " with \"" + result.err + "\" on standard error");
    if (retried && (status != clean.exit_status || report_lines(result.raw_out) != report_lines(clean.raw_out)))
        broken.push_back("the interruption was taken for a failure: " + result.raw_out);
    if (status != 2) {
        // Each row is the clean run's row of its file, or says that the file or its
        // listing could not be read; a folder that could not be read stands for the
        // files below it that have no row.
        const std::vector<std::string> rows = report_lines(result.raw_out), usual = report_lines(clean.raw_out);
        if (rows.empty() || rows[0] != usual[0])
            broken.push_back("a report without its header: " + result.raw_out);
        const auto path_of_row = [](const std::string& row) { return row.substr(0, row.find(',')); };
        std::size_t next = 1;
        std::vector<std::string> unread_folders;
        bool all_listed = true;
        for (std::size_t n = 1; n < rows.size(); ++n) {
            const std::string path = path_of_row(rows[n]);
            const bool failed_read = rows[n].rfind(path + ",unreadable,", 0) == 0 ||
                                     rows[n].rfind(path + ",listing-missing,", 0) == 0;
            all_listed = all_listed && rows[n].rfind(path + ",listing,", 0) == 0;
            if ((path == "tree" || path == "tree/SUB") && failed_read) {
                unread_folders.push_back(path + "/");
                continue;
            }
            while (next < usual.size() && path_of_row(usual[next]) != path) {
                const std::string missing = path_of_row(usual[next++]);
                if (std::none_of(unread_folders.begin(), unread_folders.end(),
                                 [&](const std::string& folder) { return missing.rfind(folder, 0) == 0; }))
                    broken.push_back("no row for " + missing);
            }
            if (next == usual.size()) {
                broken.push_back("a row out of place: " + rows[n]);
                continue;
            }
            if (rows[n] != usual[next] && !failed_read)
                broken.push_back("row " + std::to_string(n) + " is " + rows[n] + ", not " + usual[next]);
            ++next;
        }
        if ((status == 0) != all_listed)
            broken.push_back("exit status " + std::to_string(status) + " for that report");
    }
    const fs::path model = dir.parent_path() / "model";
    make_check_tree(model);
    if (directory_contents(dir / "tree") != directory_contents(model / "tree") ||
        directory_contents(dir / "tree" / "SUB") != directory_contents(model / "tree" / "SUB"))
        broken.push_back("the tree changed");
    for (std::string& line : broken)
        line = fault + ": " + line;
    return broken;
}

}  // namespace

TEST(FaultInjection, NoFailingSystemCallMakesTheCheckLieOrChangeAFile)
{
    if (!PROGRAM_EMULATOR.empty())
        GTEST_SKIP() << "strace of the program would trace its emulator, " << PROGRAM_EMULATOR;
    ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "needs strace (Debian's package strace)";
    const fs::path dir = make_temp_dir(), trace = dir / "trace";
    const program_run clean = check_under_strace(dir / "clean", {"trace=all"}, trace.string());
    ASSERT_EQ(clean.exit_status, 1);
    ASSERT_EQ(report_lines(clean.raw_out).size(), 6u) << clean.raw_out;

    // The calls after start-up, which ends where the tree is first looked up.
    std::vector<std::pair<std::string, int>> calls;
    std::map<std::string, int> seen;
    bool started = false;
    std::istringstream in(read_file(trace));
    for (std::string line; std::getline(in, line);) {
        const std::size_t paren = line.find('(');
        if (paren == std::string::npos || line.compare(0, 3, "---") == 0 || line.compare(0, 3, "+++") == 0)
            continue;
        const std::string call = line.substr(0, paren);
        const int occurrence = ++seen[call];
        started = started || (line.find("\"tree\"") != std::string::npos && call != "execve");
        if (started && call != "exit_group" && RUNTIME_CALLS.count(call) == 0)
            calls.push_back({call, occurrence});
    }
    ASSERT_GT(calls.size(), 30u) << "the trace holds too few calls to be the check's";

    const char* const errors[] = {"EIO", "ENOSPC", "EACCES", "ENOENT", "EBADF", "ENOMEM", "EINTR"};
    std::vector<injection> faults;
    for (const auto& [call, occurrence] : calls)
        for (const char* error : errors)
            for (const bool from_there_on : {false, true})
                if (!from_there_on || std::string(error) != "EINTR")
                    faults.push_back({call, occurrence, error, from_there_on});
    std::vector<std::vector<std::string>> reports(faults.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < std::max(2u, std::thread::hardware_concurrency()); ++w) {
        workers.emplace_back([&, w] {
            const fs::path own = dir / ("worker-" + std::to_string(w)) / "run";
            fs::create_directories(own);
            for (std::size_t f; (f = next++) < faults.size();) {
                // strace injects faults only into the calls it traces.
                const program_run result =
                    check_under_strace(own, {"trace=" + faults[f].call, faults[f].strace_option()});
                const bool retried = faults[f].error == "EINTR" && faults[f].call != "close";
                reports[f] = broken_check_promises(own, result, clean, faults[f].description(), retried);
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    fs::remove_all(dir);

    std::string all;
    std::size_t broken = 0;
    for (const std::vector<std::string>& report : reports) {
        for (const std::string& line : report)
            all += line + "\n";
        broken += report.size();
    }
    std::cout << "[ injected ] " << faults.size() << " failures into " << calls.size()
              << " system calls of the check; promises broken: " << broken << "\n";
    EXPECT_EQ(broken, 0u) << all;
}
