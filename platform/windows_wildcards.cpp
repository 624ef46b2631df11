/*
 * Turns a wildcard pattern into the names of the files it matches and hands them to a callback.
 * find_matches lets the system search the folder, tests each name again with matches_long_name and
 * gathers the hits in a match_list. expand_wildcards calls take only after the search is over, so
 * that running out of memory hands over nothing rather than a part. The static buffers are shared
 * between calls, which must not overlap.
 */
#include "platform/windows_wildcards.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>

#include "platform/windows_names.h"

// A match, as its name is given, in UTF-16 and then in UTF-8; the pattern in the
// form the search takes.
static wchar_t match[WIDE_NAME_CHARS + MAX_PATH];
// One UTF-16 unit takes at most 3 bytes in UTF-8; a surrogate pair takes 4 for its two units.
static char name[3 * (WIDE_NAME_CHARS + MAX_PATH)];
static wchar_t search_pattern[WIDE_NAME_CHARS];

// The names a pattern matches, in UTF-8, one after another, each ended by a zero.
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
        // Adding size makes one step enough for a name of any length, the first included, when
        // list.room is still 0.
        const std::size_t room = 2 * list.room + size + 4096;
        // When realloc fails the old block stays valid, and list.names keeps it for
        // expand_wildcards to free.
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

static bool same_character(wchar_t a, wchar_t b)
{
    return a == b || CompareStringOrdinal(&a, 1, &b, 1, TRUE) == CSTR_EQUAL;
}

// The pattern's characters from pattern to pattern_end against the name's.
static bool matches(const wchar_t* pattern, const wchar_t* pattern_end, const wchar_t* name)
{
    for (; pattern < pattern_end; ++pattern) {
        if (*pattern == L'*') {
            // Lets * stand for nothing, then for one character more each time: with *.c and a.b.c
            // the rest .b.c fails and .c matches.
            for (const wchar_t* rest = name;; ++rest) {
                if (matches(pattern + 1, pattern_end, rest))
                    return true;
                if (*rest == L'\0')
                    return false;
            }
        }
        if (*name == L'\0')
            return *pattern == L'?' && matches(pattern + 1, pattern_end, name);
        if (*pattern != L'?' && !same_character(*pattern, *name))
            return false;
        ++name;
    }
    return *name == L'\0';
}

bool matches_long_name(const wchar_t* pattern, const wchar_t* name)
{
    const wchar_t* const end = pattern + std::wcslen(pattern);
    if (matches(pattern, end, name))
        return true;
    // A final .* also accepts a name without a dot: read*.* is tried as read* against readme.
    return end - pattern >= 2 && end[-2] == L'.' && end[-1] == L'*' && std::wcschr(name, L'.') == nullptr &&
           matches(pattern, end - 2, name);
}

// The files the pattern matches, after the pattern's folder as typed; false when
// it matches none.
static bool find_matches(const wchar_t* pattern, match_list& list)
{
    const std::size_t length = std::wcslen(pattern);
    if (length >= WIDE_NAME_CHARS)
        return false;
    // long_form may rewrite its buffer, so it gets a copy: pattern is still needed as typed.
    std::wmemcpy(search_pattern, pattern, length + 1);
    const wchar_t* const search_for = long_form(search_pattern);
    if (search_for == nullptr)
        return false;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileExW(search_for, FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    // Becomes the length of the part before the file name: 4 for src\*.c, 2 for C:*.c.
    std::size_t folder = length;
    while (folder > 0 && pattern[folder - 1] != L'\\' && pattern[folder - 1] != L'/' && pattern[folder - 1] != L':')
        --folder;
    bool matched = false;
    do {
        // The system's search also looks at short 8.3 names, so *.htm can find page.html; the test
        // of the long name drops it.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
            folder + std::wcslen(found.cFileName) >= std::size(match) ||
            !matches_long_name(pattern + folder, found.cFileName))
            continue;
        std::wmemcpy(match, pattern, folder);
        std::wcscpy(match + folder, found.cFileName);
        add_match(list, match);
        // Set even when add_match ran out of memory, so that the result is out_of_memory and not
        // no_match.
        matched = true;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return matched;
}

wildcard_result expand_wildcards(const wchar_t* pattern, void (*take)(const char* name, argument_kind kind))
{
    match_list list;
    wildcard_result result = wildcard_result::no_match;
    if (find_matches(pattern, list))
        result = list.complete ? wildcard_result::matched : wildcard_result::out_of_memory;
    // take gets pointers into list.names, which is freed after the loop: a name needed for longer
    // must be copied.
    for (std::size_t at = 0; result == wildcard_result::matched && at < list.length;
         at += std::strlen(list.names + at) + 1)
        take(list.names + at, argument_kind::file_name);
    std::free(list.names);
    return result;
}
