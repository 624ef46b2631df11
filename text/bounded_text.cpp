#include "text/bounded_text.h"

#include <charconv>
#include <cstring>

void put(bounded_text& text, std::string_view piece)
{
    const std::size_t room = static_cast<std::size_t>(text.end - text.at);
    const std::size_t size = piece.size() < room ? piece.size() : room;
    // An empty piece may hold no bytes at all, which memcpy may not be given.
    if (size > 0)
        std::memcpy(text.at, piece.data(), size);
    text.at += size;
    *text.at = '\0';
}

void put_number(bounded_text& text, std::int64_t number)
{
    char digits[NUMBER_TEXT_BYTES];
    put(text, number_text(number, digits));
}

std::string_view number_text(std::int64_t number, char (&digits)[NUMBER_TEXT_BYTES])
{
    const char* const end = std::to_chars(digits, digits + NUMBER_TEXT_BYTES, number).ptr;
    return {digits, static_cast<std::size_t>(end - digits)};
}
