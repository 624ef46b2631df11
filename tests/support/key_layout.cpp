#include "support/key_layout.h"

#include <array>
#include <initializer_list>
#include <string_view>

namespace {

using name_table = std::array<std::string, 256>;

// Names one after another from code first on.
void names_from(name_table& names, int first, std::initializer_list<std::string_view> run)
{
    for (const std::string_view name : run)
        names[first++] = name;
}

// A row of keys on the keyboard with a modifier prefix: one code per key sign.
void key_row(name_table& names, int first, std::string_view prefix, std::string_view signs)
{
    for (const char sign : signs)
        names[first++] = std::string(prefix) + sign;
}

// f1 to f10 with a modifier prefix.
void function_keys(name_table& names, int first, std::string_view prefix)
{
    for (int n = 1; n <= 10; ++n)
        names[first++] = std::string(prefix) + "f" + std::to_string(n);
}

name_table layout()
{
    name_table names;  // every code not named below has an empty name

    names_from(names, 1, {"a+esc", "esc", "s+esc", "c+esc"});
    names_from(names, 6, {"enter", "s+enter", "c+enter", "backspace", "s+backspace",
                          "c+backspace", "tab"});
    names_from(names, 14, {"a+backspace", "s+tab"});
    names_from(names, 28, {"a+enter", "greyenter"});
    names_from(names, 42, {"s+greyenter", "c+greyenter"});

    // Alt with the letter rows and the digit row; comma, full stop, slash and
    // backquote are named by their shifted signs.
    key_row(names, 16, "a+", "qwertyuiop[]");
    key_row(names, 30, "a+", "asdfghjkl;'~");
    key_row(names, 44, "a+", "zxcvbnm<>?");
    key_row(names, 120, "a+", "1234567890-=");

    function_keys(names, 59, "");
    function_keys(names, 84, "s+");
    function_keys(names, 94, "c+");
    function_keys(names, 104, "a+");
    names_from(names, 133, {"f11", "f12", "s+f11", "s+f12", "c+f11", "c+f12", "a+f11", "a+f12"});

    // The cursor block, and its Ctrl and Alt forms.
    names_from(names, 71, {"home", "up", "pgup"});
    names_from(names, 75, {"left", "center", "right"});
    names_from(names, 79, {"end", "down", "pgdn", "ins", "del"});
    names_from(names, 115, {"c+left", "c+right", "c+end", "c+pgdn", "c+home"});
    names_from(names, 132, {"c+pgup"});
    names_from(names, 141, {"c+up", "c+grey-", "c+center", "c+grey+", "c+down", "c+ins", "c+del",
                            "c+tab", "c+grey/", "c+grey*"});
    names_from(names, 151, {"a+greyhome", "a+greyup", "a+greypgup"});
    names_from(names, 155, {"a+greyleft"});
    names_from(names, 157, {"a+greyright"});
    names_from(names, 159, {"a+greyend", "a+greydown", "a+greypgdn", "a+greyins", "a+greydel",
                            "a+grey/", "a+tab", "a+greyenter"});
    names_from(names, 167, {"grey-", "grey+"});
    names_from(names, 170, {"s+c+left", "s+c+right"});

    // Ctrl with the 32 control characters, at 174 + character: c+@, c+a ... c+_.
    for (int c = 0; c < 32; ++c) {
        const char sign = static_cast<char>('@' + c);
        names[174 + c] = std::string("c+") + (sign >= 'A' && sign <= 'Z' ? char(sign - 'A' + 'a') : sign);
    }

    key_row(names, 206, "s+a+", "1234567890-=");
    key_row(names, 218, "s+a+", "qwertyuiop[]");
    key_row(names, 232, "s+a+", "asdfghjkl;'~");
    key_row(names, 244, "s+a+", "zxcvbnm<>");

    names_from(names, 253, {"(null)", "(null)", "(null)"});
    return names;
}

}  // namespace

std::string printed_key_name(int k)
{
    static const name_table names = layout();
    return names.at(static_cast<std::size_t>(k));
}
