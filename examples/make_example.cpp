// Writes the example key macro file to the path given (examples/KEYS.BIN).

#include <cstdio>

#include "example_table.h"

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fputs("usage: make_example FILE\n", stderr);
        return 2;
    }
    const std::vector<unsigned char> image = file_image(example_table());
    std::FILE* file = std::fopen(argv[1], "wb");
    const bool written = file != nullptr &&
                         std::fwrite(image.data(), 1, image.size(), file) == image.size();
    if (file == nullptr || std::fclose(file) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
