#include "platform/input_file.h"

#include <cstring>

#include "platform/windows_names.h"

static wchar_t wide_name[WIDE_NAME_CHARS];

bool open_input_file(input_file& input, const char* name)
{
    if (strnlen(name, LONGEST_FILE_NAME + 1) > LONGEST_FILE_NAME)
        return false;
    const wchar_t* const wide = wide_file_name(name, wide_name);
    if (wide == nullptr)
        return false;
    // Others may read, write, rename or delete the file meanwhile, as on POSIX systems.
    const HANDLE file = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    input.handle = reinterpret_cast<std::intptr_t>(file);
    return true;
}

// A device (CON, AUX, NUL, COM1 ...) or a pipe is not read at all: reading a console
// or a serial line waits for input that may never come.
bool read_input_start(input_file& input, unsigned char* bytes, std::size_t capacity, std::size_t& size)
{
    const HANDLE file = reinterpret_cast<HANDLE>(input.handle);
    size = 0;
    if (GetFileType(file) != FILE_TYPE_DISK)
        return false;
    while (size < capacity) {
        DWORD got = 0;
        if (!ReadFile(file, bytes + size, static_cast<DWORD>(capacity - size), &got, nullptr))
            return false;
        if (got == 0)
            break;
        size += got;
    }
    return true;
}

void close_input_file(input_file& input)
{
    CloseHandle(reinterpret_cast<HANDLE>(input.handle));
    input.handle = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
}
