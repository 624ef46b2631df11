// SHA-256 (FIPS 180-4), computed as a stream: a file of any size is digested a
// block at a time, in the state's fixed room.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t SHA256_BYTES = 32;
// The digest in lower-case hexadecimal, as sha256sum prints it, and its end.
constexpr std::size_t SHA256_HEX_BYTES = 2 * SHA256_BYTES + 1;

struct sha256_state {
    std::uint32_t hash[8];
    std::uint64_t length;         // bytes taken so far
    unsigned char block[64];      // the start of a block not yet digested
};

void sha256_start(sha256_state& state);
void sha256_add(sha256_state& state, const unsigned char* bytes, std::size_t size);
// The digest of every byte added; the state must be started again after it.
void sha256_finish(sha256_state& state, unsigned char (&digest)[SHA256_BYTES]);

void sha256_hex(const unsigned char (&digest)[SHA256_BYTES], char (&hex)[SHA256_HEX_BYTES]);
