/*
 * Turns a stream of bytes into a SHA-256 digest, with nothing kept between calls but the caller's
 * state: the running hash, the byte count and the bytes of a block not yet full. sha256_start must
 * come first; sha256_add then takes pieces of any size, digests the full blocks and holds back the
 * tail. sha256_finish sends its padding through sha256_add too, so the last block takes the same
 * path as the rest, and then writes out the hash. sha256_hex works on a finished digest alone and
 * needs no state.
 */
#include "digest/sha256.h"

#include <cstring>

namespace {

// Indexed by round: digest_blocks adds entry t to schedule word t, so the order counts as much as
// the values.
constexpr std::uint32_t ROUND_CONSTANTS[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr std::uint32_t INITIAL_HASH[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

// n must lie from 1 to 31: with 0 the left shift would be by 32 bits, which is undefined for a
// 32-bit value.
constexpr std::uint32_t rotate_right(std::uint32_t x, int n)
{
    return x >> n | x << (32 - n);
}

// Reads byte by byte, so bytes needs no alignment and the machine's own byte order does not
// matter: 61 62 63 80 gives 0x61626380.
std::uint32_t big_endian_at(const unsigned char* bytes)
{
    // Each byte is widened before its shift, since a byte promoted to int could be shifted into
    // the sign bit.
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

// One round on the working variables, named by the round's place in a turn of
// eight, so that no variable is moved from one to the next.
inline void round_of(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t& d, std::uint32_t e,
                     std::uint32_t f, std::uint32_t g, std::uint32_t& h, std::uint32_t k_plus_w)
{
    // The second line takes the bit of f where e has a one and the bit of g where it has a zero.
    // The sums wrap at 32 bits, as the algorithm requires.
    const std::uint32_t t1 = h + (rotate_right(e, 6) ^ rotate_right(e, 11) ^ rotate_right(e, 25)) +
                             (g ^ (e & (f ^ g))) + k_plus_w;
    // The second line is the majority: a bit is set where at least two of a, b and c have it.
    const std::uint32_t t2 = (rotate_right(a, 2) ^ rotate_right(a, 13) ^ rotate_right(a, 22)) +
                             ((a & b) | (c & (a | b)));
    // Only d and h change. In the next round d plays the part of e and h that of a, which is why
    // each call in digest_blocks passes the names one place further on.
    d += t1;
    h = t1 + t2;
}

// The message schedule's next word in place of the one 16 words before it, in a
// ring of the last 16.
inline std::uint32_t next_word(std::uint32_t (&w)[16], int i)
{
    // For word t, with i = t % 16, slot i still holds word t - 16, i + 1 word t - 15, i + 9 word t
    // - 7 and i + 14 word t - 2. At t = 18 that reads slots 2, 3, 11 and 0, the last already
    // holding word 16, so the words must be made in order.
    const std::uint32_t before = w[(i + 1) & 15], near = w[(i + 14) & 15];
    const std::uint32_t s0 = rotate_right(before, 7) ^ rotate_right(before, 18) ^ before >> 3;
    const std::uint32_t s1 = rotate_right(near, 17) ^ rotate_right(near, 19) ^ near >> 10;
    return w[i] += s0 + w[(i + 9) & 15] + s1;
}

// Digests blocks of 64 bytes into the hash, one after another. The rounds are
// written out, sixteen at a time, each with the variables in the places of its
// turn, so that the compiler keeps them in registers.
void digest_blocks(std::uint32_t (&hash)[8], const unsigned char* blocks, std::size_t count)
{
    for (; count > 0; --count, blocks += 64) {
        std::uint32_t w[16];
        for (int t = 0; t < 16; ++t)
            w[t] = big_endian_at(blocks + 4 * t);
        std::uint32_t a = hash[0], b = hash[1], c = hash[2], d = hash[3];
        std::uint32_t e = hash[4], f = hash[5], g = hash[6], h = hash[7];
        // Eight calls bring every variable back to its own name, so the ninth starts again with a
        // in first place.
        round_of(a, b, c, d, e, f, g, h, ROUND_CONSTANTS[0] + w[0]);
        round_of(h, a, b, c, d, e, f, g, ROUND_CONSTANTS[1] + w[1]);
        round_of(g, h, a, b, c, d, e, f, ROUND_CONSTANTS[2] + w[2]);
        round_of(f, g, h, a, b, c, d, e, ROUND_CONSTANTS[3] + w[3]);
        round_of(e, f, g, h, a, b, c, d, ROUND_CONSTANTS[4] + w[4]);
        round_of(d, e, f, g, h, a, b, c, ROUND_CONSTANTS[5] + w[5]);
        round_of(c, d, e, f, g, h, a, b, ROUND_CONSTANTS[6] + w[6]);
        round_of(b, c, d, e, f, g, h, a, ROUND_CONSTANTS[7] + w[7]);
        round_of(a, b, c, d, e, f, g, h, ROUND_CONSTANTS[8] + w[8]);
        round_of(h, a, b, c, d, e, f, g, ROUND_CONSTANTS[9] + w[9]);
        round_of(g, h, a, b, c, d, e, f, ROUND_CONSTANTS[10] + w[10]);
        round_of(f, g, h, a, b, c, d, e, ROUND_CONSTANTS[11] + w[11]);
        round_of(e, f, g, h, a, b, c, d, ROUND_CONSTANTS[12] + w[12]);
        round_of(d, e, f, g, h, a, b, c, ROUND_CONSTANTS[13] + w[13]);
        round_of(c, d, e, f, g, h, a, b, ROUND_CONSTANTS[14] + w[14]);
        round_of(b, c, d, e, f, g, h, a, ROUND_CONSTANTS[15] + w[15]);
        // From here each word is made just before the round that uses it, so 16 words of room do
        // for all 64.
        for (int t = 16; t < 64; t += 16) {
            round_of(a, b, c, d, e, f, g, h, ROUND_CONSTANTS[t + 0] + next_word(w, 0));
            round_of(h, a, b, c, d, e, f, g, ROUND_CONSTANTS[t + 1] + next_word(w, 1));
            round_of(g, h, a, b, c, d, e, f, ROUND_CONSTANTS[t + 2] + next_word(w, 2));
            round_of(f, g, h, a, b, c, d, e, ROUND_CONSTANTS[t + 3] + next_word(w, 3));
            round_of(e, f, g, h, a, b, c, d, ROUND_CONSTANTS[t + 4] + next_word(w, 4));
            round_of(d, e, f, g, h, a, b, c, ROUND_CONSTANTS[t + 5] + next_word(w, 5));
            round_of(c, d, e, f, g, h, a, b, ROUND_CONSTANTS[t + 6] + next_word(w, 6));
            round_of(b, c, d, e, f, g, h, a, ROUND_CONSTANTS[t + 7] + next_word(w, 7));
            round_of(a, b, c, d, e, f, g, h, ROUND_CONSTANTS[t + 8] + next_word(w, 8));
            round_of(h, a, b, c, d, e, f, g, ROUND_CONSTANTS[t + 9] + next_word(w, 9));
            round_of(g, h, a, b, c, d, e, f, ROUND_CONSTANTS[t + 10] + next_word(w, 10));
            round_of(f, g, h, a, b, c, d, e, ROUND_CONSTANTS[t + 11] + next_word(w, 11));
            round_of(e, f, g, h, a, b, c, d, ROUND_CONSTANTS[t + 12] + next_word(w, 12));
            round_of(d, e, f, g, h, a, b, c, ROUND_CONSTANTS[t + 13] + next_word(w, 13));
            round_of(c, d, e, f, g, h, a, b, ROUND_CONSTANTS[t + 14] + next_word(w, 14));
            round_of(b, c, d, e, f, g, h, a, ROUND_CONSTANTS[t + 15] + next_word(w, 15));
        }
        // Sixty-four rounds are eight full turns, so a to h stand in their own places again and
        // each is added to the word it came from.
        hash[0] += a;
        hash[1] += b;
        hash[2] += c;
        hash[3] += d;
        hash[4] += e;
        hash[5] += f;
        hash[6] += g;
        hash[7] += h;
    }
}

}  // namespace

// The block is left unset: a length of 0 says that none of its bytes count.
void sha256_start(sha256_state& state)
{
    std::memcpy(state.hash, INITIAL_HASH, sizeof state.hash);
    state.length = 0;
}

void sha256_add(sha256_state& state, const unsigned char* bytes, std::size_t size)
{
    // The bytes held follow from the length, so no second counter can disagree with it. With 50
    // held and 100 added, 14 complete the block, 64 are digested straight from the caller's buffer
    // and 22 are held: 150 % 64.
    std::size_t held = state.length % 64;
    state.length += size;
    if (held > 0) {
        const std::size_t taken = size < 64 - held ? size : 64 - held;
        std::memcpy(state.block + held, bytes, taken);
        bytes += taken;
        size -= taken;
        held += taken;
        // The piece was too short to fill the block, so all of it is now held.
        if (held < 64)
            return;
        digest_blocks(state.hash, state.block, 1);
    }
    digest_blocks(state.hash, bytes, size / 64);
    std::memcpy(state.block, bytes + size / 64 * 64, size % 64);
}

void sha256_finish(sha256_state& state, unsigned char (&digest)[SHA256_BYTES])
{
    // The padding: a one bit, zeros up to 8 bytes before a block's end, then the
    // length in bits, most significant byte first.
    const std::uint64_t bits = state.length * 8;
    // Like bits, this must be read before the padding is added, because sha256_add counts the
    // padding in the length too.
    const std::size_t held = state.length % 64;
    // The room covers the longest case, held = 56: 64 bytes up to the length and 8 for it.
    unsigned char padding[72] = {0x80};
    // This count includes the 0x80 byte. With 3 bytes held it is 53, filling one block (3 + 53 + 8
    // = 64); with 60 held the length no longer fits, so it is 60 and fills two (128).
    const std::size_t zeros = held < 56 ? 56 - held : 120 - held;
    for (int n = 0; n < 8; ++n)
        padding[zeros + static_cast<std::size_t>(n)] = static_cast<unsigned char>(bits >> (56 - 8 * n));
    // The padding ends exactly on a block's end, so nothing stays held and the hash is final.
    sha256_add(state, padding, zeros + 8);
    for (int n = 0; n < 8; ++n) {
        digest[4 * n] = static_cast<unsigned char>(state.hash[n] >> 24);
        digest[4 * n + 1] = static_cast<unsigned char>(state.hash[n] >> 16);
        digest[4 * n + 2] = static_cast<unsigned char>(state.hash[n] >> 8);
        digest[4 * n + 3] = static_cast<unsigned char>(state.hash[n]);
    }
}

void sha256_hex(const unsigned char (&digest)[SHA256_BYTES], char (&hex)[SHA256_HEX_BYTES])
{
    static constexpr char DIGITS[] = "0123456789abcdef";
    for (std::size_t n = 0; n < SHA256_BYTES; ++n) {
        // The high half comes first: 0xA5 becomes "a5".
        hex[2 * n] = DIGITS[digest[n] >> 4];
        hex[2 * n + 1] = DIGITS[digest[n] & 15];
    }
    hex[2 * SHA256_BYTES] = '\0';
}
