// Random tables: what every listing of a well-formed one must satisfy, whatever
// its macros, and for one damaged at random, the same fault as a plain walk finds.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "listing/listing.h"
#include "support/key_layout.h"
#include "support/plain_listing.h"
#include "support/random_table.h"

namespace {

// The listing split at its line feeds, each line without its carriage return.
std::vector<std::string> physical_lines(const std::string& listing, bool& every_feed_after_return)
{
    std::vector<std::string> lines;
    every_feed_after_return = true;
    std::size_t start = 0;
    for (std::size_t at = listing.find('\n'); at != std::string::npos; at = listing.find('\n', start)) {
        // Once false, the flag stays false. The test at > start keeps the look back inside the
        // same line, and off the byte before the listing when a feed comes first.
        every_feed_after_return = every_feed_after_return && at > start && listing[at - 1] == '\r';
        // Drops the character before the feed, taken to be the return: for "ab\r\n" the feed is at
        // 3 and the length is 3 - 1 - 0 = 2. A feed at the start of a line gives 0 directly, since
        // the unsigned subtraction would wrap.
        lines.push_back(listing.substr(start, at > start ? at - 1 - start : 0));
        start = at + 1;
    }
    // start is just past the last feed, so it equals the size unless text follows that feed; an
    // empty listing passes as 0 and 0.
    EXPECT_EQ(start, listing.size()) << "the listing ends without a line end";
    return lines;
}

std::size_t line_feeds_in(const macro_items& items)
{
    return static_cast<std::size_t>(std::count_if(items.begin(), items.end(), [](std::int16_t value) {
        // The low byte makes a negative value such as -246 a line feed too, since -246 + 256 = 10.
        // A keystroke with that low byte is left out, because it prints a name.
        return value < FIRST_KEYSTROKE && (value & 0xFF) == '\n';
    }));
}

}  // namespace

TEST(RandomTables, GiveOneLinePerDefinedKeyInKeyCodeOrder)
{
    // A fixed seed gives the same tables on each run, so the round number in a failure is enough
    // to find its table again.
    std::mt19937 random(20261222);
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const fixture_table table = random_table(random, ANY_TABLE);
        const std::vector<unsigned char> image = file_image(table);
        table_fault fault;
        ASSERT_TRUE(load_macro_table(image.data(), image.size(), fault));
        ASSERT_TRUE(write_listing(fault));
        const std::string listing(reinterpret_cast<const char*>(listing_stream.bytes), listing_stream.length);

        bool every_feed_after_return = false;
        const std::vector<std::string> lines = physical_lines(listing, every_feed_after_return);
        EXPECT_TRUE(every_feed_after_return);

        // Each defined key's line starts where the previous macro's line feeds end.
        std::size_t line = 0;
        for (int k = 0; k < KEY_CODES; ++k) {
            if (table.heads[k] == NO_MACRO)
                continue;
            ASSERT_LT(line, lines.size()) << "no line for key code " << k;
            // rfind from position 0 can match only there, which makes this a test for a prefix.
            EXPECT_EQ(lines[line].rfind(printed_key_name(k) + " Macro ", 0), 0u)
                << "key code " << k << ": " << lines[line];
            // A macro with two line feeds covers three physical lines, so the next defined key is
            // expected at line + 3.
            line += 1 + line_feeds_in(chain_items(table, k));
        }
        EXPECT_EQ(line, lines.size());
        std::string plain;
        ASSERT_TRUE(plain_listing(image.data(), image.size(), plain));
        EXPECT_EQ(listing, plain);
    }
}

TEST(RandomTables, DamagedAtRandomAreRefusedForTheFaultAPlainWalkFindsFirst)
{
    // A head, a next or a value of a random table set to a value that may break
    // it: outside the nodes, back into them, or past the keystrokes.
    std::mt19937 random(20261225);
    int refused = 0;
    for (int round = 0; round < 2000; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fixture_table table = random_table(random, ANY_TABLE);
        damage_at_random(random, table, 1 + round % 3);
        const std::vector<unsigned char> image = file_image(table);
        std::string plain;
        table_fault plain_fault, fault;
        const bool taken = plain_listing(image.data(), image.size(), plain, plain_fault);
        ASSERT_TRUE(load_macro_table(image.data(), image.size(), fault));
        ASSERT_EQ(write_listing(fault), taken);
        if (taken) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(listing_stream.bytes), listing_stream.length), plain);
            continue;
        }
        ++refused;
        char why[FAULT_TEXT_BYTES], plain_why[FAULT_TEXT_BYTES];
        describe_table_fault(fault, why);
        describe_table_fault(plain_fault, plain_why);
        EXPECT_STREQ(why, plain_why);
        EXPECT_EQ(fault.kind, plain_fault.kind);
    }
    EXPECT_GT(refused, 500) << "too few of the tables were damaged to tell anything";
}
