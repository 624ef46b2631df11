#include "platform/message.h"

#include <cstring>

#include "platform/windows_calls.h"
#include "platform/windows_names.h"

// Room for a line about the longest name that reaches a message: an argument of
// the longest command line, with a file name of MAX_PATH put after its folder by
// the expansion of a wildcard; UTF-8 takes at most 3 bytes for a UTF-16 unit.
constexpr std::size_t LONGEST_LINE_CHARS = WIDE_NAME_CHARS + MAX_PATH + 64;
static char line[3 * LONGEST_LINE_CHARS];
static wchar_t wide_line[LONGEST_LINE_CHARS];

const std::string_view TEXT_LINE_END = "\r\n";

// Writes the line to a console as UTF-16, so that every name shows whatever the
// console's code page; to a file or a pipe as UTF-8. Either way in one call.
// Windows text ends its lines with carriage return and line feed.
bool write_message_line(message_stream stream, std::string_view what, std::string_view name)
{
    static constexpr std::string_view open_quote = " \"", close_quote = "\"\r\n";
    const std::size_t size = what.size() + open_quote.size() + name.size() + close_quote.size();
    if (size > sizeof line)
        return false;  // no name is that long
    char* at = line;
    for (const std::string_view piece : {what, open_quote, name, close_quote})
        at = static_cast<char*>(std::memcpy(at, piece.data(), piece.size())) + piece.size();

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
    return write_all(out, line, size) == size;
}

bool write_to_stream(message_stream stream, const char* bytes, std::size_t size, int& error)
{
    const HANDLE out = GetStdHandle(stream == message_stream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) {
        error = ERROR_INVALID_HANDLE;
        return false;
    }
    DWORD mode = 0;
    if (!GetConsoleMode(out, &mode)) {
        if (write_all(out, bytes, size) == size)
            return true;
        error = static_cast<int>(GetLastError());
        return false;
    }
    // To a console, a piece at a time, each ending before a character's first byte.
    while (size > 0) {
        std::size_t piece = size < LONGEST_LINE_CHARS / 2 ? size : LONGEST_LINE_CHARS / 2;
        while (piece < size && piece > 0 && (static_cast<unsigned char>(bytes[piece]) & 0xC0) == 0x80)
            --piece;
        const int length = MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(piece), wide_line,
                                               static_cast<int>(LONGEST_LINE_CHARS));
        DWORD written = 0;
        if (length <= 0 || !WriteConsoleW(out, wide_line, static_cast<DWORD>(length), &written, nullptr)) {
            error = static_cast<int>(GetLastError());
            return false;
        }
        bytes += piece;
        size -= piece;
    }
    return true;
}
