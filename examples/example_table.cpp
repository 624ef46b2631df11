/*
 * Builds a key table in memory with one define_macro call per key, except for one key whose head
 * is set by hand to a node inside another key's chain.
 */
#include "example_table.h"

namespace {

// Key codes of the keys the example uses.
constexpr int ALT_W = 17, ALT_E = 18, ALT_S = 31, ALT_D = 32;
constexpr int F1 = 59, F2 = 60, F3 = 61, SHIFT_F10 = 93, CTRL_F1 = 94, ALT_1 = 120, F12 = 134;
constexpr int ESC = 2, ENTER = 6, HOME = 71, DOWN = 80;

}  // namespace

fixture_table example_table()
{
    fixture_table table = empty_table();
    define_macro(table, F1, text("dir") + keystroke(ENTER));
    define_macro(table, F2, text("cd ..") + keystroke(ENTER));
    define_macro(table, F3, text("copy *.* a:") + keystroke(ENTER));
    define_macro(table, ALT_E, text("edit autoexec.bat") + keystroke(ENTER));
    define_macro(table, ALT_S, text("echo \"Backup done\"") + keystroke(ENTER));

    // Alt+W runs the tail of Alt+D: the two macros share those nodes.
    const int first = define_macro(table, ALT_D, text("@echo off") + keystroke(ENTER) +
                                                     text("cls") + keystroke(ENTER) +
                                                     text("dir /w") + keystroke(ENTER));
    // "@echo off" takes 9 nodes and its ENTER one more, so first + 10 is the node of the c in
    // "cls". This counts on the macro's nodes lying side by side, and the 10 must change with the
    // length of that first command.
    table.heads[ALT_W] = static_cast<std::int16_t>(first + 10);

    define_macro(table, SHIFT_F10, text("Dear Sir,\n\nThank you for your letter of "));
    define_macro(table, CTRL_F1, keystroke(HOME) + text("REM ") + keystroke(DOWN));
    define_macro(table, ALT_1, keystroke(ESC));
    // An empty macro, which the file format keeps apart from a key with no macro.
    define_macro(table, F12, {});
    return table;
}
