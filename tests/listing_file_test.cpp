/*
 * Writes listings to real files in a temporary folder and reads them back. Each test gets a new
 * folder with an input file that stays open for the whole test, because creating a listing takes
 * that input as an argument. The tests go through one helper that creates, writes and closes, so
 * its result covers all three steps.
 */
#include "platform/listing_file.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/input_file.h"
#include "support/temp_files.h"

namespace fs = std::filesystem;

namespace {

class ListingFile : public testing::Test {
protected:
    void SetUp() override
    {
        dir = make_temp_dir();
        write_file(dir / "in.bin", "input");
        ASSERT_TRUE(open_input_file(input, name_of(dir / "in.bin").c_str()));
    }
    void TearDown() override
    {
        // Closed before the folder goes, since Windows can refuse to delete a file that is still
        // open.
        close_input_file(input);
        remove_tree(dir);
    }

    // Creates the listing at path, writes the text and closes it; false when any
    // step fails.
    bool write_listing(const fs::path& path, const std::string& text)
    {
        listing_file listing{};
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        if (!create_listing_file(listing, name_of(path).c_str(), input, text.size()))
            return false;
        // Kept in a variable so that the listing is closed even when the write fails.
        const bool written = write_listing_file(listing, bytes, text.size());
        return close_listing_file(listing) && written;
    }

    fs::path dir;
    input_file input{};
};

}  // namespace

TEST_F(ListingFile, HoldsTheListingAloneWhateverTheFileHeldBefore)
{
    const std::string text = "f1 Macro \"dir\" enter\r\n";
    const struct {
        const char* what;
        const char* before;  // null: no file
    } cases[] = {
        {"no file", nullptr},
        {"an empty file", ""},
        {"a shorter file, written over", "old\r\n"},
        {"a file as long, written over", "f2 Macro \"cd\" enter\r\n"},
        {"a longer file, emptied first", "an older and longer listing\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = dir / "out.kbl";
        fs::remove(path);
        if (c.before != nullptr)
            write_file(path, c.before);
        ASSERT_TRUE(write_listing(path, text));
        // The longest old content is 29 bytes and the new text 22, so without truncation 7 old
        // bytes would remain.
        EXPECT_EQ(read_file(path), text);
    }
}

TEST_F(ListingFile, IsNeverTheInputNorInAMissingFolder)
{
    // in.bin is the input SetUp holds open, so the refusal must come before its content is
    // emptied.
    EXPECT_FALSE(write_listing(dir / "in.bin", "listing\r\n"));
    EXPECT_EQ(read_file(dir / "in.bin"), "input");
    EXPECT_FALSE(write_listing(dir / "missing" / "out.kbl", "listing\r\n"));
    EXPECT_FALSE(fs::exists(dir / "missing"));
}
