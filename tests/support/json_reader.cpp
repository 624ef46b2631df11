/*
 * Parses JSON text by recursive descent into a tree of json_value and looks members up in it.
 * read_json starts a reader at byte 0, and value calls itself for array items and object members,
 * and string for names and texts. These share one position, at, which moves forward only as input
 * is accepted. A failure returns false through every level, with the message kept in error.
 */
#include "support/json_reader.h"

namespace {

struct reader {
    std::string_view text;
    // Never passes text.size(): take relies on this, as substr throws for a start beyond the end.
    std::size_t at = 0;
    std::string error;

    // Keeps the first message only, so the innermost cause survives when a caller fails again on
    // the way out. It returns false so that callers can write return fail(...).
    bool fail(const char* why)
    {
        if (error.empty())
            error = std::string(why) + " at byte " + std::to_string(at);
        return false;
    }

    void skip_blanks()
    {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
            ++at;
    }

    // Moves on only when the whole word matches, so a failed take can be followed by a try for
    // something else. It does not look at what comes after the word: in "nullx" the x is left for
    // the caller to reject.
    bool take(std::string_view word)
    {
        if (text.substr(at, word.size()) != word)
            return false;
        at += word.size();
        return true;
    }

    // Takes the shortest UTF-8 form for the code, one to four bytes. 0xE9 needs two: 0xC0 | 3
    // gives C3, and 0x80 | 0x29 gives A9.
    static void put_utf8(std::string& out, std::uint32_t code)
    {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | code >> 6);
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | code >> 12);
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | code >> 18);
            out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    bool hex4(std::uint32_t& code)
    {
        code = 0;
        for (int n = 0; n < 4; ++n, ++at) {
            if (at >= text.size())
                return fail("a \\u escape cut short");
            const char c = text[at];
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0)
                return fail("a \\u escape with no hexadecimal digit");
            code = code * 16 + static_cast<std::uint32_t>(digit);
        }
        return true;
    }

    // Appends to out without clearing it, so callers pass an empty string. On failure out keeps
    // what was read up to there.
    bool string(std::string& out)
    {
        if (!take("\""))
            return fail("no string");
        while (true) {
            if (at >= text.size())
                return fail("a string with no end");
            const unsigned char c = static_cast<unsigned char>(text[at++]);
            if (c == '"')
                return true;
            if (c < 0x20)
                return fail("a control character in a string");
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (at >= text.size())
                return fail("an escape cut short");
            const char escape = text[at++];
            switch (escape) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                std::uint32_t code = 0;
                if (!hex4(code))
                    return false;
                if (code >= 0xD800 && code <= 0xDBFF && take("\\u")) {
                    std::uint32_t low = 0;
                    if (!hex4(low) || low < 0xDC00 || low > 0xDFFF)
                        return fail("a high surrogate with no low one");
                    put_utf8(out, 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00));
                } else if (code >= 0xDC80 && code <= 0xDCFF) {
                    out += static_cast<char>(code - 0xDC00);
                } else if (code >= 0xD800 && code <= 0xDFFF) {
                    return fail("a lone surrogate that carries no byte");
                } else {
                    put_utf8(out, code);
                }
                break;
            }
            default: return fail("an unknown escape");
            }
        }
    }

    // Reads one value at the current position, after blanks, and leaves any blanks behind it to
    // the caller. The outermost value has depth 0; the limit bounds the recursion, and so the
    // stack that deeply nested input can use.
    bool value(json_value& out, int depth)
    {
        if (depth > 64)
            return fail("values nested too deep");
        skip_blanks();
        if (at >= text.size())
            return fail("no value");
        const char c = text[at];
        if (take("null")) {
            out.is = json_value::kind::null;
        } else if (take("true") || take("false")) {
            out.is = json_value::kind::boolean;
            // The word has been taken already, so its last two letters tell which it was: "ue" for
            // true, "se" for false.
            out.truth = text[at - 1] == 'e' && text[at - 2] == 'u';
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            out.is = json_value::kind::number;
            const bool negative = take("-");
            if (at >= text.size() || text[at] < '0' || text[at] > '9')
                return fail("a number with no digit");
            // A 0 may stand alone, but 01 is refused, as JSON has no leading zeros.
            if (text[at] == '0' && at + 1 < text.size() && text[at + 1] >= '0' && text[at + 1] <= '9')
                return fail("a number with a leading zero");
            std::int64_t number = 0;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9')
                number = number * 10 + (text[at++] - '0');
            if (at < text.size() && (text[at] == '.' || text[at] == 'e' || text[at] == 'E'))
                return fail("a number that is not whole");
            out.number = negative ? -number : number;
        } else if (c == '"') {
            out.is = json_value::kind::string;
            return string(out.text);
        } else if (c == '[') {
            out.is = json_value::kind::array;
            ++at;
            skip_blanks();
            if (take("]"))
                return true;
            // A comma always leads to another value, so [1,] fails with "no value" at the bracket.
            do {
                // The item is filled in place; the recursion adds only to the item's own vectors,
                // so the reference from back() stays valid.
                out.items.emplace_back();
                if (!value(out.items.back(), depth + 1))
                    return false;
                skip_blanks();
            } while (take(","));
            if (!take("]"))
                return fail("an array with no end");
        } else if (c == '{') {
            out.is = json_value::kind::object;
            ++at;
            skip_blanks();
            if (take("}"))
                return true;
            do {
                skip_blanks();
                std::string name;
                if (!string(name))
                    return false;
                skip_blanks();
                if (!take(":"))
                    return fail("a member with no colon");
                for (const auto& member : out.members) {
                    if (member.name == name)
                        return fail("a member named twice");
                }
                out.members.push_back({name, json_value{}});
                if (!value(out.members.back().value, depth + 1))
                    return false;
                skip_blanks();
            } while (take(","));
            if (!take("}"))
                return fail("an object with no end");
        } else {
            return fail("no value");
        }
        return true;
    }
};

}  // namespace

const json_value* json_value::find(std::string_view name) const
{
    for (const auto& member : members) {
        if (member.name == name)
            return &member.value;
    }
    return nullptr;
}

const json_value& json_value::operator[](std::string_view name) const
{
    // Static, because the caller gets a reference that must outlive the call. It has no members,
    // so a chain of lookups past a missing name goes on giving null.
    static const json_value none;
    const json_value* found = find(name);
    return found != nullptr ? *found : none;
}

bool read_json(std::string_view text, json_value& value, std::string& error)
{
    reader in{text, 0, {}};
    // Clears whatever the caller's value held, since the reader only adds to items, members and
    // text.
    value = json_value{};
    if (!in.value(value, 0))
        return error = in.error, false;
    // Blanks may follow the value, but a second value, as in "1 2", is an error.
    in.skip_blanks();
    if (in.at != text.size()) {
        error = "more after the value at byte " + std::to_string(in.at);
        return false;
    }
    return true;
}
