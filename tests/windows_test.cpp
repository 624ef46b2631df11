// What is Windows' own: names in any script through the wide calls, wildcards that
// the program expands as Windows tools do, in folders of any depth, devices that
// must not be read, drive letters and backslashes, a link to an input that another
// program holds, and message lines ending in carriage return and line feed, in
// UTF-8.

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "support/end_to_end.h"
#include "support/system.h"

namespace fs = std::filesystem;

namespace {

class OnWindows : public EndToEnd {
protected:
    void write_named(const std::string& name, const fixture_table& table)
    {
        write_file(dir / path_of(name), file_image(table));
    }
    std::string listing_named(const std::string& name) { return read_file(dir / path_of(name)); }
};

const std::string NAMES_IN_SCRIPTS[] = {"Клавиши", "日本語", "Πλήκτρα", "Müller", "€uro"};

}  // namespace

TEST_F(OnWindows, ConvertsNamesInAnyScript)
{
    std::vector<std::string> arguments;
    for (const std::string& stem : NAMES_IN_SCRIPTS) {
        write_named(stem + ".BIN", dir_table());
        arguments.push_back(stem + ".BIN");
    }
    expect_messages(run(arguments), "");
    for (const std::string& stem : NAMES_IN_SCRIPTS)
        EXPECT_EQ(listing_named(stem + ".kbl"), DIR_LISTING) << stem;
}

TEST_F(OnWindows, KeepsAnInputNamedLikeItsListingInAnyScript)
{
    const std::vector<unsigned char> image = file_image(dir_table());
    write_file(dir / path_of("€uro.kbl"), image);
    write_file(dir / path_of("Клавиши.kbl"), image);
    fs::create_hard_link(dir / path_of("Клавиши.kbl"), dir / path_of("Клавиши.BIN"));
    expect_messages(run({"€uro.kbl", "Клавиши.BIN"}),
                    "Unable to create \"€uro.kbl\"\nUnable to create \"Клавиши.kbl\"\n");
    EXPECT_EQ(listing_named("€uro.kbl"), std::string(image.begin(), image.end()));
    EXPECT_EQ(listing_named("Клавиши.kbl"), std::string(image.begin(), image.end()));
}

TEST_F(OnWindows, TakesFoldersWithBackslashesAndDriveLetters)
{
    fs::create_directory(dir / "sub");
    write_table("sub/KEYS.BIN", dir_table());
    write_table("FULL.BIN", table_with(F2, {}));
    const std::string full = name_of(fs::absolute(dir / "FULL.BIN"));
    ASSERT_EQ(full[1], ':') << "a drive-letter path: " << full;

    expect_messages(run({"sub\\KEYS.BIN", full, "sub\\MISSING.BIN"}),
                    "Unable to open \"sub\\MISSING.BIN\"\n");
    EXPECT_EQ(listing("sub/KEYS.kbl"), DIR_LISTING);
    EXPECT_EQ(listing("FULL.kbl"), "f2 Macro \r\n");
}

TEST_F(OnWindows, ExpandsWildcardsAsWindowsToolsDo)
{
    // The case of a name does not matter; folders and other extensions do not match.
    for (const char* name : {"a.bin", "B.BIN", "c.Bin"})
        write_table(name, dir_table());
    write_table("x.txt", dir_table());
    fs::create_directory(dir / "d.bin");
    fs::create_directory(dir / "sub");
    write_table("sub/e.bin", table_with(F2, {}));
    write_file(dir / "sub" / "short.bin", "short");

    expect_messages(run({"*.BIN", "sub\\*.bin", "NONE*.XYZ", "?.txt"}),
                    "Invalid macro file \"sub\\short.bin\"\n"
                    "Unable to open \"NONE*.XYZ\"\n");
    for (const char* name : {"a.kbl", "B.kbl", "c.kbl", "x.kbl"})
        EXPECT_EQ(listing(name), DIR_LISTING) << name;
    EXPECT_EQ(listing("sub/e.kbl"), "f2 Macro \r\n");
    EXPECT_FALSE(fs::exists(dir / "d.kbl"));
    EXPECT_FALSE(fs::exists(dir / "sub" / "short.kbl"));
}

TEST_F(OnWindows, RefusesDevicesWithoutReadingThem)
{
    // Reading CON or AUX waits for input that never comes; the run must not.
    write_table("OK.BIN", dir_table());
    expect_messages(run({"aux", "CON", "NUL", "COM1", "OK.BIN"}),
                    "Unable to open \"aux\"\nUnable to open \"CON\"\nUnable to open \"NUL\"\n"
                    "Unable to open \"COM1\"\n");
    EXPECT_EQ(listing("OK.kbl"), DIR_LISTING);
}

TEST_F(OnWindows, EndsMessageLinesWithCarriageReturnAndLineFeedInUtf8)
{
    const program_run result = run({"Нет.BIN", "none"});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.raw_out, "Unable to open \"\xD0\x9D\xD0\xB5\xD1\x82.BIN\"\r\nUnable to open \"none\"\r\n");
}

TEST_F(OnWindows, RefusesALinkToAnInputAnotherProgramHoldsAtOnce)
{
    // Another program holds the input open without letting others write it, as an
    // editor or a backup may: the listing, a hard link to that input, is refused
    // without waiting for the handle that would write it.
    // What a run takes that waits for nothing, Wine's start among it, is measured
    // first: the refusal may take a second more at most, not the 10 of the wait.
    using std::chrono::milliseconds;
    using std::chrono::steady_clock;
    auto start = steady_clock::now();
    expect_messages(run({"NONE.BIN"}), "Unable to open \"NONE.BIN\"\n");
    const auto start_up = std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
    write_table("KEYS.BIN", dir_table());
    fs::create_hard_link(dir / "KEYS.BIN", dir / "KEYS.kbl");
    held_file held{};
    ASSERT_TRUE(hold_file(dir / "KEYS.BIN", held));
    start = steady_clock::now();
    const program_run result = run({"KEYS.BIN"});
    const auto took = std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
    release_file(held);

    expect_messages(result, "Unable to create \"KEYS.kbl\"\n");
    EXPECT_LT(took.count(), start_up.count() + 1000) << "refused only after a wait";
    const std::vector<unsigned char> image = file_image(dir_table());
    EXPECT_EQ(listing("KEYS.BIN"), std::string(image.begin(), image.end()));
}

TEST_F(OnWindows, ExpandsAWildcardInAFolderPastTheClassicPathLimit)
{
    // The folder's full path passes 260 characters; the pattern is given from the
    // test's folder, so the search takes the long form as every open does.
    std::wstring deep = L"\\\\?\\" + fs::absolute(dir).wstring();
    std::string relative;
    while (deep.size() < 320) {
        deep += L"\\" + std::wstring(50, L'f');
        relative += std::string(50, 'f') + "\\";
        ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr)) << "cannot make the folders";
    }
    const std::vector<unsigned char> image = file_image(dir_table());
    for (const wchar_t* name : {L"\\A.BIN", L"\\B.BIN"}) {
        const HANDLE file = CreateFileW((deep + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        ASSERT_TRUE(file != INVALID_HANDLE_VALUE &&
                    WriteFile(file, image.data(), static_cast<DWORD>(image.size()), &written, nullptr));
        CloseHandle(file);
    }
    expect_messages(run({relative + "*.BIN"}), "");
    for (const wchar_t* name : {L"\\A.kbl", L"\\B.kbl"}) {
        const HANDLE file = CreateFileW((deep + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        char bytes[256];
        DWORD got = 0;
        const bool read = file != INVALID_HANDLE_VALUE && ReadFile(file, bytes, sizeof bytes, &got, nullptr);
        CloseHandle(file);
        EXPECT_TRUE(read) << "no listing " << name_of(fs::path(name));
        EXPECT_EQ(std::string(bytes, read ? got : 0), DIR_LISTING);
    }
}

TEST_F(OnWindows, MatchesWildcardsByTheLongNameOnly)
{
    // The system's search also matches a file's short 8.3 name, KEYS~1.BIN for
    // KEYS.BINOLD: *.BIN must not take it, or its listing would replace KEYS.BIN's.
    write_table("KEYS.BIN", dir_table());
    write_table("KEYS.BINOLD", table_with(F2, {}));
    write_table("NOTES", table_with(F2, {}));
    expect_messages(run({"*.BIN", "NOTES.*"}), "");
    EXPECT_EQ(listing("KEYS.kbl"), DIR_LISTING);
    EXPECT_EQ(listing("NOTES.kbl"), "f2 Macro \r\n");
}

TEST_F(OnWindows, ChecksNamesInAnyScriptWildcardsAndDevicesWithoutOpeningThem)
{
    std::vector<std::string> arguments;
    for (const std::string& stem : NAMES_IN_SCRIPTS) {
        write_named(stem + ".BIN", dir_table());
        arguments.push_back(stem + ".BIN");
    }
    write_table("KEYS.BINOLD", table_with(F2, {}));
    expect_messages(run(arguments), "");
    run_options check;
    check.program = "macrolist-check";
    const program_run result = run_macrolist(dir, {"*.BIN", "COM1", "CON"}, check);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "");
    std::set<std::string> rows;
    for (std::size_t start = result.out.find('\n') + 1, end; start < result.out.size(); start = end + 1) {
        end = result.out.find('\n', start);
        const std::string row = result.out.substr(start, end - start);
        rows.insert(row.substr(0, row.find(",macrolist-check")));
    }
    EXPECT_EQ(rows.size(), std::size(NAMES_IN_SCRIPTS) + 2) << result.out;
    for (const std::string& stem : NAMES_IN_SCRIPTS) {
        const bool listed = std::any_of(rows.begin(), rows.end(), [&](const std::string& row) {
            return row.rfind(stem + ".BIN,listing,,," + stem + ".kbl,1,4608,", 0) == 0;
        });
        EXPECT_TRUE(listed) << stem << " in " << result.out;
    }
    EXPECT_EQ(rows.count("COM1,unreadable,\"Unable to open \"\"COM1\"\"\",\"a device, not a file\",,,,,,"), 1u)
        << result.out;
    EXPECT_EQ(rows.count("CON,unreadable,\"Unable to open \"\"CON\"\"\",\"a device, not a file\",,,,,,"), 1u)
        << result.out;
}
