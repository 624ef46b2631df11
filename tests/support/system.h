// What differs between the systems the tests run on, so that the tests themselves
// hold no #ifdef: whether this is Windows, and what POSIX systems have that
// Windows lacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#ifdef _WIN32
inline constexpr bool ON_WINDOWS = true;
#else
inline constexpr bool ON_WINDOWS = false;
#endif

// The longest name, in bytes, that the file system of the directory takes for one
// of its entries.
std::size_t longest_name_in(const std::filesystem::path& dir);

// The command that runs the program when it is built for another machine, such as
// "qemu-s390x -L /usr/s390x-linux-gnu"; empty when it runs as it is. Windows
// builds run under Wine the same way, but that is the tests' own emulator too.
#ifdef MACROLIST_EMULATOR
inline constexpr std::string_view PROGRAM_EMULATOR = MACROLIST_EMULATOR;
#else
inline constexpr std::string_view PROGRAM_EMULATOR = "";
#endif

// Whether a run of the program is slow to start, as under a sanitizer's runtime or
// an emulator (Wine, qemu): tests that make thousands of runs make fewer then.
#ifdef MACROLIST_SLOW_RUNS
inline constexpr bool RUNS_ARE_SLOW = true;
#else
inline constexpr bool RUNS_ARE_SLOW = false;
#endif

// The times the system keeps of the file or folder itself, not what a link
// reaches, as text to compare: on POSIX systems its last access, change of bytes
// and change of status, to the nanosecond, but a link's last access, which any
// program that follows the link sets; on Windows its last write and its creation
// (the last access is left to Windows, which keeps it lazily or not).
std::string times_of(const std::filesystem::path& path);

// The whole content of the file, read without setting its time of last access
// where the system lets the file's owner ask for that (POSIX systems).
std::string read_file_keeping_times(const std::filesystem::path& path);

// The system's words for a file that does not exist, as the platform layer
// gives them: "No such file or directory" on Linux, Windows' own on Windows.
std::string words_for_no_such_file();

// Makes a pipe file (a FIFO) at path; false where the system has none.
bool make_pipe_file(const std::filesystem::path& path);

// Makes a socket file at path, bound by a socket that is closed again at once, so
// that nothing listens there; false where the system has none.
bool make_socket_file(const std::filesystem::path& path);

// Removes the directory and all it holds, however long the paths in it; false when
// something could not be removed.
bool remove_directory_tree(const std::filesystem::path& dir);

// Holds the file as a conversion holds its listing, so that a conversion of it
// waits until release_file: an advisory lock on POSIX systems, a handle that lets
// no one else write on Windows. False when the file cannot be held so.
struct held_file {
    std::intptr_t handle;
};
bool hold_file(const std::filesystem::path& path, held_file& held);
void release_file(held_file& held);

// Takes a read lease on the file, as a file server (Samba, an NFS server) takes
// one, so that a process that opens it to write is held up until release_file;
// the signal that tells the holder of the opener is ignored. False where the
// system or the file system gives no leases (Windows here).
bool lease_file(const std::filesystem::path& path, held_file& held);

// Sends the test's own standard output, as the program's units write it, to the
// file, new or emptied, until restore_output: the handle or descriptor it had is
// kept in moved. False, with nothing moved, where the system cannot (the web
// page's tests in node).
struct moved_output {
    std::intptr_t saved;
};
bool move_output_to(const std::filesystem::path& file, moved_output& moved);
void restore_output(moved_output& moved);
