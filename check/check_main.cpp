// macrolist-check: checks key macro files, and the folders of them, against the
// listings macrolist wrote for them, and reports each file as a CSV row on
// standard output, or as a JSON object that also holds all the file's table
// does, changing nothing. Exit status 0 when every file that is, or may be, a key
// macro file has its listing and no two files name one listing, 1 when not, 2
// when the check could not be made.

#include <getopt.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "check/check.h"
#include "check/name_list.h"
#include "check/report.h"
#include "check/shared_listings.h"
#include "platform/folder_entries.h"
#include "platform/message.h"
#include "platform/process.h"
#include "platform/read_only_file.h"
#include "text/bounded_text.h"

namespace {

constexpr int ALL_LISTED = 0, NOT_ALL_LISTED = 1, CANNOT_CHECK = 2;

constexpr std::string_view HELP = R"(Usage: macrolist-check [OPTION]... [FILE|FOLDER]...
Check key macro files against the listings macrolist wrote beside them, and
report on standard output, as CSV, one row for each file: whether its listing is
there and is its conversion, byte for byte, why not, the SHA-256 of the file and
of its listing, and how many nodes of its table hold what no macro reaches.
Nothing is written, locked or changed.

A FOLDER stands for every file below it, at any depth, in natural order (DISK2
before DISK10), but for folders and .kbl files; a link to a folder is reported,
not followed.

      --files0-from=F   check the files and folders named in file F, each name
                        ended by a zero byte, as find -print0 writes them;
                        with F as -, read the names from standard input
      --format=FORMAT   write the report as csv (the default), or as json:
                        JSON Lines, one object for each file, which for a
                        table, one that converts or a damaged one, holds its
                        macros, the remnants of deleted ones and its bytes
                        after the table, exactly
      --help            show this help and exit
      --version         show the version and exit

Results: listing, listing-differs, listing-missing, damaged (4608 bytes, its table
refused), not-key-macro-file, unreadable.

Exit status: 0 when every file that is or may be a key macro file has its
listing and no two files name one listing; 1 otherwise. Below a FOLDER, files
that are not key macro files, pipes, devices, sockets and links to nothing or to
folders are reported and leave the status at 0; a file named as an argument or
in F counts whatever it is. 2 when the check cannot be made, or finds no file.
)";

constexpr std::string_view VERSION = "macrolist-check " MACROLIST_VERSION "\n";

// The one line on standard error that says why the check cannot be made, or
// what went wrong with one file, from its pieces.
void complain(std::initializer_list<std::string_view> pieces)
{
    static char line[2 * 4096 + 512];
    bounded_text text = text_in(line);
    put(text, "macrolist-check: ");
    for (const std::string_view piece : pieces)
        put(text, piece);
    put(text, TEXT_LINE_END);
    int error = 0;
    write_to_stream(message_stream::error, line, text_of(text).size(), error);
}

// What the command line asks for.
struct command_line {
    bool help = false, version = false;
    const char* names_from = nullptr;  // --files0-from's file, the last one given
    report_format format = report_format::csv;
};

// The long options, by name; getopt_long gives each option's place in the
// table, plus FIRST_OPTION.
constexpr int FIRST_OPTION = 256;
enum option_place { HELP_OPTION, VERSION_OPTION, FILES0_FROM_OPTION, FORMAT_OPTION };
const option LONG_OPTIONS[] = {
    {"help", no_argument, nullptr, FIRST_OPTION + HELP_OPTION},
    {"version", no_argument, nullptr, FIRST_OPTION + VERSION_OPTION},
    {"files0-from", required_argument, nullptr, FIRST_OPTION + FILES0_FROM_OPTION},
    {"format", required_argument, nullptr, FIRST_OPTION + FORMAT_OPTION},
    {nullptr, 0, nullptr, 0},
};

// What an option needs when it is given without it.
constexpr const char* WHAT_IT_NEEDS[] = {"", "", "the name of a file", "a format: csv or json"};

// Says what is wrong with the argument that getopt_long refused: an option this
// command does not have, or the start of more than one, or one given without
// what it needs or with what it does not take.
void complain_of_option(const char* argument, int refused)
{
    if (refused >= FIRST_OPTION) {
        const int place = refused - FIRST_OPTION;
        const char* const name = LONG_OPTIONS[place].name;
        if (LONG_OPTIONS[place].has_arg == no_argument)
            complain({"option '--", name, "' takes no argument; see macrolist-check --help"});
        else
            complain({"option '--", name, "' needs ", WHAT_IT_NEEDS[place]});
        return;
    }
    const std::string_view typed = argument;
    if (refused != 0 || !typed.starts_with("--")) {
        const char option_text[] = {'-', static_cast<char>(refused), '\0'};
        complain({"unrecognized option '", refused != 0 ? option_text : argument, "'; see macrolist-check --help"});
        return;
    }
    // The option's name as typed, after its dashes and before an =.
    const std::string_view name(typed.data() + 2, std::min(typed.find('='), typed.size()) - 2);
    int starts = 0;
    for (const option* o = LONG_OPTIONS; o->name != nullptr; ++o)
        starts += std::string_view(o->name).starts_with(name) ? 1 : 0;
    complain({starts > 1 ? "ambiguous option '" : "unrecognized option '", argument, "'; see macrolist-check --help"});
}

// The arguments, kept as UTF-8 text (on Windows made from the wide command line),
// and as getopt_long takes them, which it may put in another order.
name_list arguments;
char** taken = nullptr;
bool out_of_memory = false;

void keep_argument(const char* argument)
{
    out_of_memory = out_of_memory || !add_name(arguments, {}, argument);
}

// Takes the options; the operands stay in argv, from optind on. False, once the
// line that says why is written, when the command line is not one to run.
bool take_options(int argc, char* argv[], command_line& command)
{
    opterr = 0;  // its messages are this command's own, the same on every system
    for (int found; (found = getopt_long(argc, argv, "", LONG_OPTIONS, nullptr)) != -1;) {
        switch (found - FIRST_OPTION) {
        case HELP_OPTION: command.help = true; break;
        case VERSION_OPTION: command.version = true; break;
        case FILES0_FROM_OPTION: command.names_from = optarg; break;
        case FORMAT_OPTION:
            if (std::strcmp(optarg, "csv") == 0) {
                command.format = report_format::csv;
            } else if (std::strcmp(optarg, "json") == 0) {
                command.format = report_format::json;
            } else {
                complain({"invalid format '", optarg, "' for '--format': csv or json"});
                return false;
            }
            break;
        default:
            complain_of_option(argv[optind - 1], optopt);
            return false;
        }
    }
    return true;
}

// The files to check, in order, and for each whether it was named (as an
// operand or in --files0-from) rather than found below a folder: named[n] for
// the name at place n. Sorting a folder's names moves them among its own, all
// found below it, so the places keep their marks.
name_list files;
bool* named = nullptr;
std::size_t named_room = 0;

// The files that are folders which could not be read, or names that could not be
// looked up, each with the system's error: their rows say so.
struct failed_name {
    std::size_t file;  // where its name starts in files' bytes, which sorting keeps
    int error;
};
failed_name* failures = nullptr;
std::size_t failure_count = 0, failure_room = 0;

// Adds a file to check, joined to folder when it is not empty.
bool add_file(std::string_view folder, std::string_view name, bool by_name)
{
    if (!make_room(named, named_room, files.count, 1) || !add_name(files, folder, name))
        return false;
    named[files.count - 1] = by_name;
    return true;
}

// Adds the name as a file whose row gives the error.
void add_failed(std::string_view name, int error, bool by_name)
{
    if (!make_room(failures, failure_room, failure_count, 1) || !add_file({}, name, by_name)) {
        out_of_memory = true;
        return;
    }
    failures[failure_count++] = {files.starts[files.count - 1], error};
}

// Whether the name, the last part of a path, is a listing's: it ends in .kbl, in
// any case, as a listing's name does on a system that ignores case.
bool names_a_listing(std::string_view name)
{
    if (name.size() < 4)
        return false;
    const std::string_view end(name.data() + name.size() - 4, 4);
    return end[0] == '.' && (end[1] | 0x20) == 'k' && (end[2] | 0x20) == 'b' && (end[3] | 0x20) == 'l';
}

// Adds every file below the folder, in natural order: folders are walked, one at
// a time, and what is no folder is a file to check, but for listings; a folder
// that cannot be read is one too, and says why.
void add_folder(const char* root)
{
    const std::size_t first = files.count;
    name_list pending, current;
    out_of_memory = out_of_memory || !add_name(pending, {}, root);
    while (!out_of_memory && pending.count > 0) {
        current.length = current.count = 0;
        if (!add_name(current, {}, name_at(pending, pending.count - 1))) {
            out_of_memory = true;
            break;
        }
        drop_last_name(pending);
        const char* const folder = name_at(current, 0);
        int error = 0;
        if (!open_folder(folder, error)) {
            add_failed(folder, error, false);
            continue;
        }
        const char* name = nullptr;
        entry_kind kind{};
        while (!out_of_memory && next_folder_entry(name, kind, error)) {
            if (kind == entry_kind::folder)
                out_of_memory = !add_name(pending, folder, name);
            else if (!names_a_listing(name))
                out_of_memory = !add_file(folder, name, false);
        }
        close_folder();
        if (error != 0 && !out_of_memory)
            add_failed(folder, error, false);
    }
    free_names(pending);
    free_names(current);
    sort_names(files, first, files.count);
}

// A file or folder to check, as an operand or a name of --files0-from gives it.
// A link to a folder is not followed, as below a folder, so that a folder's rows
// are those of its names given one by one; with a slash after it, it is the
// folder it reaches.
void add_operand(const char* name, argument_kind kind)
{
    file_facts facts{};
    int error = 0;
    if (kind == argument_kind::unlisted_pattern)
        out_of_memory = true;
    else if (!look_up_file(name, facts, error))
        add_failed(name, error, true);
    else if (facts.kind == file_kind::folder && !names_a_link(name))
        add_folder(name);
    else
        out_of_memory = out_of_memory || !add_file({}, name, true);
}

// The error of the file at place n, or 0. The failures are in the order their
// names were added, and so of where the names start.
int failure_of(std::size_t n)
{
    const std::size_t start = files.starts[n];
    std::size_t low = 0, high = failure_count;
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (failures[middle].file < start)
            low = middle + 1;
        else
            high = middle;
    }
    return low < failure_count && failures[low].file == start ? failures[low].error : 0;
}

// Reads the names of the stream, each ended by a zero byte, the last one
// perhaps not, and counts them in names: false when it cannot be read, with the
// system's error. A name of no bytes is no file: it is said so by its place in
// the list, as GNU tools do, and empty_names counts it.
bool add_names_from(const char* stream_name, int& error, std::int64_t& names, int& empty_names)
{
    read_only_file stream;
    if (!open_name_stream(stream, stream_name, error))
        return false;
    static unsigned char block[65536];
    bool read = true;
    std::size_t got = 0;
    // The name under way, which may come in several reads.
    char* pending = nullptr;
    std::size_t pending_length = 0, pending_room = 0;
    const auto keep = [&](const unsigned char* bytes, std::size_t size) {
        if (pending_room - pending_length < size + 1) {
            const std::size_t room = 2 * pending_room + size + 4096;
            void* const grown = std::realloc(pending, room);
            if (grown == nullptr)
                return false;
            pending = static_cast<char*>(grown);
            pending_room = room;
        }
        // An empty piece may hold no bytes at all, which memcpy may not be given.
        if (size > 0)
            std::memcpy(pending + pending_length, bytes, size);
        pending_length += size;
        return true;
    };
    const auto take_name = [&] {
        ++names;
        if (pending_length > 0) {
            pending[pending_length] = '\0';
            add_operand(pending, argument_kind::file_name);
            pending_length = 0;
            return;
        }
        char digits[NUMBER_TEXT_BYTES];
        complain({stream_name, ":", number_text(names, digits), ": invalid zero-length file name"});
        ++empty_names;
    };
    while (!out_of_memory && (read = read_more(stream, block, sizeof block, got, error)) && got > 0) {
        const unsigned char* at = block;
        const unsigned char* const end = block + got;
        while (!out_of_memory && at < end) {
            const auto* const zero = static_cast<const unsigned char*>(std::memchr(at, 0, static_cast<std::size_t>(end - at)));
            const unsigned char* const part_end = zero != nullptr ? zero : end;
            if (!keep(at, static_cast<std::size_t>(part_end - at))) {
                out_of_memory = true;
                break;
            }
            at = part_end;
            if (zero != nullptr) {
                take_name();
                ++at;
            }
        }
    }
    if (read && !out_of_memory && pending_length > 0)
        take_name();
    std::free(pending);
    close_read_only(stream);
    return read;
}

// Whether the row of the file at place n bears on the exit status: any row of a
// file named, and below a folder any row of a file that is or may be a key macro
// file: one that converts, a damaged table, and a file or folder that cannot be
// read, which may hold one. Other files of a disk, and what holds no file at
// all, are reported and leave the status be.
bool bears_on_status(std::size_t n, const file_check& check)
{
    if (named[n])
        return true;
    if (check.result == check_result::not_key_macro_file)
        return false;
    return check.result != check_result::unreadable || !check.holds_no_file;
}

}  // namespace

int main(int argc, char* argv[])
{
    start_reading_command();
    for_each_argument(argc, argv, keep_argument);
    taken = static_cast<char**>(std::malloc((arguments.count + 2) * sizeof(char*)));
    if (out_of_memory || taken == nullptr) {
        complain({"out of memory for the arguments"});
        return CANNOT_CHECK;
    }
    static char program_name[] = "macrolist-check";
    const int count = static_cast<int>(arguments.count) + 1;
    taken[0] = program_name;
    for (std::size_t n = 0; n < arguments.count; ++n)
        taken[n + 1] = arguments.bytes + arguments.starts[n];
    taken[count] = nullptr;
    command_line command;
    if (!take_options(count, taken, command))
        return CANNOT_CHECK;
    if (command.help || command.version) {
        int error = 0;
        return write_text(message_stream::output, command.help ? HELP : VERSION, error) ? 0 : CANNOT_CHECK;
    }
    if (!takes_messages_on(message_stream::output)) {
        complain({"standard output is closed: there is nowhere to write the report"});
        return CANNOT_CHECK;
    }
    if (command.names_from != nullptr && optind < count) {
        complain({"file operands cannot be combined with --files0-from: '", taken[optind], "'"});
        return CANNOT_CHECK;
    }
    if (command.names_from == nullptr && optind == count) {
        complain({"no file or folder to check; see macrolist-check --help"});
        return CANNOT_CHECK;
    }

    for (int n = optind; n < count; ++n)
        for_each_match(taken[n], add_operand);
    int error = 0, empty_names = 0;
    std::int64_t names = 0;
    if (command.names_from != nullptr && !add_names_from(command.names_from, error, names, empty_names)) {
        char why[ERROR_TEXT_BYTES];
        system_error_text(error, why);
        complain({"cannot read the names in '", command.names_from, "': ", why});
        return CANNOT_CHECK;
    }
    if (!out_of_memory && files.count == 0) {
        if (command.names_from != nullptr && names == 0)
            complain({"no file to check: '", command.names_from, "' names none"});
        else if (empty_names == 0)
            complain({"no file to check: the folders given hold none"});
        return CANNOT_CHECK;
    }
    shared_listings shared;
    if (out_of_memory || !find_shared_listings(files, shared)) {
        complain({"out of memory for the names of the files"});
        return CANNOT_CHECK;
    }

    const bool json = command.format == report_format::json;
    bool all_listed = true, written = json || write_report_header();
    static file_check check;
    for (std::size_t n = 0; written && n < files.count; ++n) {
        const char* const name = name_at(files, n);
        if (const int failure = failure_of(n); failure != 0)
            check_failed(failure, check);
        else
            check_file(name, check);
        const std::size_t others = shared.others[n];
        const char* const shared_with = others > 0 ? name_at(files, shared.first_other[n]) : nullptr;
        bool same_file = true;
        int reread_error = 0;
        written = json ? write_json_row(name, check, shared_with, others, same_file, reread_error)
                       : write_report_row(name, check, shared_with, others);
        const bool passed = check.result == check_result::listing && others == 0 && same_file;
        all_listed = all_listed && (passed || !bears_on_status(n, check));
        if (!same_file && reread_error != 0) {
            char why[ERROR_TEXT_BYTES];
            system_error_text(reread_error, why);
            complain({name, ": cannot read its bytes after the table again, so its trailing bytes may not be whole: ",
                      why});
        } else if (!same_file) {
            complain({name, ": changed while it was checked, so its trailing bytes may not match its SHA-256"});
        }
    }
    free_shared_listings(shared);
    if (!finish_report(error)) {
        char why[ERROR_TEXT_BYTES];
        system_error_text(error, why);
        complain({"cannot write the report: ", why});
        return CANNOT_CHECK;
    }
    if (empty_names > 0)
        return CANNOT_CHECK;
    return all_listed ? ALL_LISTED : NOT_ALL_LISTED;
}
