// A small JSON reader for the tests, apart from the code that writes the JSON:
// it reads a whole text into a tree and says where it is not JSON. A string comes
// back as bytes, in UTF-8, but for a lone surrogate \udc80 to \udcff, which comes
// back as the byte it carries, as Python's surrogateescape reads it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct json_member;

struct json_value {
    enum class kind { null, boolean, number, string, array, object } is = kind::null;
    bool truth = false;
    std::int64_t number = 0;  // the tests' JSON holds whole numbers only
    std::string text;
    std::vector<json_value> items;
    std::vector<json_member> members;  // in the order written

    // The member of that name, or nullptr.
    const json_value* find(std::string_view name) const;
    // The member of that name, which must be there: a null value when it is not.
    const json_value& operator[](std::string_view name) const;
};

struct json_member {
    std::string name;
    json_value value;
};

// Reads the text, which must be one JSON value and nothing more; false, with
// where and why in error, when it is not.
bool read_json(std::string_view text, json_value& value, std::string& error);
