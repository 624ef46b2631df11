#include "support/system.h"

#include <sys/stat.h>

bool make_pipe_file(const std::filesystem::path& path)
{
    return mkfifo(path.c_str(), 0600) == 0;
}

bool remove_directory_tree(const std::filesystem::path& dir)
{
    std::error_code error;
    std::filesystem::remove_all(dir, error);
    return !error;
}
