#include "platform/message.h"

#include <cstring>

#include "platform/windows_names.h"

static bool takes_messages[] = {true, true};  // standard output, standard error

void refuse_messages_on(message_stream stream)
{
    takes_messages[static_cast<int>(stream)] = false;
}

// Room for a line about the longest name that reaches a message: an argument of
// the longest command line, with a file name of MAX_PATH put after its folder by
// the expansion of a wildcard; UTF-8 takes at most 3 bytes for a UTF-16 unit.
constexpr std::size_t LONGEST_LINE_CHARS = WIDE_NAME_CHARS + MAX_PATH + 64;
static char line[3 * LONGEST_LINE_CHARS];
static wchar_t wide_line[LONGEST_LINE_CHARS];

// Writes the line to a console as UTF-16, so that every name shows whatever the
// console's code page; to a file or a pipe as UTF-8. Either way in one call.
static bool write_line(message_stream stream, std::size_t size)
{
    if (!takes_messages[static_cast<int>(stream)])
        return false;
    const HANDLE out = GetStdHandle(stream == message_stream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE)
        return false;
    DWORD mode = 0;
    if (GetConsoleMode(out, &mode)) {
        const int length = MultiByteToWideChar(CP_UTF8, 0, line, static_cast<int>(size), wide_line,
                                               static_cast<int>(LONGEST_LINE_CHARS));
        DWORD written = 0;
        return length > 0 && WriteConsoleW(out, wide_line, static_cast<DWORD>(length), &written, nullptr) &&
               written == static_cast<DWORD>(length);
    }
    for (const char* at = line; size > 0;) {
        DWORD written = 0;
        if (!WriteFile(out, at, static_cast<DWORD>(size), &written, nullptr) || written == 0)
            return false;
        at += written;
        size -= written;
    }
    return true;
}

void write_message(std::string_view what, std::string_view name)
{
    // Windows text ends its lines with carriage return and line feed.
    static constexpr std::string_view open_quote = " \"", close_quote = "\"\r\n";
    const std::size_t size = what.size() + open_quote.size() + name.size() + close_quote.size();
    if (size > sizeof line)
        return;  // no name is that long
    char* at = line;
    for (const std::string_view piece : {what, open_quote, name, close_quote})
        at = static_cast<char*>(std::memcpy(at, piece.data(), piece.size())) + piece.size();
    if (!write_line(message_stream::output, size))
        write_line(message_stream::error, size);
}
