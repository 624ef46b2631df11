// JSON text, as the check's report and the web page write it: strings escaped as
// JavaScript's JSON.stringify escapes them, so that both give the same bytes, and
// bytes in base64. A string's bytes that are UTF-8 go as they are; a byte that is
// no part of UTF-8 (a name in another encoding) is written as \udcXX, a lone
// surrogate that carries the byte, which Python's surrogateescape reads back as
// that byte: every name comes back exact.
#pragma once

#include <cstddef>
#include <string_view>

// Where text goes, a piece at a time.
using text_sink = void (*)(std::string_view piece);

// The bytes as a JSON string, quotes included.
void put_json_string(text_sink put, std::string_view bytes);

// Bytes in base64 (RFC 4648, with padding), given in pieces of any size: a piece's
// last one or two bytes wait for the next piece, or for finish_base64.
struct base64_state {
    unsigned char waiting[2];
    int waiting_count = 0;
};

void put_base64(text_sink put, base64_state& state, const unsigned char* bytes, std::size_t size);
void finish_base64(text_sink put, base64_state& state);
