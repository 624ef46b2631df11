#include "platform/listing_file.h"

#include <fcntl.h>

#include "platform/posix_calls.h"

// Opens the existing file of the listing's name, through any link, without
// truncating it, and makes it ready for the listing only when it is not the input.
// O_NONBLOCK keeps a pipe with no reader from holding the open up.
static int open_existing_listing(const char* name, const input_file& input)
{
    struct stat input_status;
    if (!status_of(static_cast<int>(input.handle), input_status))
        return -1;
    const int fd = retrying([&] {
        return open(name, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    });
    if (fd < 0)
        return -1;
    struct stat status;
    const bool ready = status_of(fd, status) && !same_file(identity_in(status), identity_in(input_status)) &&
                       (S_ISREG(status.st_mode)
                            ? retrying([&] { return ftruncate(fd, 0); }) == 0
                            : retrying([&] { return fcntl(fd, F_SETFL, 0); }) == 0);
    if (!ready) {
        close_descriptor(fd);
        return -1;
    }
    return fd;
}

bool create_listing_file(listing_file& listing, const char* name, const input_file& input)
{
    // A file that this call creates cannot be the input: the usual case costs one call.
    int fd = retrying([&] { return open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666); });
    if (fd < 0 && errno == EEXIST)
        fd = open_existing_listing(name, input);
    listing.handle = fd;
    return fd >= 0;
}

bool write_listing_file(listing_file& listing, const unsigned char* bytes, std::size_t size)
{
    const int fd = static_cast<int>(listing.handle);
    while (size > 0) {
        const ssize_t written = retrying([&] { return write(fd, bytes, size); });
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool close_listing_file(listing_file& listing)
{
    const bool closed = close_descriptor(static_cast<int>(listing.handle));
    listing.handle = -1;
    return closed;
}
