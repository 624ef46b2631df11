#include "platform/text_stream.h"

#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/input_file.h"
#include "support/temp_files.h"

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
    std::memcpy(run.bytes, "abcdefghijklmno", SHORT_RUN_BYTES - 1);
    run.bytes[SHORT_RUN_BYTES - 1] = static_cast<unsigned char>(length);
    return run;
}

// Writes the text at the end of the stream, byte by byte.
void put_text(const std::string& text)
{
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

TEST(TextStream, GivesRoomUpToItsCapacityAndReportsTheTextIncompleteBeyond)
{
    const short_run run = short_run_of(3);
    text_open_in_memory(stream);
    stream.length = TEXT_STREAM_CAPACITY - 3;
    // The last run fits exactly, its block reaching into the slack.
    unsigned char* out = text_room(stream, 3);
    ASSERT_NE(out, nullptr);
    text_written(stream, text_put_short_run(out, run));
    EXPECT_EQ(stream.length, TEXT_STREAM_CAPACITY);
    EXPECT_EQ(gathered().substr(TEXT_STREAM_CAPACITY - 3), "abc");
    EXPECT_FALSE(stream.overflowed);

    EXPECT_EQ(text_room(stream, 1), nullptr);
    EXPECT_TRUE(stream.overflowed);
    EXPECT_EQ(stream.length, TEXT_STREAM_CAPACITY);
    EXPECT_FALSE(text_close(stream));
}

TEST(TextStream, CreatesTruncatesAndWritesTheFileOnClose)
{
    const std::filesystem::path dir = make_temp_dir();
    const std::filesystem::path path = dir / "out.kbl", input = dir / "in.bin";
    write_file(path, std::string(100, 'o'));
    write_file(input, "input");
    input_file input_file{};
    ASSERT_TRUE(open_input_file(input_file, name_of(input).c_str()));

    ASSERT_TRUE(text_create(stream, name_of(path).c_str(), input_file));
    put_text("line\n");
    EXPECT_TRUE(text_close(stream));
    EXPECT_EQ(read_file(path), "line\r\n");

    // Never the input file, and never a file in a missing directory.
    EXPECT_FALSE(text_create(stream, name_of(input).c_str(), input_file));
    EXPECT_EQ(read_file(input), "input");
    EXPECT_FALSE(text_create(stream, name_of(dir / "missing" / "out.kbl").c_str(), input_file));
    close_input_file(input_file);
    std::filesystem::remove_all(dir);
}
