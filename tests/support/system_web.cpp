#include "support/system.h"

// The converter in a web page sees only the files the page puts in its memory:
// no pipe files. (In node the tests run on the real file system, where node reads
// a pipe file as an empty file.)
bool make_pipe_file(const std::filesystem::path&)
{
    return false;
}

bool make_socket_file(const std::filesystem::path&)
{
    return false;
}

bool remove_directory_tree(const std::filesystem::path& dir)
{
    std::error_code error;
    std::filesystem::remove_all(dir, error);
    return !error;
}

std::string times_of(const std::filesystem::path&)
{
    return "";
}

std::string read_file_keeping_times(const std::filesystem::path&)
{
    return "";
}

std::string words_for_no_such_file()
{
    return "";
}

bool move_output_to(const std::filesystem::path&, moved_output& moved)
{
    moved.saved = -1;
    return false;
}

void restore_output(moved_output&) {}
