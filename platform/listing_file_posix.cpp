#include "platform/listing_file.h"

#include <fcntl.h>
#include <sys/file.h>

#include "platform/posix_calls.h"
#include "platform/stop_requests.h"
#include "platform/wait.h"

// Opens the existing file of the listing's name, through any link, without
// truncating it, and only when it is not the input. O_NONBLOCK keeps a pipe with
// no reader from holding the open up; a file that is no regular file is then
// written as usual.
static int open_existing_listing(const char* name, const input_file& input, struct stat& status)
{
    struct stat input_status;
    if (!status_of(static_cast<int>(input.handle), input_status))
        return -1;
    const int fd = retrying([&] {
        return open(name, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    });
    if (fd < 0)
        return -1;
    const bool other_file = status_of(fd, status) && !same_file(identity_in(status), identity_in(input_status));
    if (!other_file || (!S_ISREG(status.st_mode) && retrying([&] { return fcntl(fd, F_SETFL, 0); }) != 0)) {
        close_descriptor(fd);
        return -1;
    }
    return fd;
}

// Takes the advisory lock that every conversion takes on its listing, waiting
// while another holds it, up to LISTING_WAIT_MILLISECONDS in all. A file system
// that has no locks refuses the call: the listing is then written as without one.
// False when the wait ends with the lock still held by the other.
static bool hold_to_itself(int fd)
{
    wait_budget budget;
    return wait_while_held(budget, [&] {
        if (retrying([&] { return flock(fd, LOCK_EX | LOCK_NB); }) == 0 || errno != EWOULDBLOCK)
            return attempt::done;
        return attempt::held;
    });
}

// Readies the held regular file for a listing of size bytes, as it is now that no
// other conversion can write it: one that holds more (or whose size cannot be
// told) is emptied, so that no byte of it stays after the listing, and one that
// holds fewer is left to be written over, which costs the file system less than
// emptying and filling it again. Someone may have written the file since it was
// opened or created, before the lock was had: its size is taken after, by seeking
// to its end (a cheaper call than fstat), and the writing starts at its start.
static bool ready_for(int fd, std::size_t size, std::uint64_t& earlier_bytes)
{
    earlier_bytes = 0;
    const off_t end = retrying([&] { return lseek(fd, 0, SEEK_END); });
    if (end == 0)
        return true;
    // A seek that failed has not moved from the start.
    if (end > 0 && retrying([&] { return lseek(fd, 0, SEEK_SET); }) != 0)
        return false;
    if (end > 0 && static_cast<std::uint64_t>(end) <= size) {
        earlier_bytes = static_cast<std::uint64_t>(end);
        return true;
    }
    return retrying([&] { return ftruncate(fd, 0); }) == 0;
}

bool create_listing_file(listing_file& listing, const char* name, const input_file& input, std::size_t size)
{
    hold_stop_requests();
    // A file that this call creates cannot be the input: the usual case needs no
    // comparison, only the lock and the check after it.
    struct stat status;
    int fd = retrying([&] { return open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666); });
    if (fd >= 0)
        status.st_mode = S_IFREG;
    else if (errno == EEXIST)
        fd = open_existing_listing(name, input, status);
    listing.handle = fd;
    listing.earlier_bytes = 0;
    if (fd < 0) {
        release_stop_requests();
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        // A device or a pipe holds no listing to keep whole.
        release_stop_requests();
        end_run_if_stop_requested();
        return true;
    }
    if (!(hold_to_itself(fd) && ready_for(fd, size, listing.earlier_bytes))) {
        close_descriptor(fd);
        listing.handle = -1;
        release_stop_requests();
        return false;
    }
    return true;
}

bool write_listing_file(listing_file& listing, const unsigned char* bytes, std::size_t size)
{
    const int fd = static_cast<int>(listing.handle);
    iovec piece{const_cast<unsigned char*>(bytes), size};
    const std::size_t written = write_pieces(fd, &piece, 1);
    if (written == size)
        return true;
    // What the earlier file held after the part written goes, so that the listing
    // holds the start of its bytes and no other.
    if (listing.earlier_bytes > written)
        retrying([&] { return ftruncate(fd, static_cast<off_t>(written)); });
    return false;
}

bool close_listing_file(listing_file& listing)
{
    const bool closed = close_descriptor(static_cast<int>(listing.handle));
    listing.handle = -1;
    release_stop_requests();
    return closed;
}
