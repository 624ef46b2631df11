#include "platform/text_stream.h"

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

}  // namespace

TEST(TextStream, WritesEveryLineFeedAsCarriageReturnLineFeedAndNoOtherByteChanged)
{
    text_open_in_memory(stream);
    std::string expected;
    for (int c = 0; c < 256; ++c) {
        text_put_char(stream, c);
        if (c == '\n')
            expected += '\r';
        expected += static_cast<char>(c);
    }
    text_put_string(stream, "a\nb\r\n");
    expected += "a\r\nb\r\r\n";
    EXPECT_EQ(gathered(), expected);
}

TEST(TextStream, WritesANullStringAsNullInParentheses)
{
    text_open_in_memory(stream);
    text_put_string(stream, nullptr);
    text_put_string(stream, "");
    text_put_string(stream, "x");
    EXPECT_EQ(gathered(), "(null)x");
}

TEST(TextStream, StopsAtItsCapacityAndReportsTheTextIncomplete)
{
    text_open_in_memory(stream);
    for (std::size_t n = 0; n < TEXT_STREAM_CAPACITY - 1; ++n)
        text_put_char(stream, 'x');
    EXPECT_FALSE(stream.overflowed);
    text_put_char(stream, '\n');  // needs two bytes where one is left
    EXPECT_TRUE(stream.overflowed);
    EXPECT_EQ(stream.length, TEXT_STREAM_CAPACITY);
    EXPECT_FALSE(text_close(stream));
}

TEST(TextStream, CopiesARunWholeUpToItsCapacity)
{
    text_open_in_memory(stream);
    text_put_run(stream, "a\rb", 3);
    EXPECT_EQ(gathered(), "a\rb");

    stream.length = TEXT_STREAM_CAPACITY - 3;
    text_put_run(stream, "12345", 5);
    EXPECT_TRUE(stream.overflowed);
    EXPECT_EQ(stream.length, TEXT_STREAM_CAPACITY);
    EXPECT_EQ(gathered().substr(TEXT_STREAM_CAPACITY - 3), "123");
}

TEST(TextStream, CopiesAShortRunOfItsLengthOnlyUpToItsCapacity)
{
    const short_run run = {"abcdefghijklmno", 3};
    text_open_in_memory(stream);
    text_put_short_run(stream, run);
    text_put_short_run(stream, run);
    EXPECT_EQ(gathered(), "abcabc");

    // The last run fits exactly, its block reaching into the slack; the next does not.
    stream.length = TEXT_STREAM_CAPACITY - 3;
    text_put_short_run(stream, run);
    EXPECT_FALSE(stream.overflowed);
    EXPECT_EQ(stream.length, TEXT_STREAM_CAPACITY);
    text_put_short_run(stream, run);
    EXPECT_TRUE(stream.overflowed);
    EXPECT_EQ(stream.length, TEXT_STREAM_CAPACITY);
}

TEST(TextStream, CreatesTruncatesAndWritesTheFileOnClose)
{
    const std::filesystem::path dir = make_temp_dir();
    const std::filesystem::path path = dir / "out.kbl", input = dir / "in.bin";
    write_file(path, std::string(100, 'o'));
    write_file(input, "input");
    unsigned char bytes[8];
    std::size_t size = 0;
    file_identity input_identity{};
    ASSERT_TRUE(read_input_file(input.c_str(), bytes, sizeof bytes, size, input_identity));

    ASSERT_TRUE(text_create(stream, path.c_str(), input_identity));
    text_put_string(stream, "line\n");
    EXPECT_TRUE(text_close(stream));
    EXPECT_EQ(read_file(path), "line\r\n");

    // Never the input file, and never a file in a missing directory.
    EXPECT_FALSE(text_create(stream, input.c_str(), input_identity));
    EXPECT_EQ(read_file(input), "input");
    EXPECT_FALSE(text_create(stream, (dir / "missing" / "out.kbl").c_str(), input_identity));
    std::filesystem::remove_all(dir);
}
