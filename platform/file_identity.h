// Which file an open file is, whatever name or link reached it.
#pragma once

#include <cstdint>

// The device and the file's number on it (on Windows, the volume's serial number
// and the file index), as the system reports them for an open file.
struct file_identity {
    std::uint64_t device;
    std::uint64_t file;
};

inline bool same_file(const file_identity& a, const file_identity& b)
{
    return a.device == b.device && a.file == b.file;
}
