// Files for tests: a fresh temporary directory, whole-file writes and reads.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// A new, empty directory under the system's temporary directory.
std::filesystem::path make_temp_dir();

void write_file(const std::filesystem::path& path, std::string_view bytes);
void write_file(const std::filesystem::path& path, const std::vector<unsigned char>& bytes);

// The whole content of the file; fails the calling test if it cannot be read.
std::string read_file(const std::filesystem::path& path);
