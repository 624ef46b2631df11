// The shipped example file is the one our own generator makes.

#include <gtest/gtest.h>

#include "example_table.h"
#include "support/temp_files.h"

TEST(ExampleFile, IsWhatTheGeneratorWrites)
{
    const std::vector<unsigned char> image = file_image(example_table());
    EXPECT_EQ(read_file(MACROLIST_EXAMPLES_DIR "/KEYS.BIN"),
              std::string(image.begin(), image.end()))
        << "regenerate it with: build/tests/support/make_example examples/KEYS.BIN";
}
