#include "platform/listing_file.h"

#include <fcntl.h>
#include <sys/file.h>

#include "platform/posix_calls.h"
#include "platform/stop_requests.h"
#include "platform/wait.h"

// Opens the existing file of the listing's name, through any link, without
// truncating it, and only when it is not the input; with create, a link that
// reaches no file makes the file it points to. O_NONBLOCK keeps a pipe with no
// reader from holding the open up; a file that is no regular file is then
// written as usual. A file that another process holds a lease on, as file
// servers take them, refuses such an open (EAGAIN) until the holder lets it go:
// it is waited for as a held listing is. -1 when it cannot be opened, with
// missing set when there is no file of that name.
static int open_existing_listing(const char* name, bool create, const input_file& input, struct stat& status,
                                 wait_budget& budget, bool& missing)
{
    const int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (create ? O_CREAT : 0);
    int fd = -1;
    missing = false;
    const bool opened = wait_while_held(budget, [&] {
        fd = retrying([&] { return open(name, flags, 0666); });
        missing = fd < 0 && errno == ENOENT;
        return fd >= 0 ? attempt::done : errno == EAGAIN ? attempt::held : attempt::failed;
    });
    if (!opened)
        return -1;
    struct stat input_status;
    const bool other_file = status_of(fd, status) && status_of(static_cast<int>(input.handle), input_status) &&
                            !same_file(identity_in(status), identity_in(input_status));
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
// other conversion can write it, from its status after the lock (null when that
// could not be had): one that holds more, or whose size cannot be told, is
// emptied, so that no byte of it stays after the listing, and one that holds as
// many or fewer is left to be written over from its start, where the open left
// the file's offset, which costs the file system less than emptying and filling
// it again. Someone may have written the file since it was opened or created,
// before the lock was had: so the size is the one after.
static bool ready_for(int fd, const struct stat* held, std::size_t size)
{
    if (held != nullptr && static_cast<std::uint64_t>(held->st_size) <= size)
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

// Whether the last listing this process met was there already. A run over a
// folder meets its listings all new, or all there from an earlier run, so the
// open that served the last one is tried first for the next: one open, in
// either case, where trying the exclusive create first would cost a re-run a
// failed open for each file.
static bool last_listing_existed = false;

bool create_listing_file(listing_file& listing, const char* name, const input_file& input, std::size_t size)
{
    hold_stop_requests();
    wait_budget budget;
    listing.handle = -1;
    // An existing listing that its creator removes before this conversion holds it
    // is not written, as it would leave no file: the listing is made again, a
    // few times at most.
    for (int attempt = 0; attempt < 8; ++attempt) {
        struct stat status;
        bool missing = !last_listing_existed, created = false;
        int fd = -1;
        if (last_listing_existed)
            fd = open_existing_listing(name, false, input, status, budget, missing);
        if (missing) {
            // A file that this call creates cannot be the input: the usual case needs
            // no comparison, only the lock and the look after it. A name taken
            // meanwhile, or a link to nothing, is opened as an existing listing.
            fd = retrying([&] { return open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666); });
            created = fd >= 0;
            if (created)
                status.st_mode = S_IFREG;
            else if (errno == EEXIST)
                fd = open_existing_listing(name, true, input, status, budget, missing);
        }
        if (fd < 0)
            break;
        last_listing_existed = !created;
        listing.handle = fd;
        if (!S_ISREG(status.st_mode)) {
            // A device or a pipe holds no listing to keep whole.
            release_stop_requests();
            end_run_if_stop_requested();
            return true;
        }
        const int paused_before = budget.paused;
        const bool held = hold_to_itself(fd, budget);
        // The status once it is held: its size, and whether it still has a name,
        // since whoever created it may have removed it again before the lock. An
        // existing listing that cannot be told to have one is not written; one
        // this conversion created is its own all the same.
        struct stat after;
        const bool looked = held && status_of(fd, after);
        if (looked && after.st_nlink == 0) {
            close_descriptor(fd);
            listing.handle = -1;
            continue;
        }
        if ((looked || (held && created)) && ready_for(fd, looked ? &after : nullptr, size))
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
