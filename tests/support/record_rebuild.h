// A key macro file rebuilt from its JSON record, as the manual tells a program to
// do it: NO_MACRO for every key the record does not list, 0 in both fields of
// every node it gives nowhere, then the heads, the nodes of every macro's and
// every remnant's items, and the bytes after the table. On the way it checks what
// each item says of its value: its char, or its key and the key's name.
#pragma once

#include <string>
#include <vector>

#include "support/json_reader.h"

// The file's bytes; false, with why, when the record does not hold together: an
// item whose node is outside the table or is given twice with other numbers,
// whose char or key is not its value's, a macro out of key-code order, or
// trailing bytes that are not base64.
bool rebuild_from_record(const json_value& record, std::vector<unsigned char>& file, std::string& why);

// The bytes of base64 text; false when it is not base64 with its padding.
bool decode_base64(const std::string& text, std::vector<unsigned char>& bytes);
