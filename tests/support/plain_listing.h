// The listing of a file image made the plain way, apart from the converter's own
// walk: each chain followed from its head, item by item, and checked as it goes.
// The tests and the fuzz target hold the converter's listing against it.
#pragma once

#include <cstddef>
#include <string>

#include "macro/table_fault.h"

// The listing of the image, one line per key code that has a macro. False when the
// image is refused: shorter than a table, or a chain reached from a head that
// leaves the nodes, holds a keystroke value above 511 or comes back to a node it
// walked; the listing is then unfinished, and fault says what was found first,
// walking the keys in ascending order and each chain from its head.
bool plain_listing(const unsigned char* image, std::size_t size, std::string& listing, table_fault& fault);
bool plain_listing(const unsigned char* image, std::size_t size, std::string& listing);
