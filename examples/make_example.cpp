// Writes the example key macro file to the path given (examples/KEYS.BIN).

#include <cstdio>

#include "example_table.h"

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fputs("usage: make_example FILE\n", stderr);
        return 2;
    }
    if (!write_table_file(argv[1], example_table())) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
