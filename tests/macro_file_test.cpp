/*
 * Checks how a macro table gets from bytes into the global arrays macro_heads and macro_nodes, and
 * how failures on the way are told apart. The first tests pass images built in memory to
 * load_macro_table and look at the arrays afterwards; the last opens real files and passes them to
 * load_macro_file. The arrays outlive the image and keep their content from one load to the next,
 * so a test that looks at them loads its own table first.
 */
#include "macro/macro_file.h"

#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/fixture_table.h"
#include "support/system.h"
#include "support/temp_files.h"

namespace {

// A file image with every head NO_MACRO and the given bytes at offset.
std::vector<unsigned char> image_with(std::size_t offset, std::vector<unsigned char> bytes)
{
    std::vector<unsigned char> image = file_image(empty_table());
    // Overwrites in place and leaves the size alone, so offset plus the number of bytes must stay
    // within the image.
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
    return image;
}

bool load(const std::vector<unsigned char>& image)
{
    table_fault fault;
    return load_macro_table(image.data(), image.size(), fault);
}

}  // namespace

TEST(LoadMacroTable, ReadsSignedLittleEndianHeadsAndNodes)
{
    // Heads take 2 bytes each from offset 0, nodes 4 each from 512: value, then next. Node 3 is
    // thus at 524, where 06 01 reads as 0x0106 = 262 and 41 FF as 0xFF41 = -191. The head of 1024
    // loads although no such node exists, as the range isn't checked here.
    const struct {
        std::size_t offset;
        std::vector<unsigned char> bytes;
        int head_or_node;  // key code, or 256 + node index
        int value;         // the head, or the node's value
        // Not looked at for a head, so those cases give 0.
        int next;          // the node's next
    } cases[] = {
        {2 * 7, {0x01, 0x04}, 7, NO_MACRO, 0},
        {2 * 7, {0xFF, 0xFF}, 7, END_OF_LIST, 0},
        {2 * 7, {0x00, 0x04}, 7, 1024, 0},
        {2 * 255, {0xFF, 0x03}, 255, 1023, 0},
        {512 + 4 * 3, {0x06, 0x01, 0xFF, 0xFF}, 256 + 3, 262, END_OF_LIST},
        {512 + 4 * 3, {0x41, 0xFF, 0xFF, 0x03}, 256 + 3, -191, 1023},
        {512 + 4 * 1023, {0x00, 0x80, 0xFF, 0x7F}, 256 + 1023, -32768, 32767},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(load(image_with(c.offset, c.bytes)));
        if (c.head_or_node < KEY_CODES) {
            EXPECT_EQ(macro_heads[c.head_or_node], c.value) << "head " << c.head_or_node;
        } else {
            const macro_node node = macro_nodes[c.head_or_node - KEY_CODES];
            EXPECT_EQ(node.value, c.value) << "node " << c.head_or_node - KEY_CODES;
            EXPECT_EQ(node.next, c.next) << "node " << c.head_or_node - KEY_CODES;
        }
    }
}

TEST(LoadMacroTable, IgnoresBytesAfterTheTable)
{
    fixture_table table = empty_table();
    define_macro(table, 59, text("dir"));
    std::vector<unsigned char> longer = file_image(table);
    // The extra bytes follow directly on the last node; the table must read the same as without
    // them.
    longer.insert(longer.end(), 1000, 0xAB);
    ASSERT_TRUE(load(longer));
    EXPECT_EQ(macro_heads[59], 0);
    EXPECT_EQ(macro_nodes[2].value, 'r');
    EXPECT_EQ(macro_nodes[2].next, END_OF_LIST);
}

TEST(LoadMacroTable, RefusesAShortImageAndKeepsTheModel)
{
    fixture_table table = empty_table();
    define_macro(table, 59, text("dir"));
    // Puts a known table in the arrays, so that there is something for the refused loads to keep.
    ASSERT_TRUE(load(file_image(table)));

    std::vector<unsigned char> other = file_image(empty_table());
    // The whole table is 256 * 2 + 1024 * 4 = 4608 bytes, so this is the longest image still too
    // short.
    other.pop_back();
    table_fault fault;
    EXPECT_FALSE(load_macro_table(other.data(), other.size(), fault));
    EXPECT_EQ(fault.kind, fault_kind::too_short);
    EXPECT_EQ(fault.number, 4607);
    EXPECT_FALSE(load_macro_table(other.data(), 0, fault));
    EXPECT_EQ(fault.number, 0);
    // The refused image has NO_MACRO for key 59, well within its 4607 bytes. Had the load copied
    // anything before it checked the size, this head would no longer be 0.
    EXPECT_EQ(macro_heads[59], 0);
    EXPECT_EQ(macro_nodes[0].value, 'd');
}

TEST(TableFault, SaysHowShortAFileIs)
{
    // The faults of a chain are worded where the listing writer finds them.
    const struct {
        std::int64_t bytes;
        const char* why;
    } cases[] = {{0, "too short: 0 bytes"}, {1, "too short: 1 byte"}, {4607, "too short: 4607 bytes"}};
    for (const auto& c : cases) {
        char why[FAULT_TEXT_BYTES];
        // The length returned leaves out the closing zero.
        EXPECT_EQ(describe_table_fault({fault_kind::too_short, c.bytes, 0, 0}, why), std::strlen(c.why));
        EXPECT_STREQ(why, c.why);
    }
    // Filled beforehand to show that a fault of no kind still writes an empty string and doesn't
    // just leave the buffer alone.
    char none[FAULT_TEXT_BYTES] = "left from before";
    EXPECT_EQ(describe_table_fault({}, none), 0u);
    EXPECT_STREQ(none, "");
}

TEST(LoadMacroFile, TellsLoadedShortAndUnreadableApart)
{
    namespace fs = std::filesystem;
    const fs::path dir = make_temp_dir();
    const std::vector<unsigned char> image = file_image(empty_table());
    write_file(dir / "full.bin", image);
    // One byte less than a whole table, the boundary between loaded and too_short.
    write_file(dir / "short.bin", std::vector<unsigned char>(image.begin(), image.end() - 1));
    write_file(dir / "empty.bin", "");
    fs::create_directory(dir / "sub");
    const bool has_pipe = make_pipe_file(dir / "pipe");  // POSIX systems have them

    const struct {
        const char* name;
        // An empty file was read and found short; a pipe can be opened but not read as a table,
        // which is a different result.
        load_result result;
    } cases[] = {
        {"full.bin", load_result::loaded},      {"short.bin", load_result::too_short},
        {"empty.bin", load_result::too_short},  {"pipe", load_result::unreadable},
    };
    for (const auto& c : cases) {
        // Without this, the ASSERT on opening would end the test on systems where no pipe was
        // made.
        if (std::string(c.name) == "pipe" && !has_pipe)
            continue;
        input_file input{};
        ASSERT_TRUE(open_input_file(input, name_of(dir / c.name).c_str())) << c.name;
        table_fault fault;
        EXPECT_EQ(load_macro_file(input, fault), c.result) << c.name;
        close_input_file(input);
    }
    // A directory opens on POSIX systems and gives nothing to read; on Windows it
    // does not open.
    input_file input{};
    // The open itself must fail on Windows, so only elsewhere is there a file to load from and to
    // close.
    ASSERT_EQ(open_input_file(input, name_of(dir / "sub").c_str()), !ON_WINDOWS);
    if (!ON_WINDOWS) {
        table_fault fault;
        EXPECT_EQ(load_macro_file(input, fault), load_result::unreadable);
        close_input_file(input);
    }
    EXPECT_FALSE(open_input_file(input, name_of(dir / "missing.bin").c_str()));
    EXPECT_FALSE(open_input_file(input, std::string(LONGEST_FILE_NAME + 1, 'x').c_str()));
    fs::remove_all(dir);
}
