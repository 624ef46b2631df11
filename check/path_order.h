// The natural order of paths, as the web page's table sorts them: case ignored,
// every run of digits by its number (DISK2 before DISK10), and a folder's files
// right after the folder's name; paths that this leaves equal, by their bytes.
#pragma once

// Below 0, 0 or above 0 as path a comes before b, is b, or comes after it.
int compare_paths(const char* a, const char* b);
