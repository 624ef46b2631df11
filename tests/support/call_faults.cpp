// Preloaded into a program, makes some of its calls pause, hang or fail, as the
// environment asks, so that tests can put a stop inside a listing's write, a run
// inside a read that never returns, and a lock that fails where they want them:
//
//   MACROLIST_TEST_WRITE_PAUSE_US=N  every write of more than one byte to a file
//                                    (a descriptor above 2) writes half of its
//                                    bytes, then pauses N microseconds before it
//                                    returns, as a slow disk or a signal may make it
//   MACROLIST_TEST_STOP_IN_WRITE=S   the first such write sends the program the
//                                    signal S once its half is written
//   MACROLIST_TEST_READ_HANGS=N      the Nth read of a file, and every one after
//                                    it, never returns (1: every read)
//   MACROLIST_TEST_STOP_IN_READ=S    the first read of a file sends the program
//                                    the signal S before it is made
//   MACROLIST_TEST_FLOCK_ERROR=E     flock fails with the error number E
//   MACROLIST_TEST_FLOCK_PAUSE_US=N  the first flock pauses N microseconds before
//                                    it is made, as a stopped or stalled run does

// Both the calls with 32-bit and with 64-bit file offsets are taken in, whichever
// the program was built with: here each keeps its own name. Nor are they the
// checked inline calls of _FORTIFY_SOURCE, which clang++ would not let these
// define again.
#undef _FILE_OFFSET_BITS
#undef _FORTIFY_SOURCE

#include <errno.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>

#include "support/preloaded_calls.h"

using preloaded::half_of_pieces;
using preloaded::real;

namespace {

// The setting as a number, or 0 when it is not set.
long setting(const char* name)
{
    const char* const value = std::getenv(name);
    return value == nullptr ? 0 : std::strtol(value, nullptr, 10);
}

bool is_file(int fd)
{
    return fd > 2;
}

// After the half that a write took: the signal asked for, the first time, and
// the pause. A signal that comes meanwhile ends the pause early.
void after_half_written()
{
    static bool signalled = false;
    if (const long stop = setting("MACROLIST_TEST_STOP_IN_WRITE"); stop > 0 && !signalled) {
        signalled = true;
        kill(getpid(), static_cast<int>(stop));
    }
    const long pause = setting("MACROLIST_TEST_WRITE_PAUSE_US");
    const timespec length{pause / 1000000, (pause % 1000000) * 1000L};
    nanosleep(&length, nullptr);
}

bool splits(int fd, std::size_t size)
{
    return is_file(fd) && size > 1 &&
           (setting("MACROLIST_TEST_WRITE_PAUSE_US") > 0 || setting("MACROLIST_TEST_STOP_IN_WRITE") > 0);
}

[[noreturn]] void hang()
{
    for (;;)
        pause();
}

// Before each read of a file: the signal asked for, the first time, and the hang
// from the read asked for on.
void before_read(int fd)
{
    if (!is_file(fd))
        return;
    static long reads = 0;
    static bool signalled = false;
    if (const long stop = setting("MACROLIST_TEST_STOP_IN_READ"); stop > 0 && !signalled) {
        signalled = true;
        kill(getpid(), static_cast<int>(stop));
    }
    if (const long hangs_from = setting("MACROLIST_TEST_READ_HANGS"); hangs_from > 0 && ++reads >= hangs_from)
        hang();
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* bytes, std::size_t size)
{
    static const auto call = real<ssize_t (*)(int, const void*, std::size_t)>("write");
    if (!splits(fd, size))
        return call(fd, bytes, size);
    const ssize_t written = call(fd, bytes, size / 2);
    if (written > 0)
        after_half_written();
    return written;
}

ssize_t writev(int fd, const iovec* pieces, int count)
{
    static const auto call = real<ssize_t (*)(int, const iovec*, int)>("writev");
    std::size_t total = 0;
    for (int n = 0; n < count; ++n)
        total += pieces[n].iov_len;
    iovec half[64];
    const int taken = splits(fd, total) ? half_of_pieces(pieces, count, half, 64) : 0;
    if (taken == 0)
        return call(fd, pieces, count);
    const ssize_t written = call(fd, half, taken);
    if (written > 0)
        after_half_written();
    return written;
}

ssize_t read(int fd, void* bytes, std::size_t size)
{
    static const auto call = real<ssize_t (*)(int, void*, std::size_t)>("read");
    before_read(fd);
    return call(fd, bytes, size);
}

ssize_t pread(int fd, void* bytes, std::size_t size, off_t offset)
{
    static const auto call = real<ssize_t (*)(int, void*, std::size_t, off_t)>("pread");
    before_read(fd);
    return call(fd, bytes, size, offset);
}

ssize_t pread64(int fd, void* bytes, std::size_t size, off64_t offset)
{
    static const auto call = real<ssize_t (*)(int, void*, std::size_t, off64_t)>("pread64");
    before_read(fd);
    return call(fd, bytes, size, offset);
}

int flock(int fd, int operation)
{
    static const auto call = real<int (*)(int, int)>("flock");
    static bool paused = false;
    if (const long pause = setting("MACROLIST_TEST_FLOCK_PAUSE_US"); pause > 0 && !paused) {
        paused = true;
        const timespec length{pause / 1000000, (pause % 1000000) * 1000L};
        nanosleep(&length, nullptr);
    }
    if (const long error = setting("MACROLIST_TEST_FLOCK_ERROR"); error != 0) {
        errno = static_cast<int>(error);
        return -1;
    }
    return call(fd, operation);
}
}
