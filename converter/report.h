// The report of a check on standard output: a CSV file (RFC 4180) with CR LF line
// ends, in UTF-8 with no byte order mark, its header and then one row per file,
// each written whole. Paths go in as their bytes, so that a CSV reader gets the
// exact path back.
#pragma once

#include <cstddef>

#include "converter/check.h"

// The report's columns, in order, as its header names them.
constexpr const char* REPORT_HEADER =
    "path,result,message,detail,listing,keys,bytes,sha256,listing_sha256,converted_at,tool";

// The tool the report names in every row.
constexpr const char* CHECK_TOOL = "macrolist-check " MACROLIST_VERSION;

// The header, and then the row of the file path, which check describes;
// shared_with names another file of the check that names the same listing, and
// others how many do (0: none, shared_with then null). False once standard
// output has refused a write: no row after it reaches the report.
bool write_report_header();
bool write_report_row(const char* path, const file_check& check, const char* shared_with, std::size_t others);

// Writes whatever is held. False, with the system's error, when standard output
// did not take every byte of the report, from the first write that failed on.
bool finish_report(int& error);
