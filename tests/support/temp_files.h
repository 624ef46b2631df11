// Files for tests: a fresh temporary directory, whole-file writes and reads, and
// names in UTF-8 as paths and back.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// A new, empty directory under the system's temporary directory.
std::filesystem::path make_temp_dir();

// Removes the directory and all it holds. Windows may keep a finished program's
// files and working directory a moment after it ends, so a failure is tried again
// for a few seconds before it throws.
void remove_tree(const std::filesystem::path& dir);

void write_file(const std::filesystem::path& path, std::string_view bytes);
void write_file(const std::filesystem::path& path, const std::vector<unsigned char>& bytes);

// The whole content of the file; fails the calling test if it cannot be read.
std::string read_file(const std::filesystem::path& path);

// A UTF-8 name as a path, and a path as a UTF-8 name, on every system: a narrow
// string alone is taken in the ANSI code page on Windows.
std::filesystem::path path_of(std::string_view utf8);
std::string name_of(const std::filesystem::path& path);
