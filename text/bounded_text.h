// Text put together in room of a fixed size, and numbers written as text. What
// does not fit in the room is left out, and the text is always ended by a zero,
// so that no caller counts room of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct bounded_text {
    char* start;
    char* at;   // where the next piece goes
    char* end;  // the room's last byte, kept for the zero
};

// Starts an empty text in the room.
template <std::size_t N>
bounded_text text_in(char (&room)[N])
{
    static_assert(N > 0);
    room[0] = '\0';
    return {room, room, room + N - 1};
}

// Adds the piece, or as much of it as the room still takes.
void put(bounded_text& text, std::string_view piece);

// Adds the number in decimal.
void put_number(bounded_text& text, std::int64_t number);

inline std::string_view text_of(const bounded_text& text)
{
    return {text.start, static_cast<std::size_t>(text.at - text.start)};
}

// Room for any number of 64 bits in decimal: "-9223372036854775808".
constexpr std::size_t NUMBER_TEXT_BYTES = 20;

// The number in decimal, its digits written in the room given.
std::string_view number_text(std::int64_t number, char (&digits)[NUMBER_TEXT_BYTES]);
