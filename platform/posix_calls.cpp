/*
 * Calls writev until all pieces are out or a call gets nowhere, using up the caller's array on the
 * way.
 */
#include "platform/posix_calls.h"

std::size_t write_pieces(int fd, iovec* pieces, int count)
{
    std::size_t total = 0;
    for (;;) {
        // Empty pieces are skipped so that a result of 0 below means no progress.
        while (count > 0 && pieces->iov_len == 0) {
            ++pieces;
            --count;
        }
        if (count == 0)
            return total;
        const ssize_t written = retrying([&] { return writev(fd, pieces, count); });
        if (written <= 0)
            return total;
        total += static_cast<std::size_t>(written);
        // With pieces of 3 and 5 bytes and 4 written, the first is passed and the second keeps its
        // last 4.
        for (auto left = static_cast<std::size_t>(written); left > 0;) {
            const std::size_t taken = left < pieces->iov_len ? left : pieces->iov_len;
            pieces->iov_base = static_cast<char*>(pieces->iov_base) + taken;
            pieces->iov_len -= taken;
            left -= taken;
            if (pieces->iov_len == 0) {
                ++pieces;
                --count;
            }
        }
    }
}
