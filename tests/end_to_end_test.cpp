// Runs the built macrolist on files in a temporary directory, as a user would, and
// compares what it wrote byte for byte.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/input_file.h"
#include "support/end_to_end.h"
#include "support/key_layout.h"
#include "support/system.h"

namespace fs = std::filesystem;

namespace {

// Placed under the listing names of refused inputs; finding it unchanged afterwards shows that the
// run neither emptied nor rewrote the file.
const std::string OLD_LISTING = "an older listing\r\n";

}  // namespace

TEST_F(EndToEnd, NoArgumentsWritesNothingAtAll)
{
    expect_messages(run({}), "");
    // This also rules out a file called just .kbl, the listing name that an empty input name would
    // give.
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(EndToEnd, ConvertsTheExampleFileIntoItsExpectedListing)
{
    // The listing is written beside its input, so the example is converted as a copy and the
    // examples folder stays as it was.
    fs::copy_file(MACROLIST_EXAMPLES_DIR "/KEYS.BIN", dir / "KEYS.BIN");
    expect_messages(run({"KEYS.BIN"}), "");
    EXPECT_EQ(listing("KEYS.kbl"), read_file(MACROLIST_EXAMPLES_DIR "/expected/KEYS.kbl"));
}

TEST_F(EndToEnd, PrintsEveryKeyNameInAListing)
{
    // Key k's macro is the keystroke of key k, so each name shows twice on its line.
    fixture_table table = empty_table();
    std::string expected;
    // The expected lines are joined in ascending key code, so the comparison fixes the order of
    // the lines as well as the names.
    for (int k = 0; k < KEY_CODES; ++k) {
        define_macro(table, k, keystroke(k));
        // An empty macro still prints "Macro " with its one space; the second space here comes
        // with the keystroke's name.
        expected += printed_key_name(k) + " Macro  " + printed_key_name(k) + "\r\n";
    }
    write_table("ALL.BIN", table);
    expect_messages(run({"ALL.BIN"}), "");
    EXPECT_EQ(listing("ALL.kbl"), expected);
}

TEST_F(EndToEnd, ConvertsEveryArgumentInOrderAndReportsTheUnopenableInPlace)
{
    write_table("a.bin", dir_table());
    write_table("b.bin", table_with(F2, {}));
    // POSIX lets a directory be opened for reading, so refusing this one takes more than a failed
    // open.
    fs::create_directory(dir / "sub.bin");

    // Messages follow the order of the arguments and repeats are not merged: "missing" is reported
    // at both of its places. The good files between the failures are still converted.
    expect_messages(run({"missing", "a.bin", "sub.bin", "-h", "b.bin", "missing"}),
                    "Unable to open \"missing\"\n"
                    "Unable to open \"sub.bin\"\n"
                    "Unable to open \"-h\"\n"
                    "Unable to open \"missing\"\n");
    EXPECT_EQ(listing("a.kbl"), DIR_LISTING);
    EXPECT_EQ(listing("b.kbl"), "f2 Macro \r\n");
    EXPECT_FALSE(fs::exists(dir / "missing.kbl"));
    EXPECT_FALSE(fs::exists(dir / "sub.kbl"));
}

TEST_F(EndToEnd, TakesArgumentsThatLookLikeOptionsAsFileNames)
{
    // Unlike -h in the test above, these names exist as files. The first has its extension
    // replaced and the second, having none, gets .kbl appended.
    write_table("-v.bin", dir_table());
    write_table("--help", table_with(F2, {}));
    expect_messages(run({"-v.bin", "--help"}), "");
    EXPECT_EQ(listing("-v.kbl"), DIR_LISTING);
    EXPECT_EQ(listing("--help.kbl"), "f2 Macro \r\n");
}

TEST_F(EndToEnd, WritesTheListingBesideTheInputInItsDirectory)
{
    // The dot in old.d must not count as the start of an extension: cutting there would lose the
    // rest of the path and give old.kbl.
    fs::create_directories(dir / "old.d" / "keys");
    write_table("old.d/keys/KEYS", dir_table());
    expect_messages(run({"old.d/keys/KEYS"}), "");
    EXPECT_EQ(listing("old.d/keys/KEYS.kbl"), DIR_LISTING);
}

TEST_F(EndToEnd, ReplacesAnExistingListingWhole)
{
    // Longer, as long and shorter than the listing: nothing of it stays.
    write_table("KEYS.BIN", dir_table());
    for (const std::size_t before : {std::size_t{10000}, DIR_LISTING.size(), std::size_t{1}}) {
        write_file(dir / "KEYS.kbl", std::string(before, 'x'));
        // Naming the input twice makes the second conversion write over the listing the first one
        // has just made, within the same run.
        expect_messages(run({"KEYS.BIN", "KEYS.BIN"}), "");
        EXPECT_EQ(listing("KEYS.kbl"), DIR_LISTING) << "over " << before << " bytes";
    }
}

// The open that served the last listing is tried first for the next one: a run
// whose listings change from there to missing and back, through a link to
// nothing too, writes every one of them whole.
TEST_F(EndToEnd, WritesEveryListingWholeWhateverTheOneBeforeItWas)
{
    // The order of the cases is the test: existing, missing, existing, dangling link, missing,
    // existing, dangling link. A dangling link is the awkward state, because on POSIX an open that
    // does not create finds no file behind it, while an exclusive creation refuses the link
    // itself.
    const struct {
        const char* name;
        const char* before;  // the listing's bytes before the run, or null for none
        bool link;           // the listing's name is a link to a file that does not exist yet
    } cases[] = {
        {"A", "a much longer listing than the new one, which must not stay\r\n", false},
        {"B", nullptr, false},
        {"C", "x", false},
        {"D", nullptr, true},
        {"E", nullptr, false},
        {"F", "an older listing\r\n", false},
        {"G", nullptr, true},
    };
    std::vector<std::string> names;
    for (const auto& c : cases) {
        // Without D and G the remaining cases still alternate between an existing and a missing
        // listing.
        if (c.link && ON_WINDOWS)
            continue;
        const std::string name = std::string(c.name) + ".BIN";
        write_table(name, dir_table());
        if (c.before != nullptr)
            write_file(dir / (std::string(c.name) + ".kbl"), c.before);
        // A relative target is resolved from the link's own folder, so D-made.kbl is to appear in
        // dir wherever the program is started.
        if (c.link)
            fs::create_symlink(std::string(c.name) + "-made.kbl", dir / (std::string(c.name) + ".kbl"));
        names.push_back(name);
    }
    // All names go into one run, since what one listing's open leaves for the next lasts only as
    // long as the process.
    expect_messages(run(names), "");
    for (const std::string& name : names) {
        // Drops the four characters of ".BIN", so "A.BIN" gives "A".
        const std::string stem = name.substr(0, name.size() - 4);
        EXPECT_EQ(listing(stem + ".kbl"), DIR_LISTING) << name;
        if (fs::is_symlink(dir / (stem + ".kbl"))) {
            EXPECT_EQ(listing(stem + "-made.kbl"), DIR_LISTING) << name << ": made through the link";
        }
    }
}

// A second run over a folder, its listings all there, makes no open that fails
// but the first file's, whose open follows no listing met before; nor does a
// first run.
TEST_F(EndToEnd, OpensEachListingOnceOnARunAndARerunOverAFolderUnderStrace)
{
    if (ON_WINDOWS || !PROGRAM_EMULATOR.empty())
        GTEST_SKIP() << "strace traces POSIX programs that run as they are";
    // A missing strace fails the test instead of skipping it, so the check cannot drop out
    // unnoticed.
    ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "needs strace (Debian's package strace)";
    std::vector<std::string> names;
    for (const char* name : {"A.BIN", "B.BIN", "C.BIN", "D.BIN"}) {
        write_table(name, dir_table());
        names.push_back(name);
    }
    // The second pass relies on the listings left by the first, so the files are written once,
    // before the loop, and nothing is removed between the passes.
    for (const char* pass : {"a first run", "a second run"}) {
        SCOPED_TRACE(pass);
        run_options traced;
        // With -o the trace goes to a file and stays out of the messages compared below. Each pass
        // replaces the trace of the one before, so the counts are per run.
        traced.wrapper = {"strace", "-qq", "-o", name_of(dir / "trace"), "-e", "trace=openat"};
        traced.environment = {"ASAN_OPTIONS=detect_leaks=0"};  // the leak check cannot run under ptrace
        expect_messages(run(names, traced), "");
        const std::string trace = read_file(dir / "trace");
        int listing_opens = 0, failed = 0;
        for (std::size_t start = 0, end; start < trace.size(); start = end + 1) {
            // find gives npos when the last line has no newline; min turns that into the end of
            // the text, and the loop then stops.
            end = std::min(trace.find('\n', start), trace.size());
            const std::string line = trace.substr(start, end - start);
            // strace prints paths in quotes, so the closing quote ties the match to names that end
            // in .kbl and leaves out the inputs.
            if (line.find(".kbl\"") == std::string::npos)
                continue;
            ++listing_opens;
            failed += line.find("= -1") != std::string::npos ? 1 : 0;
        }
        // The third character is 'f' in "a first run" and 's' in "a second run". With four files
        // the first pass must show 4 opens and no failure, the second 5 opens of which 1 failed.
        EXPECT_EQ(failed, pass[2] == 'f' ? 0 : 1) << trace;
        EXPECT_EQ(listing_opens, static_cast<int>(names.size()) + failed) << trace;
        for (const std::string& name : names)
            EXPECT_EQ(listing(name.substr(0, 1) + ".kbl"), DIR_LISTING);
    }
}

// An input that does not open, for any reason, is neither read nor closed: no
// call of the run is made on a descriptor it does not hold.
TEST_F(EndToEnd, MakesNoCallOnADescriptorItDoesNotHoldUnderStrace)
{
    if (ON_WINDOWS || !PROGRAM_EMULATOR.empty())
        GTEST_SKIP() << "strace traces POSIX programs that run as they are";
    ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "needs strace (Debian's package strace)";
    write_table("A.BIN", dir_table());
    // Its listing name is its own name, so the input opens but the listing is refused.
    write_table("SELF.kbl", dir_table());
    write_file(dir / "SHORT.BIN", "short");
    fs::create_directory(dir / "DIR.BIN");
    // One character over the limit, so this open fails because of the name's length and not just
    // because the file is absent.
    const std::string too_long(LONGEST_FILE_NAME + 1, 'n');
    run_options traced;
    // All calls are traced, not only opens, because a stray read or close is what the test looks
    // for.
    traced.wrapper = {"strace", "-qq", "-o", name_of(dir / "trace"), "-e", "trace=all"};
    traced.environment = {"ASAN_OPTIONS=detect_leaks=0"};  // the leak check cannot run under ptrace
    // The failures come both before the first successful open and between successful ones, so a
    // descriptor number left from an earlier file would be noticed as well as one never set. A.BIN
    // comes again at the end, after each kind of refusal.
    expect_messages(run({too_long, "MISSING.BIN", "A.BIN", "DIR.BIN", too_long, "SHORT.BIN", "SELF.kbl", "A.BIN"},
                        traced),
                    "Unable to open \"" + too_long + "\"\n"
                    "Unable to open \"MISSING.BIN\"\n"
                    "Unable to open \"DIR.BIN\"\n"
                    "Unable to open \"" + too_long + "\"\n"
                    "Invalid macro file \"SHORT.BIN\"\n"
                    "Unable to create \"SELF.kbl\"\n");
    EXPECT_EQ(listing("A.kbl"), DIR_LISTING);
    const std::string trace = read_file(dir / "trace");
    std::vector<std::string> wrong;
    for (std::size_t start = 0, end; start < trace.size(); start = end + 1) {
        end = std::min(trace.find('\n', start), trace.size());
        const std::string line = trace.substr(start, end - start);
        // EBADF is the error the kernel returns for a call on a descriptor that is not open.
        if (line.find("EBADF") != std::string::npos)
            wrong.push_back(line);
    }
    // An empty trace holds no EBADF either, so without this check the test could pass having seen
    // nothing.
    EXPECT_GT(trace.size(), 1000u) << "the trace is too short to be the run's";
    EXPECT_EQ(wrong, std::vector<std::string>{});
}

TEST_F(EndToEnd, WritesAnEmptyListingForATableWithNoMacro)
{
    write_table("NONE.BIN", empty_table());
    expect_messages(run({"NONE.BIN"}), "");
    // ASSERT leaves the test here if the listing is absent; file_size would throw on a missing
    // file.
    ASSERT_TRUE(fs::exists(dir / "NONE.kbl"));
    EXPECT_EQ(fs::file_size(dir / "NONE.kbl"), 0u);
}

TEST_F(EndToEnd, IgnoresBytesAfterTheTable)
{
    std::vector<unsigned char> image = file_image(dir_table());
    // The table's size is a minimum, not an exact length: 5000 bytes too many are accepted, while
    // the test of short files shows that one byte too few is refused.
    image.insert(image.end(), 5000, 0xFF);
    write_file(dir / "LONG.BIN", image);
    expect_messages(run({"LONG.BIN"}), "");
    EXPECT_EQ(listing("LONG.kbl"), DIR_LISTING);
}

TEST_F(EndToEnd, ConvertsAFileOfOver2GiBByItsTableAsAnyOther)
{
    // A 32-bit build opens files of any size, as a 64-bit one does. The file is
    // sparse: its length costs no disk.
    write_table("HUGE.BIN", dir_table());
    // 1 << 31 is 2147483648, one more than a signed 32-bit offset can hold. The shift is done in
    // uintmax_t because the result would not fit a 32-bit int. Extending the file leaves the table
    // at its start unchanged.
    fs::resize_file(dir / "HUGE.BIN", (std::uintmax_t{1} << 31) + MACRO_FILE_BYTES);
    expect_messages(run({"HUGE.BIN"}), "");
    EXPECT_EQ(listing("HUGE.kbl"), DIR_LISTING);
}

TEST_F(EndToEnd, RefusesShortAndMalformedFilesAndLeavesTheirListingsAlone)
{
    const std::vector<unsigned char> good = file_image(table_with(F1, text("dir")));
    fixture_table bad_head = empty_table(), bad_next = table_with(F1, text("ab")),
                  cycle = table_with(F1, text("ab")), bad_key = table_with(F1, raw_value(512));
    // Each of these tables departs from a valid one in a single place, so each refusal can be put
    // down to that one value.
    bad_head.heads[F2] = 1024;
    // Here the head is left as it was and the bad index sits in a node, so checking the heads
    // alone would not find it.
    bad_next.nodes[1].next = 1024;
    // Node 1 points back to node 0, so the chain runs 0, 1, 0 and on. Both indices are valid by
    // themselves; only the loop makes the table bad, and following it without a bound would never
    // end.
    cycle.nodes[1].next = 0;

    // EMPTY and SHORT fail on their length, SHORT by a single byte; the other four are built from
    // whole tables and fail on their contents.
    const struct {
        std::string name;
        std::vector<unsigned char> bytes;
    } files[] = {
        {"EMPTY", {}},
        {"SHORT", std::vector<unsigned char>(good.begin(), good.end() - 1)},
        {"HEAD", file_image(bad_head)},
        {"NEXT", file_image(bad_next)},
        {"CYCLE", file_image(cycle)},
        {"KEY", file_image(bad_key)},
    };
    std::vector<std::string> arguments;
    std::string messages;
    for (const auto& file : files) {
        write_file(dir / (file.name + ".BIN"), file.bytes);
        write_file(dir / (file.name + ".kbl"), OLD_LISTING);
        arguments.push_back(file.name + ".BIN");
        messages += "Invalid macro file \"" + file.name + ".BIN\"\n";
    }
    write_file(dir / "NEW.BIN", good);
    // The good file comes last, so its listing proves that six refusals in a row do not stop the
    // run.
    arguments.push_back("NEW.BIN");

    expect_messages(run(arguments), messages);
    for (const auto& file : files)
        EXPECT_EQ(listing(file.name + ".kbl"), OLD_LISTING) << file.name;
    EXPECT_EQ(listing("NEW.kbl"), "f1 Macro \"dir\"\r\n");
}

TEST_F(EndToEnd, ListsEachFileFromItsOwnTableOnly)
{
    // A refused file between two good ones must not let the earlier table through.
    fixture_table many = empty_table();
    // Ten macros on keys 100 to 109 give the first table plenty that would show in ONE.kbl if any
    // of it were carried over.
    for (int k = 100; k < 110; ++k)
        define_macro(many, k, text("x"));
    write_table("MANY.BIN", many);
    write_file(dir / "SHORT.BIN", std::string(100, '\0'));
    write_table("ONE.BIN", dir_table());

    expect_messages(run({"MANY.BIN", "SHORT.BIN", "ONE.BIN"}), "Invalid macro file \"SHORT.BIN\"\n");
    EXPECT_EQ(listing("ONE.kbl"), DIR_LISTING);
}

TEST_F(EndToEnd, ReportsAListingThatCannotBeCreated)
{
    write_table("KEYS.BIN", table_with(F1, text("dir")));
    // A directory cannot be opened for writing, so it blocks the listing's name without any change
    // of permissions.
    fs::create_directory(dir / "KEYS.kbl");
    // A name the file system takes whose listing name is one byte too long for it.
    const std::string stem(longest_name_in(dir) - 3, 'k');
    // If the limit is 255, the stem has 252 bytes: with ".b" the input's name takes 254 and fits,
    // while with ".kbl" the listing's takes 256.
    write_table(stem + ".b", table_with(F1, text("dir")));
    write_table("OK.BIN", dir_table());

    expect_messages(run({"KEYS.BIN", stem + ".b", "OK.BIN"}),
                    "Unable to create \"KEYS.kbl\"\n"
                    "Unable to create \"" + stem + ".kbl\"\n");
    EXPECT_TRUE(fs::is_directory(dir / "KEYS.kbl"));
    EXPECT_EQ(listing("OK.kbl"), DIR_LISTING);
}

TEST_F(EndToEnd, KeepsALongListingNameWhole)
{
    // Longer than any fixed name buffer: 1000 characters of directories and a long name.
    std::string path;
    // Four folders of 200 characters and a slash make 804; the file's 200 and ".kbl" bring the
    // listing's path to 1008. No single component is longer than 204, so only the length of the
    // whole path is put to the test.
    for (int depth = 0; depth < 4; ++depth)
        path += std::string(200, char('a' + depth)) + "/";
    fs::create_directories(dir / path);
    path += std::string(200, 'n');
    write_table(path + ".BIN", dir_table());

    expect_messages(run({path + ".BIN"}), "");
    EXPECT_EQ(listing(path + ".kbl"), DIR_LISTING);
}

TEST_F(EndToEnd, TakesTheLongestNameThatOpensAndRefusesALongerOne)
{
    // Linux takes paths of up to 4095 bytes; the folders are made one by one, from
    // inside, as no longer path can name them.
    if (ON_WINDOWS)
        GTEST_SKIP() << "Wine keeps a Windows name in a longer Unix path, which Linux would refuse";
    const fs::path start = fs::current_path();
    fs::current_path(dir);
    std::string folders;
    // The condition keeps room for a file name after the last folder. With a limit of 4095 the
    // loop stops at 20 folders, 4000 characters, and the name gets 4095 - 4000 - 4 = 91 letters
    // before ".BIN".
    while (folders.size() + 200 + 6 < LONGEST_FILE_NAME) {
        const std::string folder(199, static_cast<char>('a' + folders.size() / 200));
        fs::create_directory(folders + folder);
        folders += folder + "/";
    }
    const std::string stem = folders + std::string(LONGEST_FILE_NAME - folders.size() - 4, 'k');
    const std::string longest = stem + ".BIN", longer = stem + "k.BIN";
    ASSERT_EQ(longest.size(), LONGEST_FILE_NAME);
    write_file(longest, file_image(dir_table()));
    // The working directory belongs to the whole test process, so it is put back before the run
    // and again after the listing is read.
    fs::current_path(start);

    expect_messages(run({longest, longer}), "Unable to open \"" + longer + "\"\n");
    // The listing's path is as long as the input's, since .kbl and .BIN have the same length.
    // Prefixed with dir it would pass the limit, so it is read by its relative name from inside.
    fs::current_path(dir);
    const std::string written = read_file(stem + ".kbl");
    fs::current_path(start);
    EXPECT_EQ(written, DIR_LISTING);
}

TEST_F(EndToEnd, ReportsAListingThatCannotBeWrittenAndGoesOn)
{
    if (ON_WINDOWS)
        GTEST_SKIP() << "Windows has no device that refuses writes, and its devices are no listings";
    ASSERT_TRUE(fs::exists("/dev/full")) << "needs a device that refuses every write";
    write_table("FULL.BIN", dir_table());
    // /dev/full can be opened for writing but fails each write with "no space left", so the
    // listing gets past its creation and the message must be about writing.
    fs::create_symlink("/dev/full", dir / "FULL.kbl");
    write_table("OK.BIN", dir_table());

    expect_messages(run({"FULL.BIN", "OK.BIN"}), "Unable to write \"FULL.kbl\"\n");
    EXPECT_EQ(listing("OK.kbl"), DIR_LISTING);
}

TEST_F(EndToEnd, NeverWritesTheListingOverItsOwnInput)
{
    const std::vector<unsigned char> image = file_image(dir_table());
    // In the hard link case input and listing are one file under two names, neither of them a link
    // that could be resolved to the other, so comparing paths would miss it.
    const struct {
        const char* what;
        std::string argument;
        // The lambdas capture nothing and so convert to this plain function pointer; that is why
        // the folder is passed as a parameter.
        void (*make)(const fs::path& dir);
        bool symbolic;  // needs a symbolic link
    } cases[] = {
        {"an input named .kbl", "KEYS.kbl", [](const fs::path& d) { fs::rename(d / "KEYS.BIN", d / "KEYS.kbl"); },
         false},
        {"a hard link named like the listing", "KEYS.BIN",
         [](const fs::path& d) { fs::create_hard_link(d / "KEYS.BIN", d / "KEYS.kbl"); }, false},
        {"a symbolic link named like the listing", "KEYS.BIN",
         [](const fs::path& d) { fs::create_symlink("KEYS.BIN", d / "KEYS.kbl"); }, true},
        {"an input reached through a symbolic link of the listing's name", "KEYS.kbl",
         [](const fs::path& d) { fs::create_symlink("KEYS.BIN", d / "KEYS.kbl"); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (ON_WINDOWS && c.symbolic) {
            std::cout << "[ skipped  ] " << c.what << ": symbolic links need a right Windows users lack\n";
            continue;
        }
        // Each case starts from an empty folder: a KEYS.kbl left by the case before would make the
        // creation of the next link fail.
        remove_tree(dir);
        fs::create_directory(dir);
        write_file(dir / "KEYS.BIN", image);
        // Must follow the writing of KEYS.BIN, which the cases rename or link to.
        c.make(dir);
        write_table("OK.BIN", dir_table());

        expect_messages(run({c.argument, "OK.BIN"}), "Unable to create \"KEYS.kbl\"\n");
        // Whichever way the case was built, KEYS.kbl leads to the input's bytes, so this shows
        // that the input was neither emptied nor overwritten before the refusal.
        EXPECT_EQ(listing("KEYS.kbl"), std::string(image.begin(), image.end()));
        EXPECT_EQ(listing("OK.kbl"), DIR_LISTING);
    }
}
