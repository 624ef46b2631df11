#include "platform/posix_calls.h"

bool write_pieces(int fd, iovec* pieces, int count)
{
    for (;;) {
        while (count > 0 && pieces->iov_len == 0) {
            ++pieces;
            --count;
        }
        if (count == 0)
            return true;
        const ssize_t written = retrying([&] { return writev(fd, pieces, count); });
        if (written <= 0)
            return false;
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
