#include "check/path_order.h"

#include <cstring>

namespace {

// The order compares keys made of the paths: each letter in lower case, each run of
// digits as a character that says how many digits its number has (leading zeros
// left out, 40 at most), then those digits, and a slash as the lowest character.
// A cursor gives a path's key one byte at a time, without making it.
struct key_cursor {
    const char* at;            // the next byte of the path
    const char* digits = nullptr;  // the digits of the number being given, past its leading zeros
    const char* digits_end = nullptr;
};

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The key's next byte, or -1 at its end.
int next_key_byte(key_cursor& cursor)
{
    if (cursor.digits != nullptr) {
        const int byte = static_cast<unsigned char>(*cursor.digits++);
        if (cursor.digits == cursor.digits_end)
            cursor.digits = nullptr;
        return byte;
    }
    const char c = *cursor.at;
    if (c == '\0')
        return -1;
    if (is_digit(c)) {
        const char* end = cursor.at;
        while (is_digit(*end))
            ++end;
        const char* first = cursor.at;
        while (first + 1 < end && *first == '0')
            ++first;
        const long length = end - first;
        cursor.at = end;
        cursor.digits = first;
        cursor.digits_end = end;
        return '0' + (length < 40 ? static_cast<int>(length) : 40);
    }
    ++cursor.at;
    if (c == '/')
        return 1;
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : static_cast<unsigned char>(c);
}

}  // namespace

int compare_paths(const char* a, const char* b)
{
    key_cursor key_a{a}, key_b{b};
    for (;;) {
        const int byte_a = next_key_byte(key_a), byte_b = next_key_byte(key_b);
        if (byte_a != byte_b)
            return byte_a < byte_b ? -1 : 1;
        if (byte_a < 0)
            return std::strcmp(a, b);
    }
}
