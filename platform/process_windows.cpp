#include "platform/process.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <cwchar>

#include "platform/message.h"
#include "platform/stop_requests.h"
#include "platform/windows_names.h"
#include "platform/windows_wildcards.h"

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
