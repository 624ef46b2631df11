// Names as the Windows half gives them to the wide calls.

#include "platform/windows_names.h"
#include "platform/windows_wildcards.h"

#include <cwchar>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_files.h"

namespace {

wchar_t buffer[WIDE_NAME_CHARS];

std::wstring given(const char* name)
{
    const wchar_t* const wide = wide_file_name(name, buffer);
    return wide == nullptr ? L"(null)" : std::wstring(wide);
}

std::wstring long_form_of(const std::wstring& name)
{
    name.copy(buffer, name.size());
    buffer[name.size()] = L'\0';
    const wchar_t* const wide = long_form(buffer);
    return wide == nullptr ? L"(null)" : std::wstring(wide);
}

}  // namespace

TEST(WideFileName, TakesTheLongFormWhenTheFullPathIsLongNotOnlyTheNameForFilesAndPatterns)
{
    // A short name in a folder deep enough that its full path passes 260 characters.
    const std::filesystem::path top = make_temp_dir();
    std::wstring deep = L"\\\\?\\" + std::filesystem::absolute(top).wstring();
    while (deep.size() < 300) {
        deep += L"\\" + std::wstring(60, L'd');
        ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr)) << "cannot make the folders";
    }
    wchar_t start[MAX_PATH * 4];
    ASSERT_NE(GetCurrentDirectoryW(static_cast<DWORD>(std::size(start)), start), 0u);
    if (!SetCurrentDirectoryW(deep.c_str())) {
        remove_tree(top);
        GTEST_SKIP() << "this system does not enter a folder so deep";
    }
    const std::wstring in_deep_folder = given("KEYS.BIN");
    const std::wstring forward = given("sub/KEYS.BIN");
    // A wildcard pattern, as the search for its files takes it (Wine searches a
    // deep folder without the long form too; Windows does not).
    const std::wstring pattern = long_form_of(L"sub\\*.BIN");
    SetCurrentDirectoryW(start);

    EXPECT_EQ(in_deep_folder, deep + L"\\KEYS.BIN");
    EXPECT_EQ(forward, deep + L"\\sub\\KEYS.BIN");
    EXPECT_EQ(pattern, deep + L"\\sub\\*.BIN");
    // Where the full path is short, the name goes as it is.
    EXPECT_EQ(given("KEYS.BIN"), L"KEYS.BIN");
    EXPECT_EQ(given("NUL"), L"NUL");
    EXPECT_EQ(long_form_of(L"*.BIN"), L"*.BIN");
    remove_tree(top);
}

TEST(WideFileName, RefusesANameTheWideCallsCannotTake)
{
    EXPECT_EQ(given("\xff not UTF-8"), L"(null)");
    EXPECT_EQ(given(std::string(WIDE_NAME_CHARS - 10, 'k').c_str()), L"(null)");
}

TEST(MatchesLongName, AsWindowsToolsMatchWildcards)
{
    const struct {
        const wchar_t* pattern;
        const wchar_t* name;
        bool matches;
    } cases[] = {
        {L"*.BIN", L"KEYS.BIN", true},   {L"*.BIN", L"keys.bin", true},    {L"*.BIN", L"KEYS.BINOLD", false},
        {L"*.BIN", L"KEYS.BIN.OLD", false}, {L"*.*", L"KEYS", true},       {L"*.*", L"KEYS.BIN", true},
        {L"KEYS.*", L"KEYS", true},      {L"KEYS.*", L"KEYSX", false},    {L"K?YS.BIN", L"KEYS.BIN", true},
        {L"KEYS.BI?", L"KEYS.BI", true}, {L"KEYS.BI?", L"KEYS.BINX", false}, {L"*", L"a", true},
        {L"a*b*c", L"aXbYc", true},      {L"a*b*c", L"aXbY", false},      {L"Клавиши.*", L"КЛАВИШИ.BIN", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matches_long_name(c.pattern, c.name), c.matches)
            << std::string(c.pattern, c.pattern + std::wcslen(c.pattern)).size();
}
