/*
 * Writes a whole buffer through as many WriteFile calls as it takes.
 */
#include "platform/windows_calls.h"

std::size_t write_all(HANDLE file, const void* bytes, std::size_t size)
{
    std::size_t total = 0;
    while (total < size) {
        // One call takes at most what a DWORD counts.
        const std::size_t left = size - total;
        const DWORD piece = left < 0x40000000 ? static_cast<DWORD>(left) : 0x40000000;
        DWORD written = 0;
        // A call that succeeds but writes nothing ends the loop too, which could otherwise go on
        // without progress.
        if (!WriteFile(file, static_cast<const char*>(bytes) + total, piece, &written, nullptr) || written == 0)
            break;
        total += written;
    }
    return total;
}
