/*
 * Looks at files and sets up odd states for them through plain POSIX calls. hold_file and
 * lease_file leave an open descriptor in held, on which the lock or lease rests, and release_file
 * ends either by closing it. move_output_to keeps a copy of descriptor 1 in moved; restore_output,
 * called only after a true result, puts it back.
 */
#include "support/system.h"

#include "platform/read_only_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

std::size_t longest_name_in(const std::filesystem::path& dir)
{
    // pathconf gives -1 both on failure and where there is no limit; 255 stands in for either.
    const long longest = pathconf(dir.c_str(), _PC_NAME_MAX);
    return longest > 0 ? static_cast<std::size_t>(longest) : 255;
}

std::string times_of(const std::filesystem::path& path)
{
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0)
        return "none";
    std::string times;
    const timespec* const kept[] = {S_ISLNK(status.st_mode) ? nullptr : &status.st_atim, &status.st_mtim,
                                    &status.st_ctim};
    // Nanoseconds are not padded: 5 s and 7 ns give "5.7 ", so the text serves to compare, not to
    // read as a decimal.
    for (const timespec* time : kept)
        if (time != nullptr)
            times += std::to_string(time->tv_sec) + "." + std::to_string(time->tv_nsec) + " ";
    return times;
}

std::string read_file_keeping_times(const std::filesystem::path& path)
{
    // Linux refuses O_NOATIME to an ordinary user who does not own the file; the result is then
    // empty, as for an empty file.
    const int fd = open(path.c_str(), O_RDONLY | O_NOATIME | O_CLOEXEC);
    std::string bytes;
    char block[65536];
    for (ssize_t got; fd >= 0 && (got = read(fd, block, sizeof block)) > 0;)
        bytes.append(block, static_cast<std::size_t>(got));
    if (fd >= 0)
        close(fd);
    return bytes;
}

std::string words_for_no_such_file()
{
    char text[ERROR_TEXT_BYTES];
    system_error_text(ENOENT, text);
    return text;
}

bool make_pipe_file(const std::filesystem::path& path)
{
    return mkfifo(path.c_str(), 0600) == 0;
}

bool make_socket_file(const std::filesystem::path& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    // The name must leave room for its ending zero, already there from address{}: of Linux's 108
    // bytes it may fill 107.
    if (name.size() >= sizeof address.sun_path)
        return false;
    name.copy(address.sun_path, name.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return bound;
}

bool remove_directory_tree(const std::filesystem::path& dir)
{
    std::error_code error;
    std::filesystem::remove_all(dir, error);
    return !error;
}

bool hold_file(const std::filesystem::path& path, held_file& held)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    held.handle = fd;
    return fd >= 0 && flock(fd, LOCK_EX) == 0;
}

void release_file(held_file& held)
{
    close(static_cast<int>(held.handle));
    held.handle = -1;
}

bool lease_file(const std::filesystem::path& path, held_file& held)
{
    held.handle = -1;
#ifdef F_SETLEASE
    // SIGIO ends a process by default, so it is ignored before the lease exists, and stays ignored
    // afterwards.
    signal(SIGIO, SIG_IGN);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    held.handle = fd;
    return fd >= 0 && fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
#else
    return false;
#endif
}

bool move_output_to(const std::filesystem::path& file, moved_output& moved)
{
    std::fflush(stdout);
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The copy closes in programs started meanwhile; descriptor 1 does not, as dup2 leaves
    // close-on-exec off.
    moved.saved = fd < 0 ? -1 : fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    const bool done = moved.saved >= 0 && dup2(fd, STDOUT_FILENO) == STDOUT_FILENO;
    if (fd >= 0)
        close(fd);
    if (!done && moved.saved >= 0)
        close(static_cast<int>(moved.saved));
    return done;
}

void restore_output(moved_output& moved)
{
    // Text still buffered belongs to the file, so it goes out before descriptor 1 changes back.
    std::fflush(stdout);
    dup2(static_cast<int>(moved.saved), STDOUT_FILENO);
    close(static_cast<int>(moved.saved));
    moved.saved = -1;
}
