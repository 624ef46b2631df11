// Random well-formed tables: what every listing must satisfy, whatever its macros.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "converter/listing.h"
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
        every_feed_after_return = every_feed_after_return && at > start && listing[at - 1] == '\r';
        lines.push_back(listing.substr(start, at > start ? at - 1 - start : 0));
        start = at + 1;
    }
    EXPECT_EQ(start, listing.size()) << "the listing ends without a line end";
    return lines;
}

std::size_t line_feeds_in(const macro_items& items)
{
    return static_cast<std::size_t>(std::count_if(items.begin(), items.end(), [](std::int16_t value) {
        return value < FIRST_KEYSTROKE && (value & 0xFF) == '\n';
    }));
}

}  // namespace

TEST(RandomTables, GiveOneLinePerDefinedKeyInKeyCodeOrder)
{
    std::mt19937 random(20261222);
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const fixture_table table = random_table(random, ANY_TABLE);
        const std::vector<unsigned char> image = file_image(table);
        ASSERT_TRUE(load_macro_table(image.data(), image.size()));
        text_open_in_memory(listing_stream);
        ASSERT_TRUE(write_listing());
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
            EXPECT_EQ(lines[line].rfind(printed_key_name(k) + " Macro ", 0), 0u)
                << "key code " << k << ": " << lines[line];
            line += 1 + line_feeds_in(chain_items(table, k));
        }
        EXPECT_EQ(line, lines.size());
        std::string plain;
        ASSERT_TRUE(plain_listing(image.data(), image.size(), plain));
        EXPECT_EQ(listing, plain);
    }
}
