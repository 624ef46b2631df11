// The floor of a conversion: for each file only the six system calls the job
// needs (open, read and close the key macro file; create, write and close its
// listing), the listing written from bytes held ready before the first file.
// What macrolist costs beyond this program is its own.
//
//     macrolist_floor LENGTH FILE [LENGTH FILE ...]
//
// writes beside each FILE a listing of LENGTH bytes under macrolist's name for it.
// What a write costs depends on how many bytes it takes, not on which, so the
// benchmark gives each file the length of its real listing. Built like the
// converter, it links the C library alone.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

unsigned char table[4608];
unsigned char listing[4 * 1024 * 1024];
char listing_name[4096 + 8];

// FILE with its extension replaced by, or extended with, ".kbl".
const char* listing_name_of(const char* file)
{
    std::size_t length = std::strlen(file);
    if (length > 4096)
        length = 4096;
    std::size_t stem = length;
    while (stem > 0 && file[stem - 1] != '.' && file[stem - 1] != '/' && file[stem - 1] != '\\')
        --stem;
    if (stem == 0 || file[stem - 1] != '.')
        stem = length + 1;
    std::memcpy(listing_name, file, stem - 1);
    std::memcpy(listing_name + stem - 1, ".kbl", 5);
    return listing_name;
}

}  // namespace

int main(int argc, char* argv[])
{
    std::size_t longest = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::size_t length = std::strtoul(argv[i], nullptr, 10);
        longest = length > longest ? length : longest;
    }
    std::memset(listing, 'x', longest < sizeof listing ? longest : sizeof listing);

    for (int i = 1; i + 1 < argc; i += 2) {
        std::size_t length = std::strtoul(argv[i], nullptr, 10);
        length = length < sizeof listing ? length : sizeof listing;
        const int in = open(argv[i + 1], O_RDONLY);
        if (read(in, table, sizeof table) < 0)
            return 1;
        close(in);
        const int out = open(listing_name_of(argv[i + 1]), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (write(out, listing, length) != static_cast<ssize_t>(length))
            return 1;
        close(out);
    }
    return 0;
}
