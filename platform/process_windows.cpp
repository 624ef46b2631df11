#include "platform/process.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/message.h"
#include "platform/stop_requests.h"
#include "platform/windows_names.h"

void start_batch()
{
    // A drive with no disk in it fails the open instead of asking in a dialog.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    const struct {
        DWORD handle;
        message_stream stream;
    } streams[] = {{STD_OUTPUT_HANDLE, message_stream::output}, {STD_ERROR_HANDLE, message_stream::error}};
    for (const auto& s : streams) {
        const HANDLE handle = GetStdHandle(s.handle);
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
            refuse_messages_on(s.stream);
    }
    catch_stop_requests();
}

// The names arrive here in UTF-8, one at a time.
static char name[3 * (WIDE_NAME_CHARS + MAX_PATH)];
static wchar_t match[WIDE_NAME_CHARS + MAX_PATH];

static void convert_wide(const wchar_t* wide, void (*convert)(const char* name))
{
    if (utf8_text(wide, static_cast<int>(std::wcslen(wide)), name, sizeof name))
        convert(name);
}

// The names a pattern matches, in UTF-8, one after another, each ended by a zero:
// all are found before the first is converted, since a folder's search may go on
// to return files created in it after the search began, such as the listings the
// conversions write.
struct match_list {
    char* names = nullptr;
    std::size_t length = 0, room = 0;
    bool complete = true;  // false when memory ran out
};

static void add_match(match_list& list, const wchar_t* wide)
{
    if (!list.complete || !utf8_text(wide, static_cast<int>(std::wcslen(wide)), name, sizeof name))
        return;
    const std::size_t size = std::strlen(name) + 1;
    if (list.room - list.length < size) {
        const std::size_t room = 2 * list.room + size + 4096;
        char* const grown = static_cast<char*>(std::realloc(list.names, room));
        if (grown == nullptr) {
            list.complete = false;
            return;
        }
        list.names = grown;
        list.room = room;
    }
    std::memcpy(list.names + list.length, name, size);
    list.length += size;
}

// The files the pattern matches, in the system's order, after the pattern's
// folder; false when it matches none. Folders do not match.
static bool find_matches(const wchar_t* pattern, match_list& list)
{
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileExW(pattern, FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    std::size_t folder = std::wcslen(pattern);
    while (folder > 0 && pattern[folder - 1] != L'\\' && pattern[folder - 1] != L'/' && pattern[folder - 1] != L':')
        --folder;
    bool matched = false;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || folder + std::wcslen(found.cFileName) >= std::size(match))
            continue;
        std::wmemcpy(match, pattern, folder);
        std::wcscpy(match + folder, found.cFileName);
        add_match(list, match);
        matched = true;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return matched;
}

// Calls convert with every file the pattern matches; false when it matches none.
// When memory for the list runs out, the pattern is reported, and none of its
// files converted.
static bool convert_matches(const wchar_t* pattern, void (*convert)(const char* name))
{
    match_list list;
    const bool matched = find_matches(pattern, list);
    if (matched && !list.complete && utf8_text(pattern, static_cast<int>(std::wcslen(pattern)), name, sizeof name))
        write_message("Unable to open", name);
    for (std::size_t at = 0; matched && list.complete && at < list.length; at += std::strlen(list.names + at) + 1)
        convert(list.names + at);
    std::free(list.names);
    return matched;
}

void for_each_file_name(int argc, char* argv[], void (*convert)(const char* name))
{
    // The wide command line holds every name in any script; the narrow argv only
    // those of the ANSI code page, so it serves only when the wide one cannot be had.
    int count = 0;
    wchar_t** const arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr) {
        for (int i = 1; i < argc; ++i)
            convert(argv[i]);
        return;
    }
    for (int i = 1; i < count; ++i) {
        // As Windows tools do, the program expands * and ? itself; a pattern that
        // matches nothing is taken as a name.
        const bool pattern = std::wcspbrk(arguments[i], L"*?") != nullptr;
        if (!pattern || !convert_matches(arguments[i], convert))
            convert_wide(arguments[i], convert);
    }
    LocalFree(arguments);
}
