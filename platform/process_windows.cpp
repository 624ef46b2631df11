#include "platform/process.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <cstring>
#include <cwchar>

#include "platform/message.h"
#include "platform/stop_requests.h"
#include "platform/windows_names.h"
#include "platform/windows_wildcards.h"

// A drive with no disk in it fails the open instead of asking in a dialog; a
// standard stream the program was started without takes no message.
static void ready_process()
{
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
}

void start_batch()
{
    ready_process();
    catch_stop_requests();
}

// Windows has no signal for a reader that went away: the write fails.
void start_reading_command()
{
    ready_process();
}

// An argument in UTF-8, as the conversions take it.
static char name[3 * WIDE_NAME_CHARS];

static void take_wide(const wchar_t* wide, argument_kind kind, void (*take)(const char* name, argument_kind kind))
{
    if (utf8_text(wide, static_cast<int>(std::wcslen(wide)), name, sizeof name))
        take(name, kind);
}

void for_each_file_name(int argc, char* argv[], void (*take)(const char* name, argument_kind kind))
{
    // The wide command line holds every name in any script; the narrow argv only
    // those of the ANSI code page, so it serves only when the wide one cannot be had.
    int count = 0;
    wchar_t** const arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr) {
        for (int i = 1; i < argc; ++i)
            take(argv[i], argument_kind::file_name);
        return;
    }
    for (int i = 1; i < count; ++i) {
        const wildcard_result result = std::wcspbrk(arguments[i], L"*?") == nullptr
                                           ? wildcard_result::no_match
                                           : expand_wildcards(arguments[i], take);
        if (result != wildcard_result::matched)
            take_wide(arguments[i],
                      result == wildcard_result::out_of_memory ? argument_kind::unlisted_pattern
                                                               : argument_kind::file_name,
                      take);
    }
    LocalFree(arguments);
}

void for_each_argument(int argc, char* argv[], void (*take)(const char* argument))
{
    int count = 0;
    wchar_t** const arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr) {
        for (int i = 1; i < argc; ++i)
            take(argv[i]);
        return;
    }
    for (int i = 1; i < count; ++i) {
        if (utf8_text(arguments[i], static_cast<int>(std::wcslen(arguments[i])), name, sizeof name))
            take(name);
    }
    LocalFree(arguments);
}

static wchar_t wide_pattern[WIDE_NAME_CHARS];

void for_each_match(const char* argument, void (*take)(const char* name, argument_kind kind))
{
    wildcard_result result = wildcard_result::no_match;
    if (std::strpbrk(argument, "*?") != nullptr &&
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, argument, -1, wide_pattern,
                            static_cast<int>(WIDE_NAME_CHARS)) > 0)
        result = expand_wildcards(wide_pattern, take);
    if (result != wildcard_result::matched)
        take(argument, result == wildcard_result::out_of_memory ? argument_kind::unlisted_pattern
                                                                : argument_kind::file_name);
}
