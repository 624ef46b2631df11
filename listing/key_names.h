// The names of the 256 key codes, as the listing prints them, known at compile
// time so that the listing's texts are made from them there.
#pragma once

#include <cstddef>
#include <string_view>

#include "macro/macro_file.h"
#include "listing/text_stream.h"

// The length of the longest key name as printed, "(null)" included. No name holds
// a line feed.
constexpr std::size_t LONGEST_KEY_NAME = 11;

// Lower case, modifiers joined by a plus sign ("s+f1", "a+greyhome"). A slot holds a
// name, an empty name (printed as nothing) or null (printed as "(null)").
//
// Codes 1, 14-28, 30-41, 44-53 and 59-166 are the scan codes the enhanced keyboard
// gives for combinations that carry no character; the other codes are assigned by
// the file format: Esc, Enter, Backspace and Tab with modifiers, grey Enter, the
// control characters at 174 + character, and the Shift+Alt combinations.
inline constexpr const char* key_names[KEY_CODES] = {
    /*   0 */ "",
    /*   1 */ "a+esc", "esc", "s+esc", "c+esc",
    /*   5 */ "",
    /*   6 */ "enter", "s+enter", "c+enter", "backspace", "s+backspace", "c+backspace", "tab",
    /*  13 */ "",
    /*  14 */ "a+backspace", "s+tab",
    /*  16 */ "a+q", "a+w", "a+e", "a+r", "a+t", "a+y", "a+u", "a+i", "a+o", "a+p", "a+[", "a+]",
    /*  28 */ "a+enter", "greyenter",
    /*  30 */ "a+a", "a+s", "a+d", "a+f", "a+g", "a+h", "a+j", "a+k", "a+l", "a+;", "a+'", "a+~",
    /*  42 */ "s+greyenter", "c+greyenter",
    /*  44 */ "a+z", "a+x", "a+c", "a+v", "a+b", "a+n", "a+m", "a+<", "a+>", "a+?",
    /*  54 */ "", "", "", "", "",
    /*  59 */ "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10",
    /*  69 */ "", "",
    /*  71 */ "home", "up", "pgup",
    /*  74 */ "",
    /*  75 */ "left", "center", "right",
    /*  78 */ "",
    /*  79 */ "end", "down", "pgdn", "ins", "del",
    /*  84 */ "s+f1", "s+f2", "s+f3", "s+f4", "s+f5", "s+f6", "s+f7", "s+f8", "s+f9", "s+f10",
    /*  94 */ "c+f1", "c+f2", "c+f3", "c+f4", "c+f5", "c+f6", "c+f7", "c+f8", "c+f9", "c+f10",
    /* 104 */ "a+f1", "a+f2", "a+f3", "a+f4", "a+f5", "a+f6", "a+f7", "a+f8", "a+f9", "a+f10",
    /* 114 */ "",
    /* 115 */ "c+left", "c+right", "c+end", "c+pgdn", "c+home",
    /* 120 */ "a+1", "a+2", "a+3", "a+4", "a+5", "a+6", "a+7", "a+8", "a+9", "a+0", "a+-", "a+=",
    /* 132 */ "c+pgup",
    /* 133 */ "f11", "f12", "s+f11", "s+f12", "c+f11", "c+f12", "a+f11", "a+f12",
    /* 141 */ "c+up", "c+grey-", "c+center", "c+grey+", "c+down",
    /* 146 */ "c+ins", "c+del", "c+tab", "c+grey/", "c+grey*",
    /* 151 */ "a+greyhome", "a+greyup", "a+greypgup",
    /* 154 */ "",
    /* 155 */ "a+greyleft",
    /* 156 */ "",
    /* 157 */ "a+greyright",
    /* 158 */ "",
    /* 159 */ "a+greyend", "a+greydown", "a+greypgdn", "a+greyins", "a+greydel",
    /* 164 */ "a+grey/", "a+tab", "a+greyenter",
    /* 167 */ "grey-", "grey+",
    /* 169 */ "",
    /* 170 */ "s+c+left", "s+c+right",
    /* 172 */ "", "",
    /* 174 */ "c+@", "c+a", "c+b", "c+c", "c+d", "c+e", "c+f", "c+g",
    /* 182 */ "c+h", "c+i", "c+j", "c+k", "c+l", "c+m", "c+n", "c+o",
    /* 190 */ "c+p", "c+q", "c+r", "c+s", "c+t", "c+u", "c+v", "c+w",
    /* 198 */ "c+x", "c+y", "c+z", "c+[", "c+\\", "c+]", "c+^", "c+_",
    /* 206 */ "s+a+1", "s+a+2", "s+a+3", "s+a+4", "s+a+5", "s+a+6",
    /* 212 */ "s+a+7", "s+a+8", "s+a+9", "s+a+0", "s+a+-", "s+a+=",
    /* 218 */ "s+a+q", "s+a+w", "s+a+e", "s+a+r", "s+a+t", "s+a+y",
    /* 224 */ "s+a+u", "s+a+i", "s+a+o", "s+a+p", "s+a+[", "s+a+]",
    /* 230 */ "", "",
    /* 232 */ "s+a+a", "s+a+s", "s+a+d", "s+a+f", "s+a+g", "s+a+h",
    /* 238 */ "s+a+j", "s+a+k", "s+a+l", "s+a+;", "s+a+'", "s+a+~",
    /* 244 */ "s+a+z", "s+a+x", "s+a+c", "s+a+v", "s+a+b", "s+a+n", "s+a+m", "s+a+<", "s+a+>",
    /* 253 */ nullptr, nullptr, nullptr,
};

// A slip in the rows above shifts every later slot; these catch it at compile time.
constexpr int count_key_slots(bool (*holds)(const char*))
{
    int count = 0;
    for (const char* name : key_names)
        count += holds(name) ? 1 : 0;
    return count;
}
static_assert(count_key_slots([](const char* n) { return n != nullptr && *n != '\0'; }) == 232);
static_assert(count_key_slots([](const char* n) { return n != nullptr && *n == '\0'; }) == 21);
static_assert(count_key_slots([](const char* n) { return n == nullptr; }) == 3);
static_assert(key_names[KEY_CODES - 4] != nullptr && key_names[KEY_CODES - 3] == nullptr);

// What the listing prints for key code k: its name, or "(null)" for no entry.
constexpr std::string_view key_name_as_printed(int k)
{
    return key_names[k] == nullptr ? NULL_STRING_TEXT : std::string_view(key_names[k]);
}

// The names are copied whole into the listing, so none may hold a line feed.
constexpr bool printed_key_names_fit()
{
    std::size_t longest = 0;
    for (int k = 0; k < KEY_CODES; ++k) {
        const std::string_view text = key_name_as_printed(k);
        if (text.find('\n') != std::string_view::npos)
            return false;
        longest = text.size() > longest ? text.size() : longest;
    }
    return longest == LONGEST_KEY_NAME;
}
static_assert(printed_key_names_fit());
