// Files of one check that name the same listing, such as KEYS.BIN and KEYS.DAT,
// or TWIN.BIN and TWIN.bin: macrolist writes that listing for each of them in
// turn, and the last one's stands. Only files whose tables convert count, since
// no other writes a listing.
#pragma once

#include <cstddef>

#include "check/name_list.h"

// For each file of the list, in its order: the first other file that names the
// same listing, and how many others do (0: none).
struct shared_listings {
    std::size_t* first_other = nullptr;
    std::size_t* others = nullptr;
};

// Finds them: a listing that exists is known by the identity the system gives
// the file, whatever name or link reaches it; one that does not, by its name.
// False when memory runs out.
bool find_shared_listings(const name_list& names, shared_listings& shared);

void free_shared_listings(shared_listings& shared);
