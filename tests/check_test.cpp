// Runs the built macrolist-check on trees of files in a temporary directory, after
// macrolist ran on them, as a user would, and checks every field of its report,
// its exit status and that it changed nothing.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "digest/sha256.h"
#include "support/end_to_end.h"
#include "support/json_reader.h"
#include "support/record_rebuild.h"
#include "support/system.h"

namespace fs = std::filesystem;

namespace {

// Builds small trees of key tables, converts them with macrolist, spoils some of the listings or
// files, and then compares what macrolist-check prints with rows worked out from the tree itself.
// Expected rows state the verdict by hand, while sizes, checksums and times are read from disk at
// comparison time, so the tree has to stay as the check saw it until the comparison is done. The
// CSV form is parsed first and then serves as the yardstick for the JSON form. Later tests use
// snapshots and strace to watch the check's own system calls, and the last ones cover its options
// and exit statuses.
const std::string HEADER =
    "path,result,message,detail,listing,keys,bytes,sha256,listing_sha256,converted_at,tool,remnant_nodes\r\n";
// The adjacent literals join at compile time, so the version here is the one the tests were built
// with. The same text must fill the tool column of the report and be the whole answer to
// --version.
const std::string TOOL = "macrolist-check " MACROLIST_VERSION;
// Asked for at run time instead of spelled out, since the wording belongs to the system and can
// differ between platforms.
const std::string NO_SUCH_FILE = words_for_no_such_file();

// The records of an RFC 4180 file, each its fields; a record that does not end
// in CR LF, or a quote out of place, fails the test.
std::vector<std::vector<std::string>> csv_records(const std::string& text)
{
    // One turn of the loop reads one field and the separator after it. For a,"b""c" and CR LF, the
    // first turn takes a and steps over the comma, the second takes b"c and closes the record. An
    // empty field before a comma or CR LF is still pushed, so a record's field count can be
    // compared with the header's.
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> fields;
    std::string field;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '"') {
            // Commas and line breaks are plain text until the closing quote. Two quotes in a row
            // stand for one: the first is looked at, the second skipped by the extra step, and the
            // loop goes on. A quote followed by something else closes the field and leaves the
            // position just after it.
            for (++at;; ++at) {
                if (at >= text.size()) {
                    ADD_FAILURE() << "a quoted field that never ends";
                    return records;
                }
                if (text[at] == '"') {
                    if (at + 1 < text.size() && text[at + 1] == '"') {
                        field += '"';
                        ++at;
                        continue;
                    }
                    ++at;
                    break;
                }
                field += text[at];
            }
        } else {
            // Stops at a lone CR or LF too, so that a record ending in LF alone reaches the CR LF
            // test below and fails there instead of being taken into the field.
            while (at < text.size() && text[at] != ',' && text[at] != '\r' && text[at] != '\n') {
                EXPECT_NE(text[at], '"') << "a quote inside a field that is not quoted";
                field += text[at++];
            }
        }
        fields.push_back(field);
        field.clear();
        if (at < text.size() && text[at] == ',') {
            ++at;
            continue;
        }
        // Also catches text after a closing quote, as in "a"b, and a last record cut off before
        // its line end: comparing at the very end of the text is allowed and simply finds no
        // match.
        if (text.compare(at, 2, "\r\n") != 0) {
            ADD_FAILURE() << "a record that does not end in CR LF at byte " << at;
            return records;
        }
        at += 2;
        records.push_back(fields);
        fields.clear();
    }
    return records;
}

// Runs the state through start, add and finish in that order and returns the digest as hex text.
// The return value is built from the char array as a C string, so it ends at the array's zero
// byte.
std::string sha256_of(const std::string& bytes)
{
    sha256_state state;
    sha256_start(state);
    sha256_add(state, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    unsigned char digest[SHA256_BYTES];
    char hex[SHA256_HEX_BYTES];
    sha256_finish(state, digest);
    sha256_hex(digest, hex);
    return hex;
}

// When the file's bytes last changed, as the report gives it.
std::string modified_at(const fs::path& path)
{
    // Rounded down, not to the nearest second: 10:00:00.9 gives 10:00:00. The file clock may count
    // from another epoch than the system clock, so the time is converted before it is split into
    // date and time.
    const auto when = std::chrono::floor<std::chrono::seconds>(
        std::chrono::file_clock::to_sys(fs::last_write_time(path)));
    const auto day = std::chrono::floor<std::chrono::days>(when);
    const std::chrono::year_month_day date{day};
    // The day was rounded down as well, so the remainder lies between 0 and 86399 seconds even for
    // a time before 1970, and the hours, minutes and seconds come out without a sign.
    const std::chrono::hh_mm_ss<std::chrono::seconds> time{when - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

// The name's listing, as macrolist names it.
std::string listing_of(const std::string& name)
{
    // Searching for the last slash or dot together keeps a dot in a folder's name from being taken
    // for an extension. DISK.1/KEYS stops at the slash and becomes DISK.1/KEYS.kbl, while
    // DISK.1/KEYS.BIN stops at its last dot and gives the same name.
    const std::size_t stop = name.find_last_of("/.");
    return (stop != std::string::npos && name[stop] == '.' ? name.substr(0, stop) : name) + ".kbl";
}

// What a row must say of a file: the fields the test gives, and those it takes
// from the tree (the listing, the sizes, the checksums and the time).
struct expected_row {
    std::string path, result, message, detail;
    int keys = -1;             // for a table that converts
    bool posix_only = false;   // a link or a pipe, which Windows' tests cannot make
    int remnant_nodes = 0;     // for a table that converts or is damaged
};

// True for the results that mean the table itself converts, whatever became of its listing. These
// rows carry the listing's name, the key count and the remnant count, and their JSON objects carry
// three more members.
bool has_listing_fields(const std::string& result)
{
    return result == "listing" || result == "listing-differs" || result == "listing-missing";
}

class Check : public EndToEnd {
protected:
    // The options come by value, so naming the other program here does not touch the caller's
    // copy, which can be used for another run.
    program_run check(const std::vector<std::string>& arguments, run_options options = {})
    {
        options.program = "macrolist-check";
        return run_macrolist(dir, arguments, options);
    }

    // The fields a row must hold, all of them, from what the tree holds now.
    std::vector<std::string> fields_of(const expected_row& row)
    {
        const fs::path file = dir / path_of(row.path);
        const bool read = row.result != "unreadable";
        const bool listed = has_listing_fields(row.result);
        const fs::path listing = dir / path_of(listing_of(row.path));
        const bool listing_read = row.result == "listing" || row.result == "listing-differs";
        const bool recorded = listed || row.result == "damaged";
        const std::string bytes = read ? read_file(file) : "";
        return {row.path,
                row.result,
                row.message,
                row.detail,
                listed ? listing_of(row.path) : "",
                listed ? std::to_string(row.keys) : "",
                read ? std::to_string(bytes.size()) : "",
                read ? sha256_of(bytes) : "",
                listing_read ? sha256_of(read_file(listing)) : "",
                listing_read ? modified_at(listing) : "",
                TOOL,
                recorded ? std::to_string(row.remnant_nodes) : ""};
    }

    // Checks the status, the silence on standard error, the header byte for byte and then the rows
    // by position, so the order of the rows is part of what is tested. The ASSERT lines return
    // from this helper only; the calling test goes on after it.
    void expect_report(const program_run& result, std::vector<expected_row> rows, int status)
    {
        // The rows for links, pipes and names that differ in case are dropped where the tree could
        // not hold them, so one list serves both platforms. The parameter is a copy, made to be
        // cut down here.
        std::erase_if(rows, [](const expected_row& row) { return ON_WINDOWS && row.posix_only; });
        EXPECT_EQ(result.exit_status, status);
        EXPECT_EQ(result.err, "");
        ASSERT_EQ(result.raw_out.substr(0, HEADER.size()), HEADER);
        const std::vector<std::vector<std::string>> records = csv_records(result.raw_out.substr(HEADER.size()));
        // Has to stop the helper on a mismatch, since the loop below indexes the records by the
        // number of rows.
        ASSERT_EQ(records.size(), rows.size()) << result.raw_out;
        for (std::size_t n = 0; n < rows.size(); ++n)
            EXPECT_EQ(records[n], fields_of(rows[n])) << "row " << n + 1;
    }
};

// Tables for the tree: each a macro of its own, so that listings tell them apart.
fixture_table table_typing(const std::string& text_typed)
{
    // Nodes are handed out in order, which the damaged tables rely on: for "x", node 0 holds x,
    // node 1 Enter, and nodes 2 to 4 hold cls for F2. Both keys have macros, hence the 2 keys in
    // the expected rows.
    fixture_table table = empty_table();
    define_macro(table, F1, text(text_typed) + keystroke(ENTER));
    define_macro(table, F2, text("cls"));
    return table;
}

// A table typing the text on F1, saved after a+p's macro "secret" was taken off
// its key: the six nodes after F1's and F2's still hold it.
fixture_table table_with_deleted_macro(const std::string& text_typed)
{
    fixture_table table = table_typing(text_typed);
    define_macro(table, 25, text("secret"));
    // Only the head is reset. The nodes keep their contents but no chain reaches them, so the file
    // still converts, with 2 keys, and the check is expected to count 6 remnant nodes, one for
    // each letter of "secret".
    table.heads[25] = NO_MACRO;
    return table;
}

}  // namespace

TEST_F(Check, ReportsEveryKindOfFileInATreeAfterARun)
{
    // A name the CSV must quote, its quotes doubled; Windows takes no quote in a name.
    const std::string QUOTED = ON_WINDOWS ? "tree/a,b.BIN" : "tree/a,\"b\".BIN";
    // A tree as an old PC's disk holds it, converted by macrolist, then changed.
    const auto put_table = [&](const std::string& name, const fixture_table& table, std::size_t extra = 0) {
        std::vector<unsigned char> image = file_image(table);
        image.insert(image.end(), extra, 0x1A);
        write_file(dir / path_of(name), image);
    };
    fs::create_directories(dir / "tree" / "DISK2");
    fs::create_directories(dir / "tree" / "DISK10");
    put_table("tree/DISK10/GOOD.BIN", table_typing("dir"));
    put_table("tree/DISK2/GOOD.BIN", table_typing("cd .."));
    put_table("tree/LONG.BIN", table_typing("long"), 242);
    write_file(dir / "tree" / "README.TXT", "read me now\n");
    fixture_table head = empty_table(), next = table_typing("x"), loop = table_typing("y"), value = table_typing("z");
    head.heads[F2] = 1024;
    next.nodes[1].next = 2000;
    loop.nodes[1].next = 0;
    value.nodes[0].value = 600;
    put_table("tree/HEAD.BIN", head);
    put_table("tree/NEXT.BIN", next);
    put_table("tree/LOOP.BIN", loop);
    put_table("tree/VALUE.BIN", value);
    put_table("tree/BIGLOOP.BIN", loop, 100);
    if (!ON_WINDOWS) {
        // Names that differ in case only, which name one file on Windows.
        put_table("tree/TWIN.BIN", table_typing("first"));
        put_table("tree/TWIN.bin", table_typing("second"));
    }
    put_table("tree/KEYS.BIN", table_typing("keys"));
    put_table("tree/KEYS.DAT", table_typing("keys"));
    write_file(dir / "tree" / "KEYS.TXT", "no table here");
    put_table("tree/GONE.BIN", table_typing("gone"));
    put_table("tree/CHANGED.BIN", table_typing("changed"));
    put_table("tree/CUT.BIN", table_typing("cut"));
    put_table("tree/EMPTIED.BIN", table_typing("emptied"));
    put_table("tree/GROWN.BIN", table_typing("grown"));
    put_table("tree/LINEEND.BIN", table_typing("lf"));
    put_table("tree/NEXTLINE.BIN", table_typing("next"));
    put_table("tree/DELETED.BIN", table_with_deleted_macro("del"));
    put_table(QUOTED, table_typing("quoted"));
    write_file(dir / "tree" / "OLD.kbl", "a listing with no file of its own\r\n");
    std::vector<std::string> inputs;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir / "tree"))
        if (entry.is_regular_file() && entry.path().extension() != ".kbl")
            inputs.push_back(name_of(fs::relative(entry.path(), dir)));
    std::sort(inputs.begin(), inputs.end());  // TWIN.BIN before TWIN.bin: the later listing stands
    run(inputs);
    fs::remove(dir / "tree" / "GONE.kbl");
    std::string changed = read_file(dir / "tree" / "CHANGED.kbl");
    changed[12] = 'X';
    write_file(dir / "tree" / "CHANGED.kbl", changed);
    write_file(dir / "tree" / "CUT.kbl", read_file(dir / "tree" / "CUT.kbl").substr(0, 25));
    write_file(dir / "tree" / "EMPTIED.kbl", "");
    write_file(dir / "tree" / "GROWN.kbl", read_file(dir / "tree" / "GROWN.kbl") + "more\r\n");
    // The line feed that ends f1's line, and the first byte of f2's.
    std::string line_end = read_file(dir / "tree" / "LINEEND.kbl");
    std::string next_line = read_file(dir / "tree" / "NEXTLINE.kbl");
    line_end[20] = 'X';
    next_line[23] = 'F';
    write_file(dir / "tree" / "LINEEND.kbl", line_end);
    write_file(dir / "tree" / "NEXTLINE.kbl", next_line);
    if (!ON_WINDOWS) {
        fs::create_symlink("nowhere", dir / "tree" / "DANGLING.BIN");
        fs::create_directory_symlink("DISK2", dir / "tree" / "LINKED");
        ASSERT_TRUE(make_pipe_file(dir / "tree" / "PIPE.BIN"));
        // A pipe beside the tables of one listing, which it cannot share.
        ASSERT_TRUE(make_pipe_file(dir / "tree" / "KEYS.PIP"));
    }

    std::vector<expected_row> rows = {
        {QUOTED, "listing", "", "", 2},
        {"tree/BIGLOOP.BIN", "not-key-macro-file", "Invalid macro file \"tree/BIGLOOP.BIN\"",
         "key 59's chain comes back to node 0"},
        {"tree/CHANGED.BIN", "listing-differs", "", "first differs at byte 13, in line 1 (key 59)", 2},
        {"tree/CUT.BIN", "listing-differs", "", "cut short: 25 of 38 bytes, ending in line 2 (key 60)", 2},
        {"tree/DANGLING.BIN", "unreadable", "Unable to open \"tree/DANGLING.BIN\"", NO_SUCH_FILE,
         -1, true},
        {"tree/DELETED.BIN", "listing", "", "", 2, false, 6},
        {"tree/DISK2/GOOD.BIN", "listing", "", "", 2},
        {"tree/DISK10/GOOD.BIN", "listing", "", "", 2},
        {"tree/EMPTIED.BIN", "listing-differs", "", "empty, where the conversion has 42 bytes", 2},
        {"tree/GONE.BIN", "listing-missing", "", NO_SUCH_FILE, 2},
        {"tree/GROWN.BIN", "listing-differs", "", "longer than the conversion: 46 bytes, not 40", 2},
        {"tree/HEAD.BIN", "damaged", "Invalid macro file \"tree/HEAD.BIN\"", "key 60's head 1024 is outside the table"},
        {"tree/KEYS.BIN", "listing", "", "\"tree/KEYS.DAT\" names the same listing", 2},
        {"tree/KEYS.DAT", "listing", "", "\"tree/KEYS.BIN\" names the same listing", 2},
        {"tree/KEYS.PIP", "unreadable", "Unable to open \"tree/KEYS.PIP\"", "a pipe, not a file", -1, true},
        {"tree/KEYS.TXT", "not-key-macro-file", "Invalid macro file \"tree/KEYS.TXT\"", "too short: 13 bytes"},
        {"tree/LINEEND.BIN", "listing-differs", "", "first differs at byte 21, in line 1 (key 59)", 2},
        {"tree/LINKED", "unreadable", "Unable to open \"tree/LINKED\"", "a link to a folder, not followed", -1, true},
        {"tree/LONG.BIN", "listing", "", "", 2},
        {"tree/LOOP.BIN", "damaged", "Invalid macro file \"tree/LOOP.BIN\"", "key 59's chain comes back to node 0"},
        {"tree/NEXT.BIN", "damaged", "Invalid macro file \"tree/NEXT.BIN\"", "node 1's next 2000 is outside the table"},
        {"tree/NEXTLINE.BIN", "listing-differs", "", "first differs at byte 24, in line 2 (key 60)", 2},
        {"tree/PIPE.BIN", "unreadable", "Unable to open \"tree/PIPE.BIN\"", "a pipe, not a file", -1, true},
        {"tree/README.TXT", "not-key-macro-file", "Invalid macro file \"tree/README.TXT\"", "too short: 12 bytes"},
        {"tree/TWIN.BIN", "listing-differs", "",
         "first differs at byte 11, in line 1 (key 59); \"tree/TWIN.bin\" names the same listing", 2, true},
        {"tree/TWIN.bin", "listing", "", "\"tree/TWIN.BIN\" names the same listing", 2, true},
        {"tree/VALUE.BIN", "damaged", "Invalid macro file \"tree/VALUE.BIN\"", "node 0 holds keystroke value 600",
         -1, false, 1},
    };
    expect_report(check({"tree"}), rows, 1);

    // The same tree with its faults taken away passes.
    for (const char* name : {"README.TXT", "HEAD.BIN", "NEXT.BIN", "LOOP.BIN", "VALUE.BIN", "BIGLOOP.BIN",
                             "TWIN.BIN", "KEYS.DAT", "KEYS.TXT", "GONE.BIN", "DANGLING.BIN", "LINKED", "PIPE.BIN",
                             "KEYS.PIP"})
        fs::remove(dir / "tree" / name);
    run({"tree/CHANGED.BIN", "tree/CUT.BIN", "tree/EMPTIED.BIN", "tree/GROWN.BIN", "tree/LINEEND.BIN",
         "tree/NEXTLINE.BIN"});
    rows = {
        {QUOTED, "listing", "", "", 2},                {"tree/CHANGED.BIN", "listing", "", "", 2},
        {"tree/CUT.BIN", "listing", "", "", 2},        {"tree/DELETED.BIN", "listing", "", "", 2, false, 6},
        {"tree/DISK2/GOOD.BIN", "listing", "", "", 2},
        {"tree/DISK10/GOOD.BIN", "listing", "", "", 2}, {"tree/EMPTIED.BIN", "listing", "", "", 2},
        {"tree/GROWN.BIN", "listing", "", "", 2},      {"tree/KEYS.BIN", "listing", "", "", 2},
        {"tree/LINEEND.BIN", "listing", "", "", 2},    {"tree/LONG.BIN", "listing", "", "", 2},
        {"tree/NEXTLINE.BIN", "listing", "", "", 2},   {"tree/TWIN.bin", "listing", "", "", 2, true},
    };
    expect_report(check({"tree"}), rows, 0);
}

namespace {

// Columns whose JSON value is a number. The other columns are strings, and an empty CSV field is
// null in either case.
const std::vector<std::string> NUMBER_FIELDS = {"keys", "bytes", "remnant_nodes"};

// What the items type, each char as its byte.
std::string typed_by(const json_value& items)
{
    // Items without a char member, such as the Enter key, add nothing. A char of 233 becomes the
    // single byte E9, so text that is not UTF-8 can be compared with the bytes the table was
    // given.
    std::string typed;
    for (const json_value& item : items.items)
        if (const json_value* c = item.find("char"))
            typed += static_cast<char>(c->number);
    return typed;
}

// What the remnants of a record type, one text for each.
std::vector<std::string> remnant_texts(const json_value& record)
{
    std::vector<std::string> texts;
    for (const json_value& remnant : record["remnants"].items)
        texts.push_back(typed_by(remnant));
    return texts;
}

// The lines of JSON Lines text, each of which must end in a line feed.
std::vector<std::string> json_lines(const std::string& text)
{
    std::vector<std::string> lines;
    // Each turn takes the text up to a line feed and moves one past it. After the last one the
    // position must equal the text's size; a remainder would be a line without its line feed,
    // which is reported and not returned.
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    EXPECT_EQ(at, text.size()) << "the last line does not end in a line feed";
    return lines;
}

}  // namespace

TEST_F(Check, GivesEachFileAsAJsonLineOfTheReportsFieldsThatRebuildsEveryTable)
{
    fs::create_directories(dir / "json");
    const auto put = [&](const std::string& name, std::vector<unsigned char> image, std::size_t extra = 0) {
        for (std::size_t n = 0; n < extra; ++n)
            image.push_back(static_cast<unsigned char>(n * 7));
        write_file(dir / path_of(name), image);
    };
    // Text that a listing cannot give back: quotes, a line feed, a backslash, a
    // byte that is not UTF-8; keys with no name and with "(null)" for a name.
    fixture_table odd = empty_table();
    define_macro(odd, 17, text("say \"hi\"\n\\ caf\xe9") + keystroke(6));
    define_macro(odd, 0, text("x"));
    define_macro(odd, 253, keystroke(254));
    define_macro(odd, 134, {});
    put("json/ODD.BIN", file_image(odd));
    put("json/DELETED.BIN", file_image(table_with_deleted_macro("del")), 3);
    // Bytes after the table past what the check holds while it reads: read again.
    put("json/LONG.BIN", file_image(table_with_deleted_macro("long")), 70000);
    fixture_table head = table_typing("h");
    head.heads[F2] = 1024;
    put("json/HEAD.BIN", file_image(head));
    write_file(dir / "json" / "NOTES.TXT", "notes");
    if (!ON_WINDOWS) {
        put("json/caf\xe9.BIN", file_image(table_typing("cafe")));
        ASSERT_TRUE(make_pipe_file(dir / "json" / "PIPE.BIN"));
    }
    std::vector<std::string> inputs = {"json/ODD.BIN", "json/DELETED.BIN", "json/LONG.BIN"};
    if (!ON_WINDOWS)
        inputs.push_back("json/caf\xe9.BIN");
    run(inputs);

    const program_run csv = check({"json"});
    const program_run json = check({"--format=json", "json"});
    EXPECT_EQ(check({"--format", "json", "json"}).raw_out, json.raw_out);
    EXPECT_EQ(check({"--format=csv", "json"}).raw_out, csv.raw_out);
    EXPECT_EQ(json.exit_status, 1);
    EXPECT_EQ(json.err, "");
    const std::vector<std::vector<std::string>> records = csv_records(csv.raw_out);
    const std::vector<std::string> lines = json_lines(json.raw_out);
    ASSERT_EQ(lines.size() + 1, records.size());
    ASSERT_EQ(lines.size(), ON_WINDOWS ? 5u : 7u);
    const std::vector<std::string>& header = records[0];
    std::map<std::string, json_value> by_path;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::vector<std::string>& row = records[n + 1];
        SCOPED_TRACE(row[0]);
        json_value object;
        std::string error;
        ASSERT_TRUE(read_json(lines[n], object, error)) << error << "\n" << lines[n];
        ASSERT_EQ(object.is, json_value::kind::object);
        const bool recorded = has_listing_fields(row[1]) || row[1] == "damaged";
        ASSERT_EQ(object.members.size(), header.size() + (recorded ? 3 : 0));
        for (std::size_t f = 0; f < header.size(); ++f) {
            const auto& [name, value] = object.members[f];
            EXPECT_EQ(name, header[f]);
            const bool number = std::count(NUMBER_FIELDS.begin(), NUMBER_FIELDS.end(), name) > 0;
            if (row[f].empty())
                EXPECT_EQ(value.is, json_value::kind::null) << name;
            else if (number)
                EXPECT_TRUE(value.is == json_value::kind::number && std::to_string(value.number) == row[f]) << name;
            else
                EXPECT_TRUE(value.is == json_value::kind::string && value.text == row[f]) << name;
        }
        if (recorded) {
            EXPECT_EQ(object.members[header.size()].name, "macros");
            EXPECT_EQ(object.members[header.size() + 1].name, "remnants");
            EXPECT_EQ(object.members[header.size() + 2].name, "trailing");
            // The exact record: the file comes back from it byte for byte.
            std::vector<unsigned char> rebuilt;
            ASSERT_TRUE(rebuild_from_record(object, rebuilt, error)) << error;
            const std::string file = read_file(dir / path_of(object["path"].text));
            EXPECT_EQ(std::string(rebuilt.begin(), rebuilt.end()), file);
        }
        by_path[row[0]] = object;
    }

    const json_value& deleted = by_path["json/DELETED.BIN"];
    EXPECT_EQ(deleted["remnant_nodes"].number, 6);
    ASSERT_EQ(deleted["remnants"].items.size(), 1u);
    EXPECT_EQ(typed_by(deleted["remnants"].items[0]), "secret");
    EXPECT_EQ(deleted["trailing"].text, "AAcO");
    EXPECT_EQ(by_path["json/LONG.BIN"]["bytes"].number, 4608 + 70000);
    const json_value& macros = by_path["json/ODD.BIN"]["macros"];
    ASSERT_EQ(macros.items.size(), 4u);
    EXPECT_EQ(macros.items[0]["code"].number, 0);
    EXPECT_EQ(macros.items[0]["name"].is, json_value::kind::string);
    EXPECT_EQ(macros.items[0]["name"].text, "");
    EXPECT_EQ(macros.items[1]["name"].text, "a+w");
    EXPECT_EQ(typed_by(macros.items[1]["items"]), "say \"hi\"\n\\ caf\xe9");
    EXPECT_EQ(macros.items[1]["items"].items.back()["key_name"].text, "enter");
    EXPECT_EQ(macros.items[2]["name"].text, "f12");
    EXPECT_EQ(macros.items[2]["head"].number, -1);
    EXPECT_EQ(macros.items[2]["items"].items.size(), 0u);
    EXPECT_EQ(macros.items[3]["name"].is, json_value::kind::null);
    EXPECT_EQ(macros.items[3]["items"].items[0]["key"].number, 254);
    EXPECT_EQ(macros.items[3]["items"].items[0]["key_name"].is, json_value::kind::null);
    // The damaged table's own record: f2's "cls", which its bad head reaches no more.
    EXPECT_EQ(by_path["json/HEAD.BIN"]["remnant_nodes"].number, 3);
    EXPECT_EQ(remnant_texts(by_path["json/HEAD.BIN"]), std::vector<std::string>{"cls"});
    EXPECT_EQ(by_path["json/NOTES.TXT"]["remnant_nodes"].is, json_value::kind::null);
}

namespace {

// A smaller tree with a file of each kind, after a run; on POSIX systems a
// dangling link, a link to a folder and a pipe too.
void make_mixed_tree(const fs::path& dir)
{
    // DISK1 and DISK10 share a beginning, and DISK1 has a folder of its own, so the order of the
    // rows has to hold across depths too.
    fs::create_directories(dir / "mixed" / "DISK1" / "DEEP");
    fs::create_directories(dir / "mixed" / "DISK10");
    write_file(dir / "mixed" / "DISK1" / "A.BIN", file_image(table_typing("a")));
    write_file(dir / "mixed" / "DISK1" / "DEEP" / "B.BIN", file_image(table_typing("b")));
    write_file(dir / "mixed" / "DISK10" / "C.BIN", file_image(table_typing("c")));
    write_file(dir / "mixed" / "DISK10" / "NOTES.TXT", "notes");
    // 4608 bytes is the length of a bare table, so this file cannot be told from one by its size.
    std::vector<unsigned char> zeros(4608, 0);
    write_file(dir / "mixed" / "ZEROS.BIN", zeros);
    // Only two of the tables are converted. The one in DISK10 is left without a listing, so a
    // check of this tree has to exit with 1.
    run_macrolist(dir, {"mixed/DISK1/A.BIN", "mixed/DISK1/DEEP/B.BIN"});
    if (!ON_WINDOWS) {
        fs::create_symlink("gone", dir / "mixed" / "DISK10" / "GONE.BIN");
        // The target is relative to the folder that holds the link, so this leads to mixed/DISK1.
        // Were it followed, the files there would show up a second time under DISK10/UP.
        fs::create_directory_symlink("../DISK1", dir / "mixed" / "DISK10" / "UP");
        make_pipe_file(dir / "mixed" / "PIPE");
    }
}

// Every entry below the folder, the folder first: listing them reads the folders.
std::vector<fs::path> entries_below(const fs::path& folder)
{
    std::vector<fs::path> entries = {folder};
    // The iterator does not enter linked folders unless told to, so the link UP is one entry here
    // and DISK1's files are not taken twice.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        entries.push_back(entry.path());
    return entries;
}

// Each entry's times and, for a file, its bytes, which are read without setting
// its time of last access; nothing of this changes an entry.
std::vector<std::string> snapshot(const std::vector<fs::path>& entries)
{
    std::vector<std::string> taken;
    for (const fs::path& entry : entries) {
        // Asks about the entry itself and not about what a link leads to. Links and pipes
        // therefore give their times only, and no open can fail on the dangling link or wait on
        // the pipe.
        const bool is_file = fs::is_regular_file(fs::symlink_status(entry));
        taken.push_back(name_of(entry) + ": " + times_of(entry) + (is_file ? read_file_keeping_times(entry) : ""));
    }
    return taken;
}

}  // namespace

// The report for the folder is the reference. The names in its rows, given back as arguments, on
// standard input and in a file, must produce the same bytes. This includes the link to a folder,
// which is not followed even when it is named outright.
TEST_F(Check, GivesTheSameRowsForAFolderItsFilesAndTheirNamesOnStandardInput)
{
    make_mixed_tree(dir);
    const program_run by_folder = check({"mixed"});
    ASSERT_EQ(by_folder.exit_status, 1);
    const std::vector<std::vector<std::string>> records = csv_records(by_folder.raw_out);
    ASSERT_GT(records.size(), 5u);
    std::vector<std::string> names;
    std::string names0;
    for (std::size_t n = 1; n < records.size(); ++n) {
        names.push_back(records[n][0]);
        // Adding a char puts a real zero byte after the name. Adding the literal "\0" would add
        // nothing, since a C string ends at its first zero.
        names0 += records[n][0] + '\0';
    }
    // Compared as a whole and in order: DISK1 with its subfolder comes before DISK10, and the
    // links and the pipe each have a row of their own.
    const std::vector<std::string> expected_names =
        ON_WINDOWS ? std::vector<std::string>{"mixed/DISK1/A.BIN", "mixed/DISK1/DEEP/B.BIN", "mixed/DISK10/C.BIN",
                                              "mixed/DISK10/NOTES.TXT", "mixed/ZEROS.BIN"}
                   : std::vector<std::string>{"mixed/DISK1/A.BIN", "mixed/DISK1/DEEP/B.BIN", "mixed/DISK10/C.BIN",
                                              "mixed/DISK10/GONE.BIN", "mixed/DISK10/NOTES.TXT", "mixed/DISK10/UP",
                                              "mixed/PIPE", "mixed/ZEROS.BIN"};
    EXPECT_EQ(names, expected_names) << "not every file below the folder, in natural order";

    const program_run by_names = check(names);
    EXPECT_EQ(by_names.exit_status, 1);
    EXPECT_EQ(by_names.raw_out, by_folder.raw_out);

    write_file(dir / "names0", names0);
    run_options from_input;
    from_input.input = dir / "names0";
    const program_run by_input = check({"--files0-from=-"}, from_input);
    EXPECT_EQ(by_input.exit_status, 1);
    EXPECT_EQ(by_input.raw_out, by_folder.raw_out);
    // The last name may go without its zero, as a hand-made list leaves it.
    write_file(dir / "names0", names0.substr(0, names0.size() - 1));
    const program_run by_file = check({"--files0-from", "names0"});
    EXPECT_EQ(by_file.raw_out, by_folder.raw_out);
    // A folder among the names stands for its files, as an argument does.
    write_file(dir / "names0", std::string("mixed") + '\0');
    EXPECT_EQ(check({"--files0-from=names0"}, from_input).raw_out, by_folder.raw_out);
}

// The order of steps matters. Listing a folder can itself set its time of last access, so the
// entries are gathered before the first snapshot and listed again only after the second.
TEST_F(Check, ChangesNothingItReads)
{
    make_mixed_tree(dir);
    const std::vector<fs::path> entries = entries_below(dir / "mixed");
    const std::vector<std::string> before = snapshot(entries);
    // One file is reached twice, through its folder and by its own name, so a second reading is
    // covered as well.
    const program_run result = check({"mixed", "mixed/DISK1/A.BIN"});
    EXPECT_EQ(result.exit_status, 1);
    const std::vector<std::string> after = snapshot(entries);
    for (std::size_t n = 0; n < entries.size(); ++n)
        EXPECT_EQ(after[n], before[n]) << "changed";
    EXPECT_EQ(entries_below(dir / "mixed"), entries) << "a file came or went";
}

TEST_F(Check, ChecksMoreFilesThanItMayHoldOpenAtOnce)
{
    // Every check lets its files go: the file, its listing, a listing that is the
    // file itself, a long file read again for its JSON line, and the tables of one
    // listing read for whether they convert. With room for 16 open files, 16 of
    // each kind get the lines they get with no limit.
    if (ON_WINDOWS)
        GTEST_SKIP() << "Windows has no limit on the files a process holds open to set";
    run_options limited;
    limited.open_file_limit = 16;
    if (check({"--version"}, limited).exit_status != 0)
        GTEST_SKIP() << "the limit cannot be set so low here (valgrind keeps files of its own open)";
    std::vector<unsigned char> long_image = file_image(table_typing("long"));
    long_image.resize(long_image.size() + 65600, 0x5A);
    std::vector<std::string> arguments = {"--format=json"}, converted;
    for (int n = 0; n < 16; ++n) {
        const std::string stem = "F" + std::to_string(n);
        write_table(stem + ".new", table_typing("new"));
        write_table(stem + ".old", table_typing("old"));
        write_table(stem + "x.kbl", dir_table());
        write_file(dir / (stem + "l.BIN"), long_image);
        for (const std::string suffix : {".new", ".old", "x.kbl", "l.BIN"})
            arguments.push_back(stem + suffix);
        converted.insert(converted.end(), {stem + ".new", stem + "l.BIN"});
    }
    run(converted);

    const program_run all = check(arguments);
    EXPECT_EQ(all.exit_status, 1);
    EXPECT_EQ(all.err, "");
    ASSERT_EQ(json_lines(all.raw_out).size(), 64u);
    const program_run few = check(arguments, limited);
    EXPECT_EQ(few.exit_status, 1);
    EXPECT_EQ(few.err, "");
    EXPECT_TRUE(few.raw_out == all.raw_out) << "the lines differ with room for 16 open files";
}

// Complements the snapshots: a change that was undone, or a lock held for a moment, would leave
// the tree looking the same, but its call is in the trace.
TEST_F(Check, MakesNoCallThatWritesLocksOrRemovesUnderStrace)
{
    if (ON_WINDOWS || !PROGRAM_EMULATOR.empty())
        GTEST_SKIP() << "strace traces POSIX programs that run as they are";
    // A failure and not a skip, so that a system without strace does not pass this test unnoticed.
    ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "needs strace (Debian's package strace)";
    make_mixed_tree(dir);
    write_file(dir / "names0", std::string("mixed") + '\0' + "mixed/DISK1/A.BIN" + '\0');
    run_options traced;
    // With -f the calls of child processes and threads are traced too, and each line then starts
    // with a process id. The trace is written beside the tree, not in it, and strace's own writes
    // to it are not part of the trace.
    traced.wrapper = {"strace", "-f", "-qq", "-o", name_of(dir / "trace"), "-e", "trace=all"};
    traced.environment = {"ASAN_OPTIONS=detect_leaks=0"};  // the leak check cannot run under ptrace
    traced.input = dir / "names0";
    const program_run result = check({"--files0-from=-"}, traced);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "");

    // The calls that could change a file, or hold it from others, and the writes
    // that go anywhere but to standard output and error.
    const std::string trace = read_file(dir / "trace");
    const std::set<std::string> changing = {
        "unlink", "unlinkat", "rename", "renameat", "renameat2", "truncate", "truncate64", "ftruncate",
        "ftruncate64", "flock", "link", "linkat", "symlink", "symlinkat", "mkdir", "mkdirat", "rmdir", "chmod",
        "fchmod", "fchmodat", "chown", "fchown", "lchown", "fchownat", "utime", "utimes", "utimensat", "futimesat",
        "setxattr", "lsetxattr", "fsetxattr", "removexattr", "lremovexattr", "fremovexattr", "fallocate", "mknod",
        "mknodat", "creat"};
    std::vector<std::string> wrong;
    std::size_t calls = 0;
    for (std::size_t start = 0, end; start < trace.size(); start = end + 1) {
        // When no line feed is left, find gives the largest value there is, and the smaller of the
        // two is the end of the text. The last line is thus taken whole even without a line feed.
        end = std::min(trace.find('\n', start), trace.size());
        const std::string line = trace.substr(start, end - start);
        // Skips the process id and the blanks after it. In a line such as 1234  openat(AT_FDCWD,
        // the first blank is at 4, the call starts at 6, and the name runs up to the bracket.
        const std::size_t call_start = line.find_first_not_of(' ', line.find(' '));
        const std::string call = line.substr(call_start, line.find('(') - call_start);
        const std::string arguments = line.substr(line.find('(') + 1);
        ++calls;
        bool bad = changing.count(call) > 0;
        // Matches names that begin with open, so openat and openat2 are covered as well. Opening
        // is harmless in itself; it is the flags for writing, creating, cutting or appending that
        // count.
        if (call.rfind("open", 0) == 0)
            bad = bad || arguments.find("O_WRONLY") != std::string::npos || arguments.find("O_RDWR") != std::string::npos ||
                  arguments.find("O_CREAT") != std::string::npos || arguments.find("O_TRUNC") != std::string::npos ||
                  arguments.find("O_APPEND") != std::string::npos;
        // The part SETLK is found in F_SETLK, F_SETLKW and the F_OFD_ forms alike, while other
        // uses of fcntl pass.
        if (call == "fcntl" || call == "fcntl64")
            bad = bad || arguments.find("SETLK") != std::string::npos || arguments.find("SETLEASE") != std::string::npos;
        // Looking for write within the name takes in writev and pwrite64 too. The first argument
        // must be descriptor 1 or 2, and the comma keeps 1 from matching 10.
        if (call.find("write") != std::string::npos || call == "sendfile" || call == "splice" ||
            call == "copy_file_range")
            bad = bad || (arguments.rfind("1,", 0) != 0 && arguments.rfind("2,", 0) != 0);
        // A file can be changed through a shared mapping without a write call, so such a mapping
        // counts when it may be written to.
        if (call == "mmap" && arguments.find("MAP_SHARED") != std::string::npos &&
            arguments.find("PROT_WRITE") != std::string::npos)
            bad = true;
        if (bad)
            wrong.push_back(line);
    }
    // An empty trace would hold no wrong call and would pass; this shows that something was really
    // traced.
    EXPECT_GT(calls, 50u) << "the trace holds too few calls to be the check's";
    EXPECT_EQ(wrong, std::vector<std::string>{});
}

namespace {

// Standard error without the lines strace adds, which say what a path given it
// stands for.
std::string without_strace_notes(const std::string& err)
{
    // Goes line by line and keeps the line feed with each line. The rest can then be compared as a
    // whole with the check's own message.
    std::string kept;
    for (std::size_t start = 0, end; start < err.size(); start = end + 1) {
        end = std::min(err.find('\n', start), err.size());
        if (err.compare(start, 8, "strace: ") != 0)
            kept += err.substr(start, end + 1 - start);
    }
    return kept;
}

}  // namespace

// A long file's bytes after its table are read again for its JSON line: a file
// that cannot be read again, or that changed meanwhile, is said so on standard
// error, and the check exits with 1.
TEST_F(Check, SaysUnderStraceWhenALongFileCannotBeReadAgainForItsJsonLineOrChanged)
{
    if (ON_WINDOWS || !PROGRAM_EMULATOR.empty())
        GTEST_SKIP() << "strace traces POSIX programs that run as they are";
    ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "needs strace (Debian's package strace)";
    std::vector<unsigned char> image = file_image(table_typing("long"));
    image.resize(image.size() + 70000, 0x5A);
    write_file(dir / "LONG.BIN", image);
    run({"LONG.BIN"});
    ASSERT_EQ(check({"--format=json", "LONG.BIN"}).exit_status, 0);

    // The second open of the file, the one that reads it again, fails.
    // The leak check cannot run under ptrace.
    const std::vector<std::string> untraced_leaks = {"ASAN_OPTIONS=detect_leaks=0"};
    run_options failing;
    failing.environment = untraced_leaks;
    failing.wrapper = {"strace", "-qq", "-o", "/dev/null", "-P", "LONG.BIN",
                       "-e", "trace=openat", "-e", "inject=openat:error=EIO:when=2"};
    const program_run unread = check({"--format=json", "LONG.BIN"}, failing);
    EXPECT_EQ(unread.exit_status, 1);
    EXPECT_EQ(without_strace_notes(unread.err), "macrolist-check: LONG.BIN: cannot read its bytes after the table again, so its "
                          "trailing bytes may not be whole: " + std::string(std::strerror(EIO)) + "\n");
    EXPECT_EQ(json_lines(unread.raw_out).size(), 1u);
    // A file whose bytes after its table fill the room the check holds them in,
    // 64 KiB, is not read again: the second open, which would fail, is never made.
    std::vector<unsigned char> full = file_image(table_typing("full"));
    full.resize(full.size() + 65536, 0x5A);
    write_file(dir / "FULL.BIN", full);
    run({"FULL.BIN"});
    run_options full_failing = failing;
    full_failing.wrapper = {"strace", "-qq", "-o", "/dev/null", "-P", "FULL.BIN",
                            "-e", "trace=openat", "-e", "inject=openat:error=EIO:when=2"};
    const program_run held = check({"--format=json", "FULL.BIN"}, full_failing);
    EXPECT_EQ(held.exit_status, 0);
    EXPECT_EQ(without_strace_notes(held.err), "");

    // The file seems to end at its table when it is read again: the first read
    // after the second open, found in a trace of a run that nothing fails, reads
    // nothing.
    run_options traced;
    traced.environment = untraced_leaks;
    traced.wrapper = {"strace", "-qq", "-o", name_of(dir / "trace"), "-P", "LONG.BIN", "-e", "trace=openat,read"};
    ASSERT_EQ(check({"--format=json", "LONG.BIN"}, traced).exit_status, 0);
    const std::string trace = read_file(dir / "trace");
    // The first read after the second open, and the last, which finds the end.
    int opens = 0, reads = 0, reread = 0, reread_end = 0;
    for (std::size_t start = 0, end; start < trace.size() && reread_end == 0; start = end + 1) {
        end = std::min(trace.find('\n', start), trace.size());
        if (trace.compare(start, 7, "openat(") == 0) {
            ++opens;
        } else if (trace.compare(start, 5, "read(") == 0) {
            ++reads;
            if (opens == 2 && reread == 0)
                reread = reads;
            if (opens == 2 && trace.compare(end - 4, 4, " = 0") == 0)
                reread_end = reads;
        }
    }
    ASSERT_GT(reread, 0) << trace;
    ASSERT_GT(reread_end, reread) << trace;
    run_options shortened;
    shortened.environment = untraced_leaks;
    shortened.wrapper = {"strace", "-qq", "-o", "/dev/null", "-P", "LONG.BIN", "-e", "trace=read",
                         "-e", "inject=read:retval=0:when=" + std::to_string(reread)};
    const program_run changed = check({"--format=json", "LONG.BIN"}, shortened);
    EXPECT_EQ(changed.exit_status, 1);
    EXPECT_EQ(without_strace_notes(changed.err), "macrolist-check: LONG.BIN: changed while it was checked, so its "
                                                 "trailing bytes may not match its SHA-256\n");

    // The read that would find the end fails, every byte read by then: the bytes
    // are the file's, as far as it tells, but not known to be all of them.
    run_options failing_at_end = shortened;
    failing_at_end.wrapper.back() = "inject=read:error=EIO:when=" + std::to_string(reread_end);
    const program_run unended = check({"--format=json", "LONG.BIN"}, failing_at_end);
    EXPECT_EQ(unended.exit_status, 1);
    EXPECT_EQ(without_strace_notes(unended.err),
              "macrolist-check: LONG.BIN: cannot read its bytes after the table again, so its trailing bytes may not "
              "be whole: " + std::string(std::strerror(EIO)) + "\n");
}

TEST_F(Check, SaysWhyItCannotCheckOnOneLineAndExitsWithTwo)
{
    write_table("KEYS.BIN", dir_table());
    run({"KEYS.BIN"});
    const struct {
        std::vector<std::string> arguments;
        const char* error;  // the start of the line on standard error
    } cases[] = {
        {{"--bogus", "KEYS.BIN"}, "macrolist-check: unrecognized option '--bogus'"},
        {{"-x", "KEYS.BIN"}, "macrolist-check: unrecognized option '-x'"},
        {{"--help=yes"}, "macrolist-check: option '--help' takes no argument"},
        {{"--f=csv", "KEYS.BIN"}, "macrolist-check: ambiguous option '--f=csv'"},
        {{"--verbose", "KEYS.BIN"}, "macrolist-check: unrecognized option '--verbose'"},
        {{"--files0-from=missing"}, "macrolist-check: cannot read the names in 'missing': "},
        {{"--files0-from"}, "macrolist-check: option '--files0-from' needs the name of a file"},
        {{"--files0-from=-", "KEYS.BIN"}, "macrolist-check: file operands cannot be combined with --files0-from"},
        {{}, "macrolist-check: no file or folder to check"},
        {{"--format=xml", "KEYS.BIN"}, "macrolist-check: invalid format 'xml' for '--format': csv or json"},
        {{"--format=JSON", "KEYS.BIN"}, "macrolist-check: invalid format 'JSON' for '--format': csv or json"},
        {{"--format=", "KEYS.BIN"}, "macrolist-check: invalid format '' for '--format': csv or json"},
        {{"KEYS.BIN", "--format"}, "macrolist-check: option '--format' needs a format: csv or json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const program_run result = check(c.arguments);
        EXPECT_EQ(result.exit_status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind(c.error, 0), 0u) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    if (!ON_WINDOWS) {
        // Standard output that takes nothing: the report cannot be made.
        for (const output_to out : {output_to::full_device, output_to::closed, output_to::broken_pipe}) {
            run_options options;
            options.out = out;
            const program_run result = check({"KEYS.BIN"}, options);
            EXPECT_EQ(result.exit_status, 2);
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
            EXPECT_EQ(result.err.rfind("macrolist-check: ", 0), 0u) << result.err;
        }
    }
}

// The tables named --help and - are real files in the test's folder. They are converted first, so
// that the check can pass on them once it takes them as names.
TEST_F(Check, HelpsGivesItsVersionAndTakesNamesLikeOptionsAfterTwoDashes)
{
    write_table("KEYS.BIN", dir_table());
    write_table("--help", dir_table());
    write_table("-", dir_table());
    run({"KEYS.BIN", "--help", "-"});
    // A shortened option counts as the full one, and asking for help wins over the file named
    // after it: no report is printed.
    for (const char* help : {"--help", "--he"}) {
        const program_run result = check({help, "KEYS.BIN"});
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.out.rfind("Usage: macrolist-check [OPTION]... [FILE|FOLDER]...\n", 0), 0u) << result.out;
        EXPECT_EQ(result.err, "");
    }
    const program_run version = check({"--version"});
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.out, TOOL + "\n");
    // After the two dashes, --help is a file and no longer an option, and - is a file of that name
    // and not standard input. A status of 0 needs a matching listing for each of the three.
    const program_run names = check({"KEYS.BIN", "--", "--help", "-"});
    EXPECT_EQ(names.exit_status, 0) << names.out << names.err;
    const std::vector<std::vector<std::string>> records = csv_records(names.raw_out);
    // The header and three rows, in the order of the arguments and not sorted by name. The stop
    // here guards the indexing below.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[2][0], "--help");
    EXPECT_EQ(records[3][0], "-");
    EXPECT_EQ(records[3][1], "listing");
}

namespace {

// A table of f1 "dir" enter and f2 "cls", saved after a+p's macro "hunter2" was
// taken off its key: its nodes, 7 to 13, are reached by no key.
fixture_table table_with_deleted_password()
{
    fixture_table table = table_typing("dir");
    define_macro(table, 25, text("hunter2"));
    table.heads[25] = NO_MACRO;
    return table;
}

}  // namespace

TEST_F(Check, GivesADamagedTableARecordThatRebuildsItAndShowsWhatItHolds)
{
    // A damaged table of each kind, with a password in nodes no key reaches.
    const struct {
        const char* name;
        void (*damage)(fixture_table& table);
        const char* fault;       // the words of the first fault, in the detail and on its macro
        int damaged_key;
        const char* sound_text;  // what the damaged key's chain types as far as it is sound
        std::vector<std::string> remnants;
    } cases[] = {
        {"HEAD.BIN", [](fixture_table& t) { t.heads[17] = 1024; }, "key 17's head 1024 is outside the table", 17,
         "", {"hunter2"}},
        {"NEGATIVE.BIN", [](fixture_table& t) { t.heads[17] = -7; }, "key 17's head -7 is outside the table", 17,
         "", {"hunter2"}},
        {"NEXT.BIN", [](fixture_table& t) { t.nodes[3].next = 2000; }, "node 3's next 2000 is outside the table",
         F1, "dir", {"hunter2"}},
        {"LOOP.BIN", [](fixture_table& t) { t.nodes[3].next = 1; }, "key 59's chain comes back to node 1", F1,
         "dir", {"hunter2"}},
        // The nodes after the bad value, "ir" enter's last two, are reached by no
        // sound part: a remnant of their own.
        {"VALUE.BIN", [](fixture_table& t) { t.nodes[1].value = 600; }, "node 1 holds keystroke value 600", F1, "d",
         {"r", "hunter2"}},
    };
    std::vector<std::string> names;
    for (const auto& c : cases) {
        fixture_table table = table_with_deleted_password();
        c.damage(table);
        write_table(c.name, table);
        names.push_back(c.name);
    }
    // A longer file that is refused is no table at all: no record.
    std::vector<unsigned char> program = file_image(table_with_deleted_password());
    program[2 * 17] = 0x00, program[2 * 17 + 1] = 0x04;
    program.resize(program.size() + 1000, 0x90);
    write_file(dir / "PROGRAM.EXE", program);
    names.push_back("PROGRAM.EXE");

    const program_run report = check(names);
    const program_run lines = check([&] {
        std::vector<std::string> with_format = {"--format=json"};
        with_format.insert(with_format.end(), names.begin(), names.end());
        return with_format;
    }());
    EXPECT_EQ(lines.exit_status, 1);
    EXPECT_EQ(lines.err, "");
    const std::vector<std::string> records = json_lines(lines.raw_out);
    const std::vector<std::vector<std::string>> rows = csv_records(report.raw_out);
    ASSERT_EQ(records.size(), std::size(cases) + 1);
    ASSERT_EQ(rows.size(), records.size() + 1);
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        const auto& c = cases[n];
        SCOPED_TRACE(c.name);
        json_value record;
        std::string error;
        ASSERT_TRUE(read_json(records[n], record, error)) << error;
        EXPECT_EQ(record["result"].text, "damaged");
        EXPECT_EQ(record["detail"].text, c.fault);
        std::vector<unsigned char> rebuilt;
        ASSERT_TRUE(rebuild_from_record(record, rebuilt, error)) << error;
        EXPECT_EQ(std::string(rebuilt.begin(), rebuilt.end()), read_file(dir / c.name));
        // The screen a collection's owner runs before publishing finds it: its
        // remnants type the password, and the CSV counts their nodes too.
        EXPECT_GT(record["remnant_nodes"].number, 0);
        EXPECT_EQ(rows[n + 1][11], std::to_string(record["remnant_nodes"].number));
        EXPECT_EQ(remnant_texts(record), c.remnants);
        // Each key's chain as far as it is sound, the damaged one naming its fault.
        bool found = false;
        for (const json_value& macro : record["macros"].items) {
            const json_value* fault = macro.find("fault");
            if (macro["code"].number != c.damaged_key) {
                EXPECT_EQ(fault, nullptr) << "key " << macro["code"].number;
                continue;
            }
            found = true;
            ASSERT_NE(fault, nullptr);
            EXPECT_EQ(fault->text, c.fault);
            EXPECT_EQ(typed_by(macro["items"]), c.sound_text);
        }
        EXPECT_TRUE(found);
        EXPECT_EQ(record["trailing"].text, "");
    }
    json_value program_record;
    std::string error;
    ASSERT_TRUE(read_json(records.back(), program_record, error)) << error;
    EXPECT_EQ(program_record["result"].text, "not-key-macro-file");
    EXPECT_EQ(program_record["remnant_nodes"].is, json_value::kind::null);
    EXPECT_EQ(program_record.find("macros"), nullptr);
    EXPECT_EQ(rows.back()[11], "");
}

namespace {

// Whether the tests can make a system call of a run fail: under strace, on a
// POSIX system that runs the program as it is.
bool can_inject_failures()
{
    return !ON_WINDOWS && PROGRAM_EMULATOR.empty() && std::system("strace -V > /dev/null 2>&1") == 0;
}

// A run in which every open of the path fails with EACCES, as for a file or a
// folder that may not be read, which root may read all the same.
run_options refusing_to_open(const std::string& path)
{
    run_options options;
    options.wrapper = {"strace", "-f", "-qq", "-o", "/dev/null", "-P", path, "-e", "trace=openat",
                       "-e", "inject=openat:error=EACCES"};
    options.environment = {"ASAN_OPTIONS=detect_leaks=0"};  // the leak check cannot run under ptrace
    return options;
}

}  // namespace

// Trees of a dump of an old PC, each checked as a folder or by its names, and the
// status each gives: those whose open fails, made to under strace, or the others.
class CheckStatus : public Check {
protected:
    void expect_statuses(bool injected);
};

void CheckStatus::expect_statuses(bool injected)
{
    // A dump of an old PC: key macro files among the other files of its disk.
    const auto make_dump = [&](const std::string& root) {
        fs::create_directories(dir / root / "DOS");
        fs::create_directories(dir / root / "UTIL" / "KEYS");
        write_table(root + "/UTIL/KEYS/A.BIN", table_typing("a"));
        write_table(root + "/UTIL/KEYS/B.DAT", table_typing("b"));
        write_file(dir / root / "AUTOEXEC.BAT", "@echo off\r\npath c:\\dos\r\n");
        std::vector<unsigned char> program(20000, 0x90);
        write_file(dir / root / "DOS" / "EDIT.COM", program);
        write_file(dir / root / "DOS" / "EMPTY.TXT", "");
        run({root + "/UTIL/KEYS/A.BIN", root + "/UTIL/KEYS/B.DAT"});
    };
    struct tree_case {
        const char* name;
        void (*change)(const fs::path& root);  // what the dump holds besides, or lost
        std::vector<std::string> arguments;     // with ROOT for the dump's folder
        int status;
        bool posix_only = false;
        bool needs_injection = false;  // an open that fails, made to by strace
        const char* refused = nullptr;  // the path whose open fails
    };
    const tree_case cases[] = {
        {"key macro files all listed among other files", [](const fs::path&) {}, {"ROOT"}, 0},
        {"one listing missing", [](const fs::path& root) { fs::remove(root / "UTIL" / "KEYS" / "B.kbl"); },
         {"ROOT"}, 1},
        {"a damaged table", [](const fs::path& root) {
             std::vector<unsigned char> image = file_image(table_typing("c"));
             image[2 * F1 + 1] = 0x7F;
             write_file(root / "UTIL" / "KEYS" / "C.BIN", image);
         }, {"ROOT"}, 1},
        {"two files that name one listing", [](const fs::path& root) {
             write_file(root / "UTIL" / "KEYS" / "A.DAT", file_image(table_typing("a")));
         }, {"ROOT"}, 1},
        {"a short file named as an argument", [](const fs::path&) {}, {"ROOT/UTIL/KEYS/A.BIN", "ROOT/AUTOEXEC.BAT"},
         1},
        {"the other files named in a list of names", [](const fs::path&) {}, {"--files0-from=NAMES"}, 1},
        {"a pipe below the folder", [](const fs::path& root) { make_pipe_file(root / "DOS" / "PIPE"); }, {"ROOT"},
         0, true},
        {"a socket below the folder", [](const fs::path& root) { make_socket_file(root / "DOS" / "SOCKET"); },
         {"ROOT"}, 0, true},
        {"a link to nothing below the folder", [](const fs::path& root) {
             fs::create_symlink("GONE.BIN", root / "UTIL" / "OLD.BIN");
         }, {"ROOT"}, 0, true},
        {"a link to a folder below the folder", [](const fs::path& root) {
             fs::create_directory_symlink("../UTIL", root / "DOS" / "UP");
         }, {"ROOT"}, 0, true},
        {"a link to nothing named as an argument", [](const fs::path& root) {
             fs::create_symlink("GONE.BIN", root / "UTIL" / "OLD.BIN");
         }, {"ROOT/UTIL/KEYS/A.BIN", "ROOT/UTIL/OLD.BIN"}, 1, true},
        {"a file below the folder that cannot be read", [](const fs::path&) {}, {"ROOT"}, 1, true, true,
         "ROOT/DOS/EDIT.COM"},
        {"a folder below the folder that cannot be read", [](const fs::path&) {}, {"ROOT"}, 1, true, true,
         "ROOT/UTIL/KEYS"},
    };
    int made = 0;
    for (const tree_case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_injection != injected || (c.posix_only && ON_WINDOWS))
            continue;
        const std::string root = "dump" + std::to_string(++made);
        make_dump(root);
        c.change(dir / root);
        // The names of the dump's files, as find -type f -print0 gives them.
        std::string names;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir / root))
            if (entry.is_regular_file() && entry.path().extension() != ".kbl")
                names += name_of(fs::relative(entry.path(), dir)) + '\0';
        write_file(dir / "NAMES", names);
        std::vector<std::string> arguments;
        for (std::string argument : c.arguments) {
            for (const auto& [from, to] : {std::pair<std::string, std::string>{"ROOT", root}, {"NAMES", "NAMES"}})
                if (const std::size_t at = argument.find(from); at != std::string::npos)
                    argument.replace(at, from.size(), to);
            arguments.push_back(argument);
        }
        run_options options;
        if (c.refused != nullptr)
            options = refusing_to_open(std::string(c.refused).replace(0, 4, root));
        const program_run result = check(arguments, options);
        EXPECT_EQ(result.exit_status, c.status) << result.raw_out;
        EXPECT_EQ(c.needs_injection ? "" : result.err, "");
        const std::vector<std::vector<std::string>> rows = csv_records(result.raw_out);
        EXPECT_GE(rows.size(), 3u) << "every file still gets its row";
    }
}

TEST_F(CheckStatus, CountsOnlyTheFilesThatAreOrMayBeKeyMacroFiles)
{
    expect_statuses(false);
}

TEST_F(CheckStatus, CountsAFileOrFolderBelowAFolderThatCannotBeReadUnderStrace)
{
    if (!can_inject_failures())
        GTEST_SKIP() << "strace makes the opens fail, on POSIX programs that run as they are";
    expect_statuses(true);
}

TEST_F(Check, SaysWhyAFileOrItsListingCannotBeReadUnderStrace)
{
    if (!can_inject_failures())
        GTEST_SKIP() << "strace makes the reads fail, on POSIX programs that run as they are";
    write_table("KEYS.BIN", dir_table());
    run({"KEYS.BIN"});
    const std::string READ_FAILS = std::strerror(EIO);
    // Each case the file whose every read fails, and the row of KEYS.BIN then.
    const struct {
        const char* refused;
        expected_row row;
    } cases[] = {
        {"KEYS.BIN", {"KEYS.BIN", "unreadable", "Unable to open \"KEYS.BIN\"", READ_FAILS}},
        {"KEYS.kbl", {"KEYS.BIN", "listing-missing", "", READ_FAILS, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        run_options failing;
        // The path as strace would resolve it, which it then takes without a note.
        failing.wrapper = {"strace", "-qq", "-o", "/dev/null", "-P", name_of(fs::canonical(dir / c.refused)),
                           "-e", "trace=read", "-e", "inject=read:error=EIO"};
        failing.environment = {"ASAN_OPTIONS=detect_leaks=0"};  // the leak check cannot run under ptrace
        expect_report(check({"KEYS.BIN"}, failing), {c.row}, 1);
    }
}

namespace {

// For each link, in order, where a traced run looks at the link itself, not at
// what it reaches, for the second time: the call's name and its place among the
// trace's calls of that name, as strace's when counts them; {"", 0} where it
// does not.
std::vector<std::pair<std::string, int>> second_looks_at(const std::string& trace,
                                                         const std::vector<std::string>& links)
{
    std::vector<std::pair<std::string, int>> found(links.size());
    std::map<std::string, int> calls;
    std::vector<int> looks(links.size());
    for (std::size_t start = 0, end; start < trace.size(); start = end + 1) {
        end = std::min(trace.find('\n', start), trace.size());
        const std::string line = trace.substr(start, end - start);
        const std::string call = line.substr(0, line.find('('));
        const int place = ++calls[call];
        const bool own_look = line.find("AT_SYMLINK_NOFOLLOW") != std::string::npos || call.rfind("lstat", 0) == 0;
        for (std::size_t n = 0; n < links.size(); ++n)
            if (own_look && line.find("\"" + links[n] + "\"") != std::string::npos && ++looks[n] == 2)
                found[n] = {call, place};
    }
    return found;
}

}  // namespace

// A name taken for a file that is a folder when it is checked, as a file that a
// folder took the place of meanwhile, or here a link to a folder whose own look
// then fails, made to under strace, so that the folder it reaches is met: its row
// says it is a folder, or why that folder cannot be read, and the check lets the
// folder go, with room for 16 open files as with none.
TEST_F(Check, SaysANameThatIsAFolderWhenCheckedIsOneOrWhyItCannotBeReadUnderStrace)
{
    if (!can_inject_failures())
        GTEST_SKIP() << "strace makes the looks fail, on POSIX programs that run as they are";
    fs::create_directory(dir / "EMPTY");
    std::vector<std::string> links, traced = {"strace", "-qq", "-o", name_of(dir / "trace")};
    for (int n = 0; n < 16; ++n) {
        links.push_back("L" + std::to_string(n));
        fs::create_directory_symlink("EMPTY", dir / links.back());
        traced.insert(traced.end(), {"-P", links.back()});
    }
    const auto run_with = [&](const std::vector<std::string>& names, std::vector<std::string> wrapper,
                              const std::vector<std::string>& injected, long long open_file_limit = -1) {
        run_options options;
        for (const std::string& injection : injected)
            wrapper.insert(wrapper.end(), {"-e", "inject=" + injection});
        options.wrapper = wrapper;
        options.environment = {"ASAN_OPTIONS=detect_leaks=0"};  // the leak check cannot run under ptrace
        options.open_file_limit = open_file_limit;
        return check(names, options);
    };
    const auto expect_rows = [&](const program_run& result, const std::vector<std::string>& names,
                                 const std::string& detail) {
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(without_strace_notes(result.err), "");
        const std::vector<std::vector<std::string>> records = csv_records(result.raw_out);
        ASSERT_EQ(records.size(), names.size() + 1) << result.raw_out;
        for (std::size_t n = 0; n < names.size(); ++n) {
            const expected_row row = {names[n], "unreadable", "Unable to open \"" + names[n] + "\"", detail};
            EXPECT_EQ(records[n + 1], fields_of(row));
        }
    };

    // Each link is looked at itself as its name is taken, and again as it is
    // checked: the check's look at the first link, and at the second once the
    // first failed and its folder was read; the looks that fail are those from
    // the first on, as far apart as these two.
    run_with(links, traced, {});
    const auto [call, first] = second_looks_at(read_file(dir / "trace"), links)[0];
    ASSERT_GT(first, 0) << read_file(dir / "trace");
    const std::string looks_fail = call + ":error=EIO:when=" + std::to_string(first);
    run_with(links, traced, {looks_fail});
    const int second = second_looks_at(read_file(dir / "trace"), links)[1].second;
    ASSERT_GT(second, first) << read_file(dir / "trace");
    const std::string all_looks_fail = looks_fail + "+" + std::to_string(second - first);
    expect_rows(run_with(links, traced, {all_looks_fail}), links, "a folder, not a file");
    // With room for 16 open files, where strace can run with so few.
    if (run_with({"--version"}, traced, {}, 16).exit_status == 0)
        expect_rows(run_with(links, traced, {all_looks_fail}, 16), links, "a folder, not a file");

    // The folder cannot be read: the one link alone, its own look failing.
    const std::vector<std::string> alone = {links[0]}, traced_alone = {"strace", "-qq", "-o", name_of(dir / "trace"),
                                                                       "-P", links[0]};
    run_with(alone, traced_alone, {});
    const auto [alone_call, alone_first] = second_looks_at(read_file(dir / "trace"), alone)[0];
    ASSERT_GT(alone_first, 0) << read_file(dir / "trace");
    expect_rows(run_with(alone, traced_alone,
                         {alone_call + ":error=EIO:when=" + std::to_string(alone_first), "openat:error=EACCES"}),
                alone, std::strerror(EACCES));
}

TEST_F(Check, FindingNoFileToCheckIsNoPass)
{
    write_table("KEYS.BIN", dir_table());
    write_table("MORE.BIN", dir_table());
    run({"KEYS.BIN", "MORE.BIN"});
    fs::create_directories(dir / "empty" / "deeper");
    write_file(dir / "nothing", "");
    write_file(dir / "with-empty", std::string("KEYS.BIN") + '\0' + '\0' + "MORE.BIN" + '\0' + '\0');
    const struct {
        std::vector<std::string> arguments;
        std::string error;  // the lines on standard error
        std::size_t rows;   // of the report, its header too
    } cases[] = {
        {{"empty"}, "macrolist-check: no file to check: the folders given hold none\n", 0},
        {{"--files0-from=nothing"}, "macrolist-check: no file to check: 'nothing' names none\n", 0},
        // A name of no bytes is no file; the others are checked all the same.
        {{"--files0-from=with-empty"},
         "macrolist-check: with-empty:2: invalid zero-length file name\n"
         "macrolist-check: with-empty:4: invalid zero-length file name\n", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        const program_run result = check(c.arguments);
        EXPECT_EQ(result.exit_status, 2);
        EXPECT_EQ(result.err, c.error);
        EXPECT_EQ(csv_records(result.raw_out).size(), c.rows);
    }
    run_options from_input;
    from_input.input = dir / "nothing";
    const program_run piped = check({"--files0-from=-"}, from_input);
    EXPECT_EQ(piped.exit_status, 2);
    EXPECT_EQ(piped.err, "macrolist-check: no file to check: '-' names none\n");
    EXPECT_EQ(piped.raw_out, "");
}

TEST_F(Check, GivesTheMessageMacrolistPrintsForEveryListingNameItCanSeeWithoutWriting)
{
    // Each case a key macro file NAME.BIN whose listing's name NAME.kbl is made so,
    // and the detail of its row, which says what the name is.
    const std::string LOOP_WORDS = std::strerror(ELOOP);
    const struct {
        const char* name;
        void (*make)(const fs::path& listing);
        bool posix_only;
        std::string detail;
    } cases[] = {
        {"MISSING", [](const fs::path&) {}, false, NO_SUCH_FILE},
        {"FOLDER", [](const fs::path& listing) { fs::create_directory(listing); }, false,
         "the listing's name is a folder, not a file"},
        {"WRITTEN", [](const fs::path& listing) { write_file(listing, "older\r\n"); }, false,
         "first differs at byte 1, in line 1 (key 59)"},
        {"SOCKET", [](const fs::path& listing) { make_socket_file(listing); }, true,
         "the listing's name is a socket, not a file"},
        {"PIPE", [](const fs::path& listing) { make_pipe_file(listing); }, true,
         "the listing's name is a pipe, not a file"},
        {"LOOP", [](const fs::path& listing) { fs::create_symlink(listing.filename(), listing); }, true, LOOP_WORDS},
        {"INTO-NO-FOLDER", [](const fs::path& listing) { fs::create_symlink("gone/KEYS.kbl", listing); }, true,
         NO_SUCH_FILE},
        {"INTO-A-FOLDER", [](const fs::path& listing) { fs::create_symlink("made.kbl", listing); }, true,
         NO_SUCH_FILE},
        {"DEVICE", [](const fs::path& listing) { fs::create_symlink("/dev/null", listing); }, true,
         "the listing's name is a device, not a file"},
    };
    std::vector<std::string> names;
    std::map<std::string, std::string> details;
    for (const auto& c : cases) {
        if (c.posix_only && ON_WINDOWS)
            continue;
        const std::string name = std::string(c.name) + ".BIN";
        write_table(name, dir_table());
        c.make(dir / (std::string(c.name) + ".kbl"));
        names.push_back(name);
        details[name] = c.detail;
    }
    // A key macro table named as its own listing, given as its own input.
    write_table("SELF.kbl", dir_table());
    names.push_back("SELF.kbl");
    details["SELF.kbl"] = "the listing's name is the file itself";

    // The check first, since macrolist changes the tree; then macrolist on each
    // file alone, its line in the place of the check's message.
    const program_run checked = check(names);
    const std::vector<std::vector<std::string>> rows = csv_records(checked.raw_out);
    ASSERT_EQ(rows.size(), names.size() + 1);
    std::map<std::string, std::string> messages;
    for (std::size_t n = 1; n < rows.size(); ++n) {
        messages[rows[n][0]] = rows[n][2];
        EXPECT_EQ(rows[n][3], details[rows[n][0]]) << rows[n][0];
    }
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const program_run converted = run({name});
        EXPECT_EQ(converted.exit_status, 0);
        EXPECT_EQ(converted.out, messages[name].empty() ? "" : messages[name] + "\n");
    }
    EXPECT_EQ(messages["SELF.kbl"], "Unable to create \"SELF.kbl\"");
    EXPECT_EQ(messages["FOLDER.BIN"], "Unable to create \"FOLDER.kbl\"");
}

namespace {

// Runs the shell command, with the folders that hold mkfs.fat and sfdisk on the
// path, and mtools' check of a floppy's geometry off; false when it fails.
bool shell(const std::string& command)
{
    const std::string line =
        "export PATH=\"$PATH:/usr/sbin:/sbin\" MTOOLS_SKIP_CHECK=1; (" + command + ") > /dev/null 2>&1";
    return std::system(line.c_str()) == 0;
}

}  // namespace

// A disk image is no table, and keeps its not-key-macro-file row; its detail says
// what the image holds, so that a screen of a tree does not pass the deleted
// tables in it in silence. Images made by mtools, mkfs.fat, sfdisk and dsktrans,
// of tables of our own.
TEST_F(Check, NamesADiskImageItRefusesWithTheVolumesAndFilesItHolds)
{
    if (ON_WINDOWS || !PROGRAM_EMULATOR.empty() ||
        !shell("for tool in mformat mmd mcopy mdel mkfs.fat sfdisk dsktrans truncate; do command -v $tool || exit 1; done"))
        GTEST_SKIP() << "needs mtools, dosfstools, fdisk and libdsk-utils, run here";
    fs::create_directories(dir / "tables");
    fs::create_directories(dir / "images");
    const std::string tables = name_of(dir / "tables") + "/";
    const std::string images = name_of(dir / "images") + "/";
    for (int n = 0; n < 16; ++n)
        write_table("tables/K" + std::to_string(n) + ".BIN", table_typing("cd " + std::to_string(n)));

    // 1.44 MB: 16 tables, 6 of them in a folder, and one deleted in each.
    const std::string floppy = images + "FLOPPY.IMG";
    ASSERT_TRUE(shell("mformat -C -i " + floppy + " -f 1440 :: && mmd -i " + floppy + " ::UTIL"));
    for (int n = 0; n < 16; ++n)
        ASSERT_TRUE(shell("mcopy -i " + floppy + " " + tables + "K" + std::to_string(n) + ".BIN ::" +
                          (n < 10 ? "" : "UTIL/")));
    ASSERT_TRUE(shell("mdel -i " + floppy + " ::K3.BIN ::UTIL/K12.BIN"));

    // An MBR disk: a FAT16 partition and a FAT32 one, a table in each.
    const std::string disk = images + "DISK.IMG";
    ASSERT_TRUE(shell("truncate -s 56M " + disk + " && printf 'label: dos\\nstart=2048, size=32768, type=6\\n"
                      "start=34816, size=69632, type=c\\n' | sfdisk -q " + disk));
    ASSERT_TRUE(shell("mkfs.fat -F 16 --offset 2048 " + disk + " 16384 && mkfs.fat -F 32 -s 1 --offset 34816 " +
                      disk + " 34816"));
    ASSERT_TRUE(shell("mcopy -i " + disk + "@@1048576 " + tables + "K0.BIN :: && mcopy -i " + disk + "@@17825792 " +
                      tables + "K1.BIN ::"));

    // A 360 KB floppy as an ImageDisk image: a table, and one deleted.
    const std::string small = name_of(dir / "tables") + "/SMALL.IMG";
    ASSERT_TRUE(shell("mformat -C -i " + small + " -f 360 :: && mcopy -i " + small + " " + tables + "K0.BIN " +
                      tables + "K1.BIN :: && mdel -i " + small + " ::K1.BIN && dsktrans -otype imd " + small + " " +
                      images + "FLOPPY.IMD"));
    // A file that starts as a FAT volume's boot sector, cut short inside its root
    // folder: the volume is read, and what is cut off is unreadable.
    write_file(dir / "images" / "CUT.IMG", read_file(dir / "images" / "FLOPPY.IMG").substr(0, 5000));

    // An MBR whose one partition, of a FAT16 type, starts past the image's end.
    std::string past(5000, '\0');
    past[446 + 4] = 0x06;
    past[446 + 8] = 100;
    past[446 + 13] = 0x08;
    past[510] = '\x55';
    past[511] = '\xAA';
    write_file(dir / "images" / "PAST.IMG", past);

    const auto invalid = [](const std::string& path) { return "Invalid macro file \"" + path + "\""; };
    const std::vector<expected_row> rows = {
        {"images/CUT.IMG", "not-key-macro-file", invalid("images/CUT.IMG"),
         "a disk image: FAT12, 0 files, 0 deleted, 1 unreadable; open it in the page to see them"},
        {"images/DISK.IMG", "not-key-macro-file", invalid("images/DISK.IMG"),
         "a disk image: FAT16 and FAT32, 2 files, 0 deleted; open it in the page to see them"},
        {"images/FLOPPY.IMD", "not-key-macro-file", invalid("images/FLOPPY.IMD"),
         "an ImageDisk image: FAT12, 1 file, 1 deleted; open it in the page to see them"},
        {"images/FLOPPY.IMG", "not-key-macro-file", invalid("images/FLOPPY.IMG"),
         "a disk image: FAT12, 14 files, 2 deleted; open it in the page to see them"},
        {"images/PAST.IMG", "not-key-macro-file", invalid("images/PAST.IMG"),
         "a disk image: no FAT volume could be read; open it in the page to see why"},
    };
    const std::string before = times_of(dir / "images" / "FLOPPY.IMG");
    expect_report(check({"images"}), rows, 0);
    EXPECT_EQ(times_of(dir / "images" / "FLOPPY.IMG"), before);
}

// A disk image whose ranges cannot be read once it is read through keeps the
// detail of any other refused file: the reader's walk ends there, quietly.
TEST_F(Check, GivesAnImageWhoseRangesCannotBeReadThePlainDetailUnderStrace)
{
    if (!can_inject_failures())
        GTEST_SKIP() << "strace makes the reads fail, on POSIX programs that run as they are";
    // An MBR whose one partition, of a FAT16 type, starts past the image's end.
    std::string past(5000, '\0');
    past[446 + 4] = 0x06;
    past[446 + 8] = 100;
    past[446 + 13] = 0x08;
    past[510] = '\x55';
    past[511] = '\xAA';
    write_file(dir / "PAST.IMG", past);
    const expected_row read = {"PAST.IMG", "not-key-macro-file", "Invalid macro file \"PAST.IMG\"",
                               "a disk image: no FAT volume could be read; open it in the page to see why"};
    expect_report(check({"PAST.IMG"}), {read}, 1);
    run_options failing;
    failing.wrapper = {"strace", "-qq", "-o", "/dev/null", "-P", name_of(fs::canonical(dir / "PAST.IMG")),
                       "-e", "trace=pread64", "-e", "inject=pread64:error=EIO"};
    failing.environment = {"ASAN_OPTIONS=detect_leaks=0"};  // the leak check cannot run under ptrace
    expected_row plain = read;
    plain.detail = "key 0's chain comes back to node 0";
    expect_report(check({"PAST.IMG"}, failing), {plain}, 1);
}
