// macrolist-check: checks key macro files, and the folders of them, against the
// listings macrolist wrote for them, and reports each file as a CSV row on
// standard output, or as a JSON object that also holds all the file's table does,
// changing nothing. Exit status 0 when every file has its listing and no two
// files name one listing, 1 when not, 2 when the check could not be made.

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
                        table that converts holds its macros, the remnants of
                        deleted ones and its bytes after the table, exactly
      --help            show this help and exit
      --version         show the version and exit

Results: listing, listing-differs, listing-missing, damaged (4608 bytes, its table
refused), not-key-macro-file, unreadable.

Exit status: 0 when every file has its listing and no two files name one listing,
1 otherwise (or when a file changed, or could not be read again, while it was
checked), 2 when the check cannot be made.
)";

constexpr std::string_view VERSION = "macrolist-check " MACROLIST_VERSION "\n";

// The options and what the command line asks for; the arguments it keeps are
// copied, as the system's own may not last.
struct command_line {
    bool help = false, version = false;
    bool options_ended = false;
    bool awaiting_names_from = false;   // --files0-from given without =, its file next
    bool awaiting_format = false;       // --format given without =, its format next
    bool ambiguous = false;
    name_list names_from;               // --files0-from's file, the last one given
    name_list wrong;                    // the first argument that is no option this command has
    name_list wrong_format;             // the first format given that is none of the report's
    report_format format = report_format::csv;
} command;

// The operands as typed, then the files to check, in order.
name_list operands, files;
bool out_of_memory = false;

// Keeps the text as the only name of the list.
void keep_only(name_list& list, std::string_view text)
{
    list.length = list.count = 0;
    out_of_memory = out_of_memory || !add_name(list, {}, text);
}

// The files that are folders which could not be read, or names that could not be
// looked up, each with the system's error: their rows say so.
struct failed_name {
    std::size_t file;  // where its name starts in files' bytes, which sorting keeps
    int error;
};
failed_name* failures = nullptr;
std::size_t failure_count = 0, failure_room = 0;

// Adds the name as a file whose row gives the error.
void add_failed(std::string_view folder, std::string_view name, int error)
{
    if (failure_count == failure_room) {
        const std::size_t room = 2 * failure_room + 16;
        void* const grown = std::realloc(failures, room * sizeof(failed_name));
        if (grown == nullptr) {
            out_of_memory = true;
            return;
        }
        failures = static_cast<failed_name*>(grown);
        failure_room = room;
    }
    if (!add_name(files, folder, name)) {
        out_of_memory = true;
        return;
    }
    failures[failure_count++] = {files.starts[files.count - 1], error};
}

// The one line on standard error that says why the check cannot be made, from
// its pieces.
void complain(std::initializer_list<std::string_view> pieces)
{
    char line[2 * 4096 + 512] = "macrolist-check: ";
    std::size_t length = std::strlen(line);
    for (const std::string_view piece : pieces) {
        const std::size_t size = piece.size() < sizeof line - length ? piece.size() : sizeof line - length;
        std::memcpy(line + length, piece.data(), size);
        length += size;
    }
    int error = 0;
    if (write_to_stream(message_stream::error, line, length, error))
        write_to_stream(message_stream::error, TEXT_LINE_END.data(), TEXT_LINE_END.size(), error);
}

constexpr std::string_view LONG_OPTIONS[] = {"help", "version", "files0-from", "format"};

// A long option by its name or the start of only one name, as GNU tools take them.
std::string_view long_option(std::string_view typed)
{
    std::string_view found;
    for (const std::string_view option : LONG_OPTIONS) {
        if (option == typed)
            return option;
        if (option.substr(0, typed.size()) == typed) {
            if (!found.empty())
                command.ambiguous = true;
            found = option;
        }
    }
    return command.ambiguous ? std::string_view() : found;
}

// The report's form, by its name.
void take_format(std::string_view typed)
{
    if (typed == "csv")
        command.format = report_format::csv;
    else if (typed == "json")
        command.format = report_format::json;
    else if (command.wrong_format.count == 0)
        keep_only(command.wrong_format, typed);
}

void take_argument(const char* argument)
{
    const std::string_view typed = argument;
    if (command.awaiting_names_from) {
        keep_only(command.names_from, typed);
        command.awaiting_names_from = false;
        return;
    }
    if (command.awaiting_format) {
        take_format(typed);
        command.awaiting_format = false;
        return;
    }
    if (command.options_ended || typed == "-" || typed.substr(0, 1) != "-") {
        if (!add_name(operands, {}, typed))
            out_of_memory = true;
        return;
    }
    if (typed == "--") {
        command.options_ended = true;
        return;
    }
    // The text after the "--" up to an =, and what follows the =, if any.
    const std::size_t equals = typed.find('=');
    const bool has_value = equals != std::string_view::npos;
    const std::string_view name(typed.data() + 2, (has_value ? equals : typed.size()) - 2);
    const std::string_view value = has_value ? std::string_view(typed.data() + equals + 1, typed.size() - equals - 1)
                                             : std::string_view();
    const std::string_view option = typed.substr(0, 2) == "--" ? long_option(name) : "";
    if (option == "files0-from") {
        if (has_value)
            keep_only(command.names_from, value);
        else
            command.awaiting_names_from = true;
    } else if (option == "format") {
        if (has_value)
            take_format(value);
        else
            command.awaiting_format = true;
    } else if (option == "help" && !has_value) {
        command.help = true;
    } else if (option == "version" && !has_value) {
        command.version = true;
    } else if (command.wrong.count == 0) {
        keep_only(command.wrong, typed);
    }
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
    if (!add_name(pending, {}, root))
        out_of_memory = true;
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
            add_failed({}, folder, error);
            continue;
        }
        const char* name = nullptr;
        entry_kind kind{};
        while (!out_of_memory && next_folder_entry(name, kind, error)) {
            if (kind == entry_kind::folder)
                out_of_memory = !add_name(pending, folder, name);
            else if (!names_a_listing(name))
                out_of_memory = !add_name(files, folder, name);
        }
        close_folder();
        if (error != 0 && !out_of_memory)
            add_failed({}, folder, error);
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
        add_failed({}, name, error);
    else if (facts.kind == file_kind::folder && !names_a_link(name))
        add_folder(name);
    else if (!add_name(files, {}, name))
        out_of_memory = true;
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
// perhaps not: false when it cannot be read, with the system's error.
bool add_names_from(const char* stream_name, int& error)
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
        std::memcpy(pending + pending_length, bytes, size);
        pending_length += size;
        return true;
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
                pending[pending_length] = '\0';
                add_operand(pending, argument_kind::file_name);
                pending_length = 0;
                ++at;
            }
        }
    }
    if (read && !out_of_memory && pending_length > 0) {
        pending[pending_length] = '\0';
        add_operand(pending, argument_kind::file_name);
    }
    std::free(pending);
    close_read_only(stream);
    return read;
}

}  // namespace

int main(int argc, char* argv[])
{
    start_reading_command();
    for_each_argument(argc, argv, take_argument);
    if (out_of_memory) {
        complain({"out of memory for the arguments"});
        return CANNOT_CHECK;
    }
    if (command.ambiguous || command.wrong.count > 0) {
        complain({command.ambiguous ? "ambiguous option '" : "unrecognized option '",
                  command.wrong.count > 0 ? name_at(command.wrong, 0) : "", "'; see macrolist-check --help"});
        return CANNOT_CHECK;
    }
    if (command.awaiting_names_from || command.awaiting_format) {
        complain({command.awaiting_names_from ? "option '--files0-from' needs the name of a file"
                                              : "option '--format' needs a format: csv or json"});
        return CANNOT_CHECK;
    }
    if (command.wrong_format.count > 0) {
        complain({"invalid format '", name_at(command.wrong_format, 0), "' for '--format': csv or json"});
        return CANNOT_CHECK;
    }
    if (command.help || command.version) {
        int error = 0;
        return write_text(message_stream::output, command.help ? HELP : VERSION, error) ? 0 : CANNOT_CHECK;
    }
    if (!takes_messages_on(message_stream::output)) {
        complain({"standard output is closed: there is nowhere to write the report"});
        return CANNOT_CHECK;
    }
    const char* const names_from = command.names_from.count > 0 ? name_at(command.names_from, 0) : nullptr;
    if (names_from != nullptr && operands.count > 0) {
        complain({"file operands cannot be combined with --files0-from: '", name_at(operands, 0), "'"});
        return CANNOT_CHECK;
    }
    if (names_from == nullptr && operands.count == 0) {
        complain({"no file or folder to check; see macrolist-check --help"});
        return CANNOT_CHECK;
    }

    for (std::size_t n = 0; n < operands.count; ++n)
        for_each_match(name_at(operands, n), add_operand);
    int error = 0;
    if (names_from != nullptr && !add_names_from(names_from, error)) {
        char why[ERROR_TEXT_BYTES];
        system_error_text(error, why);
        complain({"cannot read the names in '", names_from, "': ", why});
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
        if (const int error = failure_of(n); error != 0)
            check_failed(error, check);
        else
            check_file(name, check);
        const std::size_t others = shared.others[n];
        const char* const shared_with = others > 0 ? name_at(files, shared.first_other[n]) : nullptr;
        bool same_file = true;
        int reread_error = 0;
        written = json ? write_json_row(name, check, shared_with, others, same_file, reread_error)
                       : write_report_row(name, check, shared_with, others);
        all_listed = all_listed && check.result == check_result::listing && others == 0 && same_file;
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
    return all_listed ? ALL_LISTED : NOT_ALL_LISTED;
}
