/*
 * Lists one directory at a time through a stream held in a static variable, so two walks cannot
 * overlap. A caller opens a folder, asks for entries until it gets false, then closes it before
 * opening the next. The kind of an entry comes from the directory listing itself where that is
 * enough, and from a status call on the entry where it is not.
 */
#include "platform/folder_entries.h"

#include <dirent.h>
#include <fcntl.h>

#include <cstring>

#include "platform/posix_calls.h"

static DIR* folder = nullptr;

bool open_folder(const char* path, int& error)
{
    // As for files, the time of last access stays where the owner can keep it so.
    int fd = retrying([&] { return open(path, O_RDONLY | O_DIRECTORY | O_NOATIME | O_CLOEXEC); });
    // Linux refuses O_NOATIME with EPERM to a caller who does not own the directory, so the open
    // is tried again without it.
    if (fd < 0 && errno == EPERM)
        fd = retrying([&] { return open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd >= 0) {
        do
            folder = fdopendir(fd);
        while (folder == nullptr && errno == EINTR);
    }
    if (fd < 0 || folder == nullptr) {
        // Saved before the close below, which may change errno. A failed fdopendir leaves the
        // descriptor to this function; after success closedir closes it.
        error = errno;
        if (fd >= 0)
            close_descriptor(fd);
        return false;
    }
    return true;
}

// What an entry the folder's listing does not tell the kind of is, or a link.
static entry_kind kind_by_looking(const char* name, bool known_link)
{
    struct stat status;
    const int fd = dirfd(folder);
    if (!known_link) {
        // Looks at the entry itself, not at a link's target, with its name taken relative to the
        // open folder. An entry that has vanished meanwhile counts as other.
        if (retrying([&] { return fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW); }) != 0)
            return entry_kind::other;
        if (S_ISDIR(status.st_mode))
            return entry_kind::folder;
        if (!S_ISLNK(status.st_mode))
            return entry_kind::other;
    }
    // Flags of 0 follow the link; a dangling one fails here and becomes other.
    return retrying([&] { return fstatat(fd, name, &status, 0); }) == 0 && S_ISDIR(status.st_mode)
               ? entry_kind::link_to_folder
               : entry_kind::other;
}

bool next_folder_entry(const char*& name, entry_kind& kind, int& error)
{
    for (;;) {
        // readdir returns null both at the end and on failure, and leaves errno alone at the end,
        // so only a zero set beforehand tells them apart.
        errno = 0;
        const dirent* const entry = readdir(folder);
        if (entry == nullptr && errno == EINTR)
            continue;  // the listing goes on where it was
        if (entry == nullptr) {
            error = errno;
            return false;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        name = entry->d_name;
        kind = entry->d_type == DT_DIR   ? entry_kind::folder
               : entry->d_type == DT_LNK ? kind_by_looking(name, true)
               : entry->d_type == DT_UNKNOWN ? kind_by_looking(name, false)
                                             : entry_kind::other;
        return true;
    }
}

void close_folder()
{
    if (folder != nullptr)
        closedir(folder);
    folder = nullptr;
}
