/*
 * Checks SHA-256 digests against known ones, then checks that feeding the same bytes in other
 * pieces changes nothing. Each digest takes one sha256_start, the bytes through sha256_add, and
 * one sha256_finish, which hex_of calls. sha256_of does all of this with a single add, and its
 * result is the reference for the pieced runs.
 */
#include "digest/sha256.h"

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::string hex_of(sha256_state& state)
{
    // The digest's room with bytes after it, which finishing leaves as they are.
    struct {
        unsigned char digest[SHA256_BYTES];
        unsigned char after[4];
    } room = {{}, {0xA5, 0xA5, 0xA5, 0xA5}};
    char hex[SHA256_HEX_BYTES];
    sha256_finish(state, room.digest);
    EXPECT_EQ(std::string(room.after, room.after + 4), "\xA5\xA5\xA5\xA5") << "bytes past the digest";
    sha256_hex(room.digest, hex);
    // The string is read up to the first zero byte, so sha256_hex has to end its text with one.
    return hex;
}

std::string sha256_of(std::string_view bytes)
{
    sha256_state state;
    sha256_start(state);
    sha256_add(state, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return hex_of(state);
}

}  // namespace

// With the padding, 55 zero bytes just fill one 64-byte block (55 + 1 + 8 = 64), and 56 spill into
// a second.
TEST(Sha256, GivesTheDigestsOfTheStandardsExamples)
{
    // The examples of FIPS 180-4 and NIST's short and long messages.
    const struct {
        // A std::string, not a pointer, since messages made of zero bytes need their length kept.
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrst"
         "nopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {std::string("\xbd"), "68325720aabd7c82f30f554b313d0570c95accbb7dc4b5aae11204c08ffe732b"},
        {std::string("\xc9\x8c\x8e\x55"), "7abc22c0ae5af26ce93dbb94433a0e0b2e119d014f8e7f65bd56c61ccccd9504"},
        {std::string(55, '\0'), "02779466cdec163811d078815c633f21901413081449002f24aa3e80f0b88ef7"},
        {std::string(56, '\0'), "d4817aa5497628e7c77e6b606107042bbba3130888c5f47a375e6179be789fbb"},
        {std::string(57, '\0'), "65a16cb7861335d5ace3c60718b5052e44660726da4cd13bb745381b235a1785"},
        {std::string(64, '\0'), "f5a5fd42d16a20302798ef6ed309979b43003d2320d9f0e8ea9831a92759fb4b"},
        {std::string(1000, '\0'), "541b3e9daa09b20bf85fa273e5cbd3e80185aa4ec298e765db87742b70138a53"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sha256_of(c.message), c.digest) << c.message.size() << " bytes";
}

TEST(Sha256, GivesTheSameDigestHoweverTheBytesArePiecedOut)
{
    std::mt19937 random(4608);
    std::vector<unsigned char> bytes(5000);
    for (unsigned char& byte : bytes)
        byte = static_cast<unsigned char>(random());
    // 119 bytes still pad to two blocks (119 + 1 + 8 = 128) and 120 need a third; 4608 is exactly
    // 72 blocks.
    for (const std::size_t size : {0u, 1u, 63u, 64u, 65u, 119u, 120u, 4608u, 5000u}) {
        const std::string whole = sha256_of(std::string_view(reinterpret_cast<const char*>(bytes.data()), size));
        for (int round = 0; round < 20; ++round) {
            sha256_state state;
            sha256_start(state);
            // For size 0 nothing is added at all, while the reference adds zero bytes once; the
            // two have to agree.
            for (std::size_t at = 0; at < size;) {
                // Pieces are 0 to 149 bytes: after an empty one the loop draws again, and one over
                // 128 covers more than two blocks.
                const std::size_t piece = std::min<std::size_t>(size - at, random() % 150);
                sha256_add(state, bytes.data() + at, piece);
                at += piece;
            }
            EXPECT_EQ(hex_of(state), whole) << size << " bytes";
        }
    }
}
