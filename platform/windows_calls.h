// The Win32 calls that more than one part of the Windows half makes.
#pragma once

#include <windows.h>

#include <cstddef>

// Writes size bytes to the file, continuing after a partial write, and returns how
// many were written: all of them, but when the file takes no more.
std::size_t write_all(HANDLE file, const void* bytes, std::size_t size);
