/*
 * Answers the same questions through the wide Windows calls, and gives false at once for pipe
 * files, socket files and leases. A file is held by an open handle whose share mode keeps writers
 * out, until release_file closes it. Output is moved by swapping the process's standard handle;
 * restore_output, called only after a true result, swaps it back and closes the file.
 */
#include "support/system.h"

#include "platform/read_only_file.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "support/temp_files.h"

// As the volume reports it: 255 UTF-16 units on NTFS, one byte each in the ASCII
// names the tests make.
std::size_t longest_name_in(const std::filesystem::path& dir)
{
    // The call wants the volume's root with its backslash: "C:\work\t" gives "C:\".
    const std::wstring root = std::filesystem::absolute(dir).root_path().wstring();
    DWORD longest = 0;
    if (!GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, &longest, nullptr, nullptr, 0) || longest == 0)
        return 255;
    return longest;
}

std::string times_of(const std::filesystem::path& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return "none";
    std::string times;
    // The two 32-bit halves make one number, the high one widened before the shift: high 1 and low
    // 5 give 4294967301.
    for (const FILETIME& time : {data.ftLastWriteTime, data.ftCreationTime})
        times += std::to_string((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime) + " ";
    return times;
}

std::string read_file_keeping_times(const std::filesystem::path& path)
{
    return read_file(path);
}

std::string words_for_no_such_file()
{
    char text[ERROR_TEXT_BYTES];
    system_error_text(ERROR_FILE_NOT_FOUND, text);
    return text;
}

bool make_pipe_file(const std::filesystem::path&)
{
    return false;
}

bool make_socket_file(const std::filesystem::path&)
{
    return false;
}

// With the wide calls and the \\?\ form, which take paths of any length: the
// C runtime behind std::filesystem does not.
static bool remove_wide_tree(const std::wstring& dir)
{
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((dir + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = dir + L"\\" + name;
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                remove_wide_tree(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(search, &found));
        // Closed before the removal below, as an open search keeps a handle on the directory.
        FindClose(search);
    }
    // Results of the calls inside the loop can be dropped: whatever stays behind leaves its
    // directory not empty, so the removal fails here at each level up to the top. A directory
    // already gone counts as removed.
    return RemoveDirectoryW(dir.c_str()) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND;
}

bool remove_directory_tree(const std::filesystem::path& dir)
{
    // The prefix turns off the handling of relative paths, so the path must be made absolute
    // first.
    return remove_wide_tree(L"\\\\?\\" + std::filesystem::absolute(dir).wstring());
}

bool hold_file(const std::filesystem::path& path, held_file& held)
{
    // Sharing for reading only: while this handle is open, others may read the file, but opening
    // it to write fails.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    held.handle = reinterpret_cast<std::intptr_t>(file);
    return file != INVALID_HANDLE_VALUE;
}

void release_file(held_file& held)
{
    CloseHandle(reinterpret_cast<HANDLE>(held.handle));
    held.handle = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
}

bool lease_file(const std::filesystem::path&, held_file& held)
{
    held.handle = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
    return false;
}

// The program writes to the handle GetStdHandle gives, not through the C runtime.
bool move_output_to(const std::filesystem::path& file, moved_output& moved)
{
    std::fflush(stdout);
    const HANDLE to = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    // The handle itself is kept, not a duplicate, so it must stay open until restore_output.
    moved.saved = reinterpret_cast<std::intptr_t>(GetStdHandle(STD_OUTPUT_HANDLE));
    if (to == INVALID_HANDLE_VALUE)
        return false;
    if (SetStdHandle(STD_OUTPUT_HANDLE, to))
        return true;
    CloseHandle(to);
    return false;
}

void restore_output(moved_output& moved)
{
    std::fflush(stdout);
    // Fetched before the swap, since the standard handle is the only record of the file that
    // move_output_to opened.
    const HANDLE to = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(moved.saved));
    CloseHandle(to);
}
