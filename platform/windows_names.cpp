#include "platform/windows_names.h"

#include <cwchar>

// Full paths for the \\?\ form are built here; a wide name alone needs no more.
static wchar_t full_path[WIDE_NAME_CHARS];

const wchar_t* long_form(wchar_t (&buffer)[WIDE_NAME_CHARS])
{
    if (std::wcsncmp(buffer, L"\\\\?\\", 4) == 0)
        return buffer;
    // Directories are limited to 248 characters, files to 260, in the full path the
    // system makes of a name, the current folder's included: beyond, the \\?\ form.
    const DWORD full = GetFullPathNameW(buffer, static_cast<DWORD>(WIDE_NAME_CHARS), full_path, nullptr);
    if (full == 0 || full >= WIDE_NAME_CHARS)
        return nullptr;
    if (full < MAX_PATH - 12)
        return buffer;
    const bool unc = std::wcsncmp(full_path, L"\\\\", 2) == 0;
    const wchar_t* const prefix = unc ? L"\\\\?\\UNC" : L"\\\\?\\";
    const wchar_t* const rest = unc ? full_path + 1 : full_path;
    const std::size_t prefix_length = std::wcslen(prefix);
    if (prefix_length + std::wcslen(rest) >= WIDE_NAME_CHARS)
        return nullptr;
    std::wmemcpy(buffer, prefix, prefix_length);
    std::wmemcpy(buffer + prefix_length, rest, std::wcslen(rest) + 1);
    return buffer;
}

const wchar_t* wide_file_name(const char* name, wchar_t (&buffer)[WIDE_NAME_CHARS])
{
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, buffer,
                                           static_cast<int>(WIDE_NAME_CHARS));
    if (length == 0)
        return nullptr;
    return long_form(buffer);
}

bool utf8_text(const wchar_t* text, int length, char* buffer, std::size_t size)
{
    int written = 0;
    if (length > 0) {
        written = WideCharToMultiByte(CP_UTF8, 0, text, length, buffer, static_cast<int>(size) - 1,
                                      nullptr, nullptr);
        if (written == 0)
            return false;
    }
    buffer[written] = '\0';
    return true;
}
