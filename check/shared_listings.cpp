/*
 * Groups the files of a list by the listing each would write, then records for each converting
 * file in a group of two or more who else shares it. One key per file is sorted so that equal
 * listings lie side by side, and each run is then narrowed to the files that convert. The two
 * result arrays are indexed by a file's place in the list and belong to the caller, who releases
 * them with free_shared_listings.
 */
#include "check/shared_listings.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "check/check.h"
#include "listing/listing_name.h"
#include "platform/read_only_file.h"

namespace {

// What a file's listing is known by.
struct listing_key {
    bool exists;
    file_identity identity;  // of the listing there
    std::size_t file;        // the file's place in the list
};

}  // namespace

bool find_shared_listings(const name_list& names, shared_listings& shared)
{
    const std::size_t count = names.count;
    // One item more than needed, so that an empty list does not ask for zero bytes, for which null
    // may come back and look like a failure. The zeros from calloc stand for files that share
    // nothing.
    shared.first_other = static_cast<std::size_t*>(std::calloc(count + 1, sizeof(std::size_t)));
    shared.others = static_cast<std::size_t*>(std::calloc(count + 1, sizeof(std::size_t)));
    auto* const keys = static_cast<listing_key*>(std::malloc((count + 1) * sizeof(listing_key)));
    if (shared.first_other == nullptr || shared.others == nullptr || keys == nullptr) {
        std::free(keys);
        free_shared_listings(shared);
        return false;
    }
    for (std::size_t n = 0; n < count; ++n) {
        file_facts facts{};
        int error = 0;
        const bool exists = look_up_file(make_listing_name(name_at(names, n)).text, facts, error);
        keys[n] = {exists, exists ? facts.identity : file_identity{}, n};
    }
    const auto stem = [&](const listing_key& key) { return listing_stem(name_at(names, key.file)); };
    // Listings that exist come first, by device and file, the rest by stem. Two keys are equal
    // when neither comes before the other.
    const auto before = [&](const listing_key& a, const listing_key& b) {
        if (a.exists != b.exists)
            return a.exists;
        if (a.exists)
            return a.identity.device != b.identity.device ? a.identity.device < b.identity.device
                                                          : a.identity.file < b.identity.file;
        return stem(a) < stem(b);
    };
    std::sort(keys, keys + count, before);

    // Each run of equal keys is a listing that several files name; of them, those
    // whose tables convert share it. The run is put in the files' order.
    for (std::size_t first = 0, end = 0; first < count; first = end) {
        // The keys are sorted, so a key that the first does not come before is equal to it.
        for (end = first + 1; end < count && !before(keys[first], keys[end]); ++end) {
        }
        if (end - first < 2)
            continue;
        // The first sort leaves equal keys in no set order, and first_other needs the earliest
        // file at the front.
        std::sort(keys + first, keys + end, [](const listing_key& a, const listing_key& b) { return a.file < b.file; });
        std::size_t converting = 0;
        // Converting files are packed to the front of the run in place; the write position never
        // passes k, so no key is lost before it is read.
        for (std::size_t k = first; k < end; ++k) {
            if (file_converts(name_at(names, keys[k].file)))
                keys[first + converting++] = keys[k];
        }
        // For converting files 2, 5 and 9, first_other becomes 5, 2 and 2, and others is 2 for
        // each. A lone converting file keeps its zeros.
        for (std::size_t k = first; converting > 1 && k < first + converting; ++k) {
            const std::size_t file = keys[k].file;
            shared.first_other[file] = keys[k == first ? first + 1 : first].file;
            shared.others[file] = converting - 1;
        }
    }
    std::free(keys);
    return true;
}

void free_shared_listings(shared_listings& shared)
{
    std::free(shared.first_other);
    std::free(shared.others);
    shared = {};
}
