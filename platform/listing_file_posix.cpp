#include "platform/listing_file.h"

#include <fcntl.h>
#include <sys/file.h>

#include "platform/posix_calls.h"
#include "platform/stop_requests.h"
#include "platform/wait.h"

// Opens the existing file of the listing's name, through any link, without
// truncating it, and only when it is not the input. O_NONBLOCK keeps a pipe with
// no reader from holding the open up; a file that is no regular file is then
// written as usual. A file that another process holds a lease on, as file servers
// take them, refuses such an open (EAGAIN) until the holder lets it go: it is
// waited for as a held listing is.
static int open_existing_listing(const char* name, const input_file& input, struct stat& status,
                                 wait_budget& budget)
{
    struct stat input_status;
    if (!status_of(static_cast<int>(input.handle), input_status))
        return -1;
    int fd = -1;
    const bool opened = wait_while_held(budget, [&] {
        fd = retrying([&] { return open(name, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666); });
        return fd >= 0 ? attempt::done : errno == EAGAIN ? attempt::held : attempt::failed;
    });
    if (!opened)
        return -1;
    const bool other_file = status_of(fd, status) && !same_file(identity_in(status), identity_in(input_status));
    if (!other_file || (!S_ISREG(status.st_mode) && retrying([&] { return fcntl(fd, F_SETFL, 0); }) != 0)) {
        close_descriptor(fd);
        return -1;
    }
    return fd;
}

// The errors by which a file system says that it has no locks at all: ENOLCK
// (an NFS mount with no lock manager, and the cluster file systems), EOPNOTSUPP
// and ENOTSUP (the BSDs' NFS without rpc.lockd, some network file systems; one
// value on Linux), ENOSYS (Lustre mounted without locks). EINVAL is not one of
// them: the operation asked for is always valid, and no file system gives it for
// having none. Any other error is a lock that failed, not one that is missing.
static bool means_no_locks(int error)
{
    static constexpr int NO_LOCKS[] = {ENOLCK, EOPNOTSUPP, ENOTSUP, ENOSYS};
    for (const int none : NO_LOCKS)
        if (error == none)
            return true;
    return false;
}

// Takes the advisory lock that every conversion takes on its listing, waiting
// while another holds it, within the budget. Where the file system has no locks,
// the listing is written as without one. False when the lock fails, or the wait
// ends with the lock still held by the other.
static bool hold_to_itself(int fd, wait_budget& budget)
{
    return wait_while_held(budget, [&] {
        if (retrying([&] { return flock(fd, LOCK_EX | LOCK_NB); }) == 0)
            return attempt::done;
        if (errno == EWOULDBLOCK)
            return attempt::held;
        return means_no_locks(errno) ? attempt::done : attempt::failed;
    });
}

// Readies the held regular file for a listing of size bytes, as it is now that no
// other conversion can write it: one that holds more (or whose size cannot be
// told) is emptied, so that no byte of it stays after the listing, and one that
// holds as many or fewer is left to be written over, which costs the file system
// less than emptying and filling it again. Someone may have written the file since
// it was opened or created, before the lock was had: its size is taken after, by
// seeking to its end (a cheaper call than fstat), and the writing starts at its
// start.
static bool ready_for(int fd, std::size_t size)
{
    const off_t end = retrying([&] { return lseek(fd, 0, SEEK_END); });
    if (end == 0)
        return true;
    // A seek that failed has not moved from the start.
    if (end > 0 && retrying([&] { return lseek(fd, 0, SEEK_SET); }) != 0)
        return false;
    if (end > 0 && static_cast<std::uint64_t>(end) <= size)
        return true;
    return retrying([&] { return ftruncate(fd, 0); }) == 0;
}

// A listing this conversion created, and could then not hold or ready, is removed
// again while it is still empty, so that a failure leaves no file behind; one that
// another conversion has written meanwhile is its own.
static void remove_if_empty(int fd, const char* name)
{
    struct stat status;
    if (status_of(fd, status) && status.st_size == 0)
        unlink(name);
}

// Whether the file still has a name: the conversion that created it may have
// removed it again between this one's open and its lock.
static bool still_named(int fd)
{
    struct stat status;
    return status_of(fd, status) && status.st_nlink > 0;
}

bool create_listing_file(listing_file& listing, const char* name, const input_file& input, std::size_t size)
{
    hold_stop_requests();
    wait_budget budget;
    listing.handle = -1;
    // An existing listing that its creator removes before this conversion holds it
    // is not written, as it would leave no file: the listing is made again, a
    // few times at most.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // A file that this call creates cannot be the input: the usual case needs no
        // comparison, only the lock and the check after it.
        struct stat status;
        int fd = retrying([&] { return open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666); });
        const bool created = fd >= 0;
        if (created)
            status.st_mode = S_IFREG;
        else if (errno == EEXIST)
            fd = open_existing_listing(name, input, status, budget);
        if (fd < 0)
            break;
        listing.handle = fd;
        if (!S_ISREG(status.st_mode)) {
            // A device or a pipe holds no listing to keep whole.
            release_stop_requests();
            end_run_if_stop_requested();
            return true;
        }
        const int paused_before = budget.paused;
        const bool held = hold_to_itself(fd, budget);
        if (held && !created && !still_named(fd)) {
            close_descriptor(fd);
            listing.handle = -1;
            continue;
        }
        if (held && ready_for(fd, size))
            return true;
        // A listing this conversion created goes again only while no other
        // conversion can have written it: while this one holds it, or when it never
        // waited for another holder. After such a wait, the file is the other's,
        // whatever it holds yet.
        if (created && (held || budget.paused == paused_before))
            remove_if_empty(fd, name);
        close_descriptor(fd);
        listing.handle = -1;
        break;
    }
    release_stop_requests();
    return false;
}

bool write_listing_file(listing_file& listing, const unsigned char* bytes, std::size_t size)
{
    const int fd = static_cast<int>(listing.handle);
    iovec piece{const_cast<unsigned char*>(bytes), size};
    const std::size_t written = write_pieces(fd, &piece, 1);
    if (written == size)
        return true;
    // The file is cut where the part written ends: what an earlier file held after
    // it goes, so that the listing holds the start of its bytes and no other; a
    // file no longer than that part stays as it is.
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
