// Names at the boundary of the Windows half: UTF-8 inside the program, UTF-16 in
// the system's wide calls, converted right before the call.
#pragma once

#include <windows.h>

#include <cstddef>

// Room for the longest name the wide calls take, its end included.
constexpr std::size_t WIDE_NAME_CHARS = 32768;

// The wide name in buffer as the wide calls take it: a name too long for the
// classic 260-character limit, in the full path the system makes of it, is made
// that full path with the \\?\ prefix, which lifts the limit; a shorter one stays
// as it is. A wildcard pattern takes the same form. Null when the full path is too
// long even so.
const wchar_t* long_form(wchar_t (&buffer)[WIDE_NAME_CHARS]);

// The UTF-8 name as the wide calls take it, written into buffer, in its long form.
// Null when the name is not UTF-8 or too long even so.
const wchar_t* wide_file_name(const char* name, wchar_t (&buffer)[WIDE_NAME_CHARS]);

// The wide text as UTF-8 in buffer, of size bytes; what cannot be written in
// UTF-8 (half of a surrogate pair) becomes U+FFFD. False when it does not fit.
bool utf8_text(const wchar_t* text, int length, char* buffer, std::size_t size);
