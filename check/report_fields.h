// The words of the report's fields that both of its forms, CSV and JSON, give.
#pragma once

#include <cstddef>
#include <string_view>

#include "check/check.h"

// The line macrolist writes for the file path, without its line end: it names the
// file, or its listing, in double quotes; "" for none. Good until the next call.
std::string_view report_message(const char* path, check_message message);

// Why, and the file that names the same listing: shared_with names one other file
// of the check that names it, others how many do (0: none). Good until the next
// call.
std::string_view report_detail(const file_check& check, const char* shared_with, std::size_t others);
