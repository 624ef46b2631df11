// The key names the listing should print, worked out from the keyboard's layout
// apart from the converter's own table, so that a slip in either shows as a difference.
#pragma once

#include <string>

// The text a listing prints for key code k (0-255): its name, nothing for an empty
// name, "(null)" for the three codes that have no entry.
std::string printed_key_name(int k);
