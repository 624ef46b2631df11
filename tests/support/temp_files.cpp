/*
 * Makes, fills, reads and removes the files that tests work on, and turns UTF-8 names into paths
 * and back. Failures to make, write or remove throw, while a failed read is reported to the
 * running test, which goes on.
 */
#include "support/temp_files.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "support/system.h"

namespace fs = std::filesystem;

fs::path make_temp_dir()
{
    static std::mt19937_64 random(std::random_device{}());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path path = fs::temp_directory_path() / ("macrolist-test-" + std::to_string(random()));
        // False means the directory was there already, so another name is drawn; a directory is
        // thus returned only to the call that made it.
        if (fs::create_directory(path))
            return path;
    }
    throw std::runtime_error("cannot make a temporary directory");
}

void remove_tree(const fs::path& dir)
{
    for (int attempt = 0; !remove_directory_tree(dir); ++attempt) {
        // With 250 waits of 20 ms, the removal is given up after about 5 seconds.
        if (attempt == 250)
            throw std::runtime_error("cannot remove " + name_of(dir));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void write_file(const fs::path& path, std::string_view bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing brings out errors of buffered writes, and a failed open shows here too, as the
    // stream stays failed.
    if (!file.flush())
        throw std::runtime_error("cannot write " + name_of(path));
}

void write_file(const fs::path& path, const std::vector<unsigned char>& bytes)
{
    write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string read_file(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.is_open()) << "cannot read " << name_of(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

fs::path path_of(std::string_view utf8)
{
    // The char8_t string is what makes the path take the bytes as UTF-8.
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string name_of(const fs::path& path)
{
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}
