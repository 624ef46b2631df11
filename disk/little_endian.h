// The little-endian numbers of a disk's structures, read from their bytes.
#pragma once

#include <cstdint>

inline std::uint32_t u16_at(const unsigned char* bytes)
{
    return bytes[0] | static_cast<std::uint32_t>(bytes[1]) << 8;
}

inline std::uint32_t u32_at(const unsigned char* bytes)
{
    return u16_at(bytes) | u16_at(bytes + 2) << 16;
}
