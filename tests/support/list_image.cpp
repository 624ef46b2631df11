// Runs the disk image reader over an image file and prints what it finds, one
// line per file, for the tests that hold it against other tools:
//
//     list_image IMAGE                the files of the image's directories
//     list_image --free-space IMAGE   and then the tables in its free space
//     list_image --tables DIR COUNT   writes COUNT tables, KEY00.BIN on, to put in images
//
// Each file is a line of tab-separated fields: how it was found (directory,
// deleted, free-space, metadata), its size, 1 or 0 for readable, the SHA-256 of
// the bytes of its extents (or "-" when it has none and is unreadable), its path, its 8.3 name and
// its detail. A last line gives the summary and the requests:
//
//     summary IS_IMAGE IMAGE_DISK VOLUMES FAT_BITS FILES DELETED FREE UNREADABLE REQUESTS BYTES_ASKED
//
// It fails (status 1) when the reader breaks its own promises: a path or a detail
// without its zero, an extent outside the image, the bytes of a readable file
// other than its size, a request longer than the most one asks for.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "digest/sha256.h"
#include "disk/disk_image.h"
#include "disk/disk_reader.h"
#include "support/random_table.h"

namespace {

disk_reader reader;
unsigned char buffer[DISK_REQUEST_MOST_BYTES];

struct listed_file {
    disk_file file;
};
std::vector<listed_file> listed;
bool broken = false;

void complain(const char* what, const char* path)
{
    std::fprintf(stderr, "list_image: %s: %s\n", what, path);
    broken = true;
}

void take(const disk_file& file, void*)
{
    if (std::memchr(file.path, '\0', sizeof file.path) == nullptr) {
        complain("a path without its zero", "");
        return;
    }
    if (std::memchr(file.short_name, '\0', sizeof file.short_name) == nullptr ||
        std::memchr(file.detail, '\0', sizeof file.detail) == nullptr)
        complain("an 8.3 name or a detail without its zero", file.path);
    if (file.extent_count < 0 || file.extent_count > DISK_MOST_EXTENTS) {
        complain("an extent count out of its bounds", file.path);
        return;
    }
    listed.push_back({file});
}

const char* found_words(disk_found found)
{
    switch (found) {
    case disk_found::directory: return "directory";
    case disk_found::deleted: return "deleted";
    case disk_found::free_space: return "free-space";
    case disk_found::metadata: return "metadata";
    }
    return "?";
}

// Serves the reader's requests from the file until it is done; the requests
// and the bytes they asked for are counted.
void serve(std::FILE* image, std::uint64_t size, std::uint64_t& requests, std::uint64_t& asked)
{
    disk_request request;
    while (disk_next(reader, request)) {
        ++requests;
        asked += request.length;
        if (request.length > DISK_REQUEST_MOST_BYTES) {
            complain("a request longer than the most one asks for", "");
            return;
        }
        std::size_t got = 0;
        if (request.offset < size && std::fseek(image, static_cast<long>(request.offset), SEEK_SET) == 0)
            got = std::fread(buffer, 1, request.length, image);
        disk_give(reader, buffer, static_cast<std::uint32_t>(got));
    }
}

// The SHA-256 of the file's extents, read from the image (or from the unpacked
// sectors of an ImageDisk image), in hexadecimal; false when an extent lies
// outside them.
bool digest_of(const disk_file& file, std::FILE* image, std::uint64_t size, char (&hex)[SHA256_HEX_BYTES],
               std::uint64_t& length)
{
    std::size_t unpacked_length = 0;
    const unsigned char* const unpacked = disk_unpacked_bytes(reader, unpacked_length);
    const std::uint64_t end = unpacked != nullptr ? unpacked_length : size;
    sha256_state state;
    sha256_start(state);
    length = 0;
    for (int e = 0; e < file.extent_count; ++e) {
        const disk_extent& extent = file.extents[e];
        if (extent.offset > end || extent.length > end - extent.offset)
            return false;
        if (unpacked != nullptr) {
            sha256_add(state, unpacked + extent.offset, extent.length);
        } else {
            std::vector<unsigned char> bytes(extent.length);
            if (std::fseek(image, static_cast<long>(extent.offset), SEEK_SET) != 0 ||
                std::fread(bytes.data(), 1, bytes.size(), image) != bytes.size())
                return false;
            sha256_add(state, bytes.data(), bytes.size());
        }
        length += extent.length;
    }
    unsigned char digest[SHA256_BYTES];
    sha256_finish(state, digest);
    sha256_hex(digest, hex);
    return true;
}

int write_tables(const char* dir, int count)
{
    for (int n = 0; n < count; ++n) {
        std::mt19937 random(static_cast<unsigned>(n) + 35);
        char name[32];
        std::snprintf(name, sizeof name, "/KEY%02d.BIN", n);
        if (!write_table_file(std::string(dir) + name, random_table(random, TYPICAL_TABLE))) {
            std::perror(dir);
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc == 4 && std::strcmp(argv[1], "--tables") == 0)
        return write_tables(argv[2], std::atoi(argv[3]));
    const bool free_space = argc == 3 && std::strcmp(argv[1], "--free-space") == 0;
    if (argc != 2 && !free_space) {
        std::fputs("usage: list_image [--free-space] IMAGE | list_image --tables DIR COUNT\n", stderr);
        return 2;
    }
    const char* const name = argv[argc - 1];
    std::FILE* const image = std::fopen(name, "rb");
    if (image == nullptr || std::fseek(image, 0, SEEK_END) != 0) {
        std::perror(name);
        return 2;
    }
    const auto size = static_cast<std::uint64_t>(std::ftell(image));
    std::uint64_t requests = 0, asked = 0;
    disk_start(reader, size, take, nullptr);
    serve(image, size, requests, asked);
    if (free_space) {
        disk_start_free_space(reader);
        serve(image, size, requests, asked);
    }
    for (const listed_file& each : listed) {
        const disk_file& file = each.file;
        char hex[SHA256_HEX_BYTES] = "-";
        std::uint64_t length = 0;
        const bool has_bytes = file.extent_count > 0 || file.readable;
        if (has_bytes && !digest_of(file, image, size, hex, length))
            complain("an extent outside the image", file.path);
        if (file.readable && length != file.size)
            complain("a readable file whose extents are not its size", file.path);
        if (!file.readable && file.extent_count > 0)
            complain("an unreadable file with extents", file.path);
        std::printf("%s\t%llu\t%d\t%s\t%s\t%s\t%s\n", found_words(file.found),
                    static_cast<unsigned long long>(file.size), file.readable ? 1 : 0,
                    hex, file.path, file.short_name, file.detail);
    }
    const disk_summary summary = disk_summary_of(reader);
    std::printf("summary\t%d\t%d\t%d\t%d\t%llu\t%llu\t%llu\t%llu\t%llu\t%llu\n", summary.is_image ? 1 : 0,
                summary.image_disk ? 1 : 0, summary.volumes, summary.fat_bits_seen,
                static_cast<unsigned long long>(summary.files), static_cast<unsigned long long>(summary.deleted),
                static_cast<unsigned long long>(summary.free_space),
                static_cast<unsigned long long>(summary.unreadable), static_cast<unsigned long long>(requests),
                static_cast<unsigned long long>(asked));
    std::fclose(image);
    return broken ? 1 : 0;
}
