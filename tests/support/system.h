// What differs between the systems the tests run on, so that the tests themselves
// hold no #ifdef: whether this is Windows, and what POSIX systems have that
// Windows lacks.
#pragma once

#include <filesystem>

#ifdef _WIN32
inline constexpr bool ON_WINDOWS = true;
#else
inline constexpr bool ON_WINDOWS = false;
#endif

// Makes a pipe file (a FIFO) at path; false where the system has none.
bool make_pipe_file(const std::filesystem::path& path);

// Removes the directory and all it holds, however long the paths in it; false when
// something could not be removed.
bool remove_directory_tree(const std::filesystem::path& dir);
