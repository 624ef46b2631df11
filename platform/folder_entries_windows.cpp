/*
 * Lists one folder at a time through a Windows search whose handle, last result and name buffer
 * are static, so walks cannot overlap. Starting the search already yields its first entry, so
 * opening keeps that entry and a flag, and the first request for an entry uses it up before asking
 * the system for more. Names go in and come out as UTF-8 and are wide in between.
 */
#include "platform/folder_entries.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

#include "platform/windows_names.h"

// Invalid both when no folder is open and when the open one has no entries at all.
static HANDLE search = INVALID_HANDLE_VALUE;
static WIN32_FIND_DATAW found;
static bool found_waiting = false;  // the first entry, which the search's start gave
static wchar_t pattern[WIDE_NAME_CHARS];
// One UTF-16 unit becomes at most 3 bytes of UTF-8, and cFileName holds at most MAX_PATH units.
static char name_text[3 * MAX_PATH + 1];

bool open_folder(const char* path, int& error)
{
    // The folder's name, then \*, which the search takes.
    const std::size_t length = std::strlen(path);
    // The length is given without the closing zero, so none is written here; the wcscpy below adds
    // it. The 3 units held back are for a backslash, the star and that zero.
    const int wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, static_cast<int>(length), pattern,
                                         static_cast<int>(WIDE_NAME_CHARS - 3));
    if (wide == 0 && length > 0) {
        error = static_cast<int>(GetLastError());
        return false;
    }
    const bool separated = wide > 0 && (pattern[wide - 1] == L'\\' || pattern[wide - 1] == L'/');
    std::wcscpy(pattern + wide, separated ? L"*" : L"\\*");
    const wchar_t* const search_for = long_form(pattern);
    if (search_for == nullptr) {
        error = ERROR_FILENAME_EXCED_RANGE;
        return false;
    }
    search = FindFirstFileExW(search_for, FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                              FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        error = static_cast<int>(GetLastError());
        // A folder with no entry at all, a drive's root, has nothing to give.
        if (error != ERROR_FILE_NOT_FOUND)
            return false;
    }
    found_waiting = search != INVALID_HANDLE_VALUE;
    return true;
}

bool next_folder_entry(const char*& name, entry_kind& kind, int& error)
{
    error = 0;
    for (;;) {
        if (!found_waiting) {
            // The folder opened with nothing to give, so this is a plain end, with error still 0.
            if (search == INVALID_HANDLE_VALUE)
                return false;
            if (!FindNextFileW(search, &found)) {
                if (GetLastError() != ERROR_NO_MORE_FILES)
                    error = static_cast<int>(GetLastError());
                return false;
            }
        }
        // Cleared before the skips below; otherwise continue would examine the same entry forever.
        found_waiting = false;
        if (std::wcscmp(found.cFileName, L".") == 0 || std::wcscmp(found.cFileName, L"..") == 0)
            continue;
        if (!utf8_text(found.cFileName, static_cast<int>(std::wcslen(found.cFileName)), name_text, sizeof name_text))
            continue;
        const DWORD attributes = found.dwFileAttributes;
        const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // dwReserved0 holds a reparse tag only when the attribute is set. Folders with tags other
        // than symbolic links and mount points count as ordinary folders and are walked.
        const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                          (found.dwReserved0 == IO_REPARSE_TAG_SYMLINK || found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
        kind = !folder ? entry_kind::other : link ? entry_kind::link_to_folder : entry_kind::folder;
        name = name_text;
        return true;
    }
}

void close_folder()
{
    if (search != INVALID_HANDLE_VALUE)
        FindClose(search);
    // Resetting the handle makes a second close harmless and a later request for an entry return
    // false.
    search = INVALID_HANDLE_VALUE;
    found_waiting = false;
}
