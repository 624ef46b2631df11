#include "platform/read_only_file.h"

#include <fcntl.h>
#include <limits.h>

#include <cstring>

#include "platform/posix_calls.h"

static void take_facts(const struct stat& status, file_facts& facts)
{
    facts.kind = S_ISREG(status.st_mode)                             ? file_kind::regular
                 : S_ISDIR(status.st_mode)                           ? file_kind::folder
                 : S_ISFIFO(status.st_mode)                          ? file_kind::pipe
                 : S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ? file_kind::device
                 : S_ISSOCK(status.st_mode)                          ? file_kind::socket
                                                                     : file_kind::other;
    facts.identity = identity_in(status);
    facts.size = static_cast<std::int64_t>(status.st_size);
    facts.modified = static_cast<std::int64_t>(status.st_mtime);
}

bool look_up_file(const char* name, file_facts& facts, int& error)
{
    struct stat status;
    if (retrying([&] { return stat(name, &status); }) != 0) {
        error = errno;
        return false;
    }
    take_facts(status, facts);
    return true;
}

bool names_a_link(const char* name)
{
    struct stat status;
    // lstat reports on the link itself, not on its target. A name that cannot be looked up counts
    // as no link.
    return retrying([&] { return lstat(name, &status); }) == 0 && S_ISLNK(status.st_mode);
}

// Whether the folder that the path's last part is in exists.
static bool folder_exists_for(const char* path)
{
    static char folder[2 * PATH_MAX + 2];
    const char* const slash = std::strrchr(path, '/');
    if (slash == nullptr)
        return true;
    const std::size_t length = slash == path ? 1 : static_cast<std::size_t>(slash - path);
    std::memcpy(folder, path, length);
    folder[length] = '\0';
    struct stat status;
    return retrying([&] { return stat(folder, &status); }) == 0 && S_ISDIR(status.st_mode);
}

missing_kind what_is_missing(const char* name, int error)
{
    if (error == ELOOP)
        return missing_kind::dead_link;
    if (error != ENOENT && error != ENOTDIR)
        return missing_kind::unknown;
    // The links of the name are followed one at a time, as the system follows
    // them, to the first path that holds nothing: the name and the 40 paths that
    // as many links lead to, as the system follows 40 links and no more.
    static char path[2 * PATH_MAX + 2], target[PATH_MAX + 1];
    if (std::strlen(name) >= sizeof path)
        return missing_kind::unknown;
    std::strcpy(path, name);
    for (int links = 0; links <= 40; ++links) {
        struct stat status;
        if (retrying([&] { return lstat(path, &status); }) != 0) {
            if (links == 0)
                return errno == ENOENT ? missing_kind::nothing : missing_kind::unknown;
            return errno == ENOENT && folder_exists_for(path) ? missing_kind::link_to_nothing : missing_kind::dead_link;
        }
        if (!S_ISLNK(status.st_mode))
            return links == 0 ? missing_kind::unknown : missing_kind::dead_link;
        const ssize_t length = readlink(path, target, sizeof target - 1);
        if (length < 0)
            return missing_kind::unknown;
        target[length] = '\0';
        // A relative target is taken from the link's own folder.
        const char* const slash = std::strrchr(path, '/');
        const std::size_t kept = target[0] == '/' || slash == nullptr ? 0 : static_cast<std::size_t>(slash - path) + 1;
        if (kept + static_cast<std::size_t>(length) >= sizeof path)
            return missing_kind::unknown;
        std::memcpy(path + kept, target, static_cast<std::size_t>(length) + 1);
    }
    return missing_kind::dead_link;
}

// O_NOATIME keeps the time of last access as it was, but only the file's owner
// may ask for it: for others the open is made without it.
static int open_to_read(const char* name, int flags)
{
    const int fd = retrying([&] { return open(name, flags | O_NOATIME); });
    if (fd >= 0 || errno != EPERM)
        return fd;
    return retrying([&] { return open(name, flags); });
}

bool open_read_only(read_only_file& file, const char* name, file_facts& facts, int& error)
{
    // -1 stays here on each failure below, and close_read_only passes over it.
    file.handle = -1;
    if (!look_up_file(name, facts, error))
        return false;
    // False with error 0 means that the name was found but is no regular file; facts.kind then
    // tells what it is.
    error = 0;
    if (facts.kind != file_kind::regular)
        return false;
    // Should the name reach another file by now, a pipe with no writer does not
    // hold the open up, and a terminal is not taken for the process's own.
    const int fd = open_to_read(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat status;
    if (fd < 0 || !status_of(fd, status)) {
        // errno is read before close_descriptor, which may change it.
        error = errno;
        if (fd >= 0)
            close_descriptor(fd);
        return false;
    }
    // The descriptor's facts replace those of the name, so that they belong to the file that will
    // be read.
    take_facts(status, facts);
    if (facts.kind != file_kind::regular) {
        close_descriptor(fd);
        error = 0;
        return false;
    }
    file.handle = fd;
    return true;
}

bool read_more(read_only_file& file, unsigned char* bytes, std::size_t room, std::size_t& got, int& error)
{
    const ssize_t read_now = retrying([&] { return read(static_cast<int>(file.handle), bytes, room); });
    if (read_now < 0) {
        error = errno;
        got = 0;
        return false;
    }
    // With room above 0, true and got 0 mean the end of the file.
    got = static_cast<std::size_t>(read_now);
    return true;
}

bool read_at(read_only_file& file, std::uint64_t offset, unsigned char* bytes, std::size_t room, std::size_t& got,
             int& error)
{
    got = 0;
    while (got < room) {
        const ssize_t read_now = retrying([&] {
            return pread(static_cast<int>(file.handle), bytes + got, room - got, static_cast<off_t>(offset + got));
        });
        if (read_now < 0) {
            error = errno;
            return false;
        }
        if (read_now == 0)
            break;
        got += static_cast<std::size_t>(read_now);
    }
    return true;
}

void close_read_only(read_only_file& file)
{
    // Descriptors 0 to 2 stay open, so standard input taken for "-" outlives the stream.
    if (file.handle > STDERR_FILENO)
        close_descriptor(static_cast<int>(file.handle));
    file.handle = -1;
}

bool open_name_stream(read_only_file& file, const char* name, int& error)
{
    if (std::strcmp(name, "-") == 0) {
        file.handle = STDIN_FILENO;
        return true;
    }
    // Without O_NONBLOCK, opening a pipe here waits for its writer.
    const int fd = open_to_read(name, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    file.handle = fd;
    return true;
}

void system_error_text(int error, char (&text)[ERROR_TEXT_BYTES])
{
    const char* const words = std::strerror(error);
    std::strncpy(text, words, sizeof text - 1);
    // strncpy adds no zero when the words fill the room.
    text[sizeof text - 1] = '\0';
}
