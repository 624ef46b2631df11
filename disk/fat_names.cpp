#include "disk/fat_names.h"

#include "disk/little_endian.h"

// Code page 437 from 0x80 on, as Unicode.
static const std::uint16_t code_page_437_high[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

constexpr std::uint32_t REPLACEMENT = 0xFFFD;

static void put_code_point(bounded_text& text, std::uint32_t code)
{
    char bytes[4];
    int count = 0;
    if (code < 0x80) {
        bytes[count++] = static_cast<char>(code);
    } else if (code < 0x800) {
        bytes[count++] = static_cast<char>(0xC0 | code >> 6);
        bytes[count++] = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        bytes[count++] = static_cast<char>(0xE0 | code >> 12);
        bytes[count++] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
        bytes[count++] = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        bytes[count++] = static_cast<char>(0xF0 | code >> 18);
        bytes[count++] = static_cast<char>(0x80 | (code >> 12 & 0x3F));
        bytes[count++] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
        bytes[count++] = static_cast<char>(0x80 | (code & 0x3F));
    }
    // A character is added whole or not at all, so that a cut path stays UTF-8.
    if (text.end - text.at >= count)
        put(text, {bytes, static_cast<std::size_t>(count)});
    else
        text.end = text.at;  // and nothing after it
}

// Whether a name may hold the character: no control, no separator of a path.
static bool fits_a_name(std::uint32_t code)
{
    return code >= 0x20 && code != 0x7F && code != '/' && code != '\\';
}

static void put_name_byte(bounded_text& text, unsigned char byte, bool lower)
{
    if (byte >= 0x80)
        put_code_point(text, code_page_437_high[byte - 0x80]);
    else if (!fits_a_name(byte))
        put_code_point(text, REPLACEMENT);
    else if (lower && byte >= 'A' && byte <= 'Z')
        put_code_point(text, byte - 'A' + 'a');
    else
        put_code_point(text, byte);
}

void put_short_name(bounded_text& text, const unsigned char* entry, bool first_replaced)
{
    const bool lower_name = (entry[12] & 0x08) != 0;
    const bool lower_extension = (entry[12] & 0x10) != 0;
    int name_end = 8;
    while (name_end > 0 && entry[name_end - 1] == ' ')
        --name_end;
    int extension_end = 11;
    while (extension_end > 8 && entry[extension_end - 1] == ' ')
        --extension_end;
    for (int i = 0; i < name_end; ++i) {
        if (i == 0 && first_replaced)
            put(text, "_");
        else
            put_name_byte(text, i == 0 && entry[0] == 0x05 ? 0xE5 : entry[i], lower_name);
    }
    if (extension_end > 8) {
        put(text, ".");
        for (int i = 8; i < extension_end; ++i)
            put_name_byte(text, entry[i], lower_extension);
    }
}

std::uint8_t short_name_checksum(const unsigned char* name)
{
    unsigned sum = 0;
    for (int i = 0; i < 11; ++i)
        sum = (((sum & 1) << 7) + (sum >> 1) + name[i]) & 0xFF;
    return static_cast<std::uint8_t>(sum);
}

void put_utf16(bounded_text& text, const std::uint16_t* units, int count)
{
    for (int i = 0; i < count; ++i) {
        std::uint32_t code = units[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = REPLACEMENT;
        }
        put_code_point(text, fits_a_name(code) ? code : REPLACEMENT);
    }
}

int long_name_piece(const unsigned char* entry, std::uint16_t (&units)[13], bool& ended)
{
    static const int offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    int count = 13;
    ended = false;
    for (int i = 0; i < 13; ++i) {
        units[i] = static_cast<std::uint16_t>(u16_at(entry + offsets[i]));
        if (units[i] == 0 && !ended) {
            ended = true;
            count = i;
        }
    }
    return count;
}
