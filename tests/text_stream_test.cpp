#include "listing/text_stream.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

text_stream stream;

std::string gathered()
{
    return std::string(reinterpret_cast<const char*>(stream.bytes), stream.length);
}

// A short run of length bytes whose whole block holds other bytes too, which must
// never show.
short_run short_run_of(std::size_t length)
{
    short_run run{};
    // The literal is 16 bytes with its NUL, so SHORT_RUN_BYTES can be at most 17 before this reads
    // past it.
    std::memcpy(run.bytes, "abcdefghijklmno", SHORT_RUN_BYTES - 1);
    run.bytes[SHORT_RUN_BYTES - 1] = static_cast<unsigned char>(length);
    return run;
}

// Writes the text at the end of the stream, byte by byte.
void put_text(const std::string& text)
{
    // Asks for twice the size because a line feed takes two bytes: "a\nb\r\n" is 5 bytes and
    // becomes 7.
    unsigned char* out = text_room(stream, 2 * text.size());
    ASSERT_NE(out, nullptr);
    for (const char c : text)
        out = text_put_char(out, c);
    text_written(stream, out);
}

}  // namespace

TEST(TextStream, WritesEveryLineFeedAsCarriageReturnLineFeedAndNoOtherByteChanged)
{
    text_open_in_memory(stream);
    std::string every_byte, expected;
    for (int c = 0; c < 256; ++c) {
        every_byte += static_cast<char>(c);
        if (c == '\n')
            expected += '\r';
        expected += static_cast<char>(c);
    }
    put_text(every_byte);
    // Appends after the first text; the carriage return already there stays, and its line feed
    // still gains another.
    put_text("a\nb\r\n");
    EXPECT_EQ(gathered(), expected + "a\r\nb\r\r\n");
}

TEST(TextStream, CopiesRunsWholeAndShortRunsOfTheirLengthOnly)
{
    const short_run run = short_run_of(3);
    text_open_in_memory(stream);
    unsigned char* out = text_room(stream, 20);
    ASSERT_NE(out, nullptr);
    out = text_put_short_run(out, run);
    out = text_put_run(out, "a\rb", 3);
    out = text_put_short_run(out, run);
    text_written(stream, out);
    EXPECT_EQ(gathered(), "abca\rbabc");
}

TEST(TextStream, GivesRoomUpToItsCapacityAndNoneBeyond)
{
    const short_run run = short_run_of(3);
    text_open_in_memory(stream);
    // Moves the length directly instead of filling the stream, so only the last three bytes are
    // compared below.
    stream.length = TEXT_STREAM_CAPACITY - 3;
    // The last run fits exactly, its block reaching into the slack.
    unsigned char* out = text_room(stream, 3);
    ASSERT_NE(out, nullptr);
    text_written(stream, text_put_short_run(out, run));
    EXPECT_EQ(stream.length, TEXT_STREAM_CAPACITY);
    EXPECT_EQ(gathered().substr(TEXT_STREAM_CAPACITY - 3), "abc");

    EXPECT_EQ(text_room(stream, 1), nullptr);
    EXPECT_EQ(stream.length, TEXT_STREAM_CAPACITY);
}
