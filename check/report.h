// The report of a check on standard output, in one of two forms:
// - CSV (RFC 4180) with CR LF line ends, in UTF-8 with no byte order mark, its
//   header and then one row per file; paths go in as their bytes, so that a CSV
//   reader gets the exact path back;
// - JSON Lines: one object per file, in the same order, with the CSV's fields
//   under the same names, and for a file whose table converts, or is damaged,
//   its macros, its remnants and its bytes after the table, in base64
//   (listing/macro_record.h).
// Each row is written whole (report_output.h).
#pragma once

#include <cstddef>

#include "check/check.h"
#include "check/report_output.h"

enum class report_format { csv, json };

// The report's columns, in order, as the CSV's header names them.
constexpr const char* REPORT_HEADER =
    "path,result,message,detail,listing,keys,bytes,sha256,listing_sha256,converted_at,tool,remnant_nodes";

// The tool the report names in every row.
constexpr const char* CHECK_TOOL = "macrolist-check " MACROLIST_VERSION;

// The CSV's header, and then the row of the file path, which check describes;
// shared_with names another file of the check that names the same listing, and
// others how many do (0: none, shared_with then null). False once standard
// output has refused a write: no row after it reaches the report.
bool write_report_header();
bool write_report_row(const char* path, const file_check& check, const char* shared_with, std::size_t others);

// The same row as a JSON object, on a line of its own. The model must still hold
// the file's table, as check_file left it; the bytes after the table are read
// again when the check could not hold them all, and same_file is false when what
// was read then is not what was checked: reread_error holds the system's error
// number when the file could not be read again, 0 when it changed meanwhile.
bool write_json_row(const char* path, const file_check& check, const char* shared_with, std::size_t others,
                    bool& same_file, int& reread_error);
