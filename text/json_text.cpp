/*
 * Writes bytes out as JSON strings and as base64 through a sink that takes one piece at a time, so
 * the output is never held whole. For a string, a scan lengthens a run of bytes that can go
 * unchanged, stepping over whole UTF-8 sequences, and sends the run when a byte needs an escape.
 * For base64, one or two bytes left over from a call stay in the caller's state and lead the next
 * group, so the finishing call must follow the last piece or those bytes are lost.
 */
#include "text/json_text.h"

namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";

// The length of the UTF-8 sequence at the start of bytes, or 0 when it is none:
// a well-formed sequence, shortest form, no surrogate, nothing above U+10FFFF.
std::size_t utf8_length(std::string_view bytes)
{
    const auto byte = [&](std::size_t n) { return static_cast<unsigned char>(bytes[n]); };
    // The first byte is read before any length check, so bytes must not be empty.
    const unsigned char first = byte(0);
    if (first < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    // C0 and C1 could start nothing but overlong forms of ASCII, so two-byte sequences begin at
    // C2.
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        // After E0, a second byte below A0 would be an overlong form; after ED, one above 9F would
        // be a surrogate.
        low = first == 0xE0 ? 0xA0 : 0x80;
        high = first == 0xED ? 0x9F : 0xBF;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        low = first == 0xF0 ? 0x90 : 0x80;
        high = first == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The size is tested first, so that byte(1) is not read past the end of a sequence cut short.
    if (bytes.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t n = 2; n < length; ++n) {
        if (byte(n) < 0x80 || byte(n) > 0xBF)
            return 0;
    }
    return length;
}

}  // namespace

void put_json_string(text_sink put, std::string_view bytes)
{
    put("\"");
    std::size_t plain = 0;  // the bytes at the start that go as they are
    while (plain < bytes.size()) {
        const unsigned char byte = static_cast<unsigned char>(bytes[plain]);
        if (byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\') {
            ++plain;
            continue;
        }
        const std::size_t length =
            byte >= 0x80 ? utf8_length(std::string_view(bytes.data() + plain, bytes.size() - plain)) : 0;
        if (length > 0) {
            plain += length;
            continue;
        }
        put(std::string_view(bytes.data(), plain));
        char escape[7] = {'\\', 'u', '0', '0', HEX_DIGITS[byte >> 4], HEX_DIGITS[byte & 0xF], 0};
        std::string_view text(escape, 6);
        switch (byte) {
        case '"': text = "\\\""; break;
        case '\\': text = "\\\\"; break;
        case '\b': text = "\\b"; break;
        case '\t': text = "\\t"; break;
        case '\n': text = "\\n"; break;
        case '\f': text = "\\f"; break;
        case '\r': text = "\\r"; break;
        default:
            if (byte >= 0x80) {
                escape[2] = 'd';
                escape[3] = 'c';
            }
        }
        put(text);
        bytes.remove_prefix(plain + 1);
        plain = 0;
    }
    put(bytes);
    put("\"");
}

namespace {

constexpr char BASE64_DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Three bytes as four digits, or one or two as two or three and padding.
void put_group(char* out, const unsigned char* group, std::size_t size)
{
    // A lone byte 4D gives the bits 4D0000 and so the digits 19 and 16: "TQ==".
    const unsigned bits = group[0] << 16 | (size > 1 ? group[1] << 8 : 0) | (size > 2 ? group[2] : 0);
    out[0] = BASE64_DIGITS[bits >> 18];
    out[1] = BASE64_DIGITS[bits >> 12 & 63];
    out[2] = size > 1 ? BASE64_DIGITS[bits >> 6 & 63] : '=';
    out[3] = size > 2 ? BASE64_DIGITS[bits & 63] : '=';
}

}  // namespace

void put_base64(text_sink put, base64_state& state, const unsigned char* bytes, std::size_t size)
{
    char digits[4096];
    std::size_t length = 0;
    if (state.waiting_count > 0) {
        unsigned char group[3] = {state.waiting[0], state.waiting[1], 0};
        std::size_t have = static_cast<std::size_t>(state.waiting_count);
        while (have < 3 && size > 0) {
            group[have++] = *bytes++;
            --size;
        }
        if (have < 3) {
            state.waiting[0] = group[0];
            state.waiting[1] = group[1];
            state.waiting_count = static_cast<int>(have);
            return;
        }
        put_group(digits, group, 3);
        length = 4;
        state.waiting_count = 0;
    }
    for (; size >= 3; bytes += 3, size -= 3) {
        // The buffer's size is a multiple of four, so length meets it exactly and no group is
        // split.
        if (length == sizeof digits) {
            put(std::string_view(digits, length));
            length = 0;
        }
        put_group(digits + length, bytes, 3);
        length += 4;
    }
    put(std::string_view(digits, length));
    for (std::size_t n = 0; n < size; ++n)
        state.waiting[n] = bytes[n];
    state.waiting_count = static_cast<int>(size);
}

void finish_base64(text_sink put, base64_state& state)
{
    if (state.waiting_count > 0) {
        char digits[4];
        put_group(digits, state.waiting, static_cast<std::size_t>(state.waiting_count));
        put(std::string_view(digits, 4));
    }
    state.waiting_count = 0;
}
