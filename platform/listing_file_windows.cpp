#include "platform/listing_file.h"

#include "platform/file_identity.h"
#include "platform/stop_requests.h"
#include "platform/wait.h"
#include "platform/windows_calls.h"
#include "platform/windows_names.h"

static wchar_t wide_name[WIDE_NAME_CHARS];

static HANDLE handle_of(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

// The identity the system gives an open file: its volume and its index there.
static bool identity_of(HANDLE file, file_identity& identity)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information))
        return false;
    identity = {information.dwVolumeSerialNumber,
                std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow};
    return true;
}

// A listing named like a device (AUX.kbl) would write to a serial line, or wait.
static bool is_file_on_disk(HANDLE file)
{
    return GetFileType(file) == FILE_TYPE_DISK;
}

// Whether the existing file of the name may be the input, as a handle that asks
// only for its attributes, and shares it with every kind of access, tells: no
// handle of another program holds such an open up, so a listing that is the
// input (a hard link to it) is refused before any wait. A file that cannot be
// looked at so is left to the handle that writes it, which is compared again.
static bool is_input_at_once(const wchar_t* name, const file_identity& read)
{
    const HANDLE look = CreateFileW(name, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (look == INVALID_HANDLE_VALUE)
        return false;
    file_identity listing{};
    const bool input = !identity_of(look, listing) || same_file(listing, read);
    CloseHandle(look);
    return input;
}

// Opens the file for writing, shared with readers only, so that no other
// conversion can open it to write until this one closes it. While another holds it
// so, the open is tried again, within the budget.
static HANDLE open_held(const wchar_t* name, DWORD disposition, wait_budget& budget)
{
    HANDLE file = INVALID_HANDLE_VALUE;
    wait_while_held(budget, [&] {
        file = CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return attempt::done;
        return GetLastError() == ERROR_SHARING_VIOLATION ? attempt::held : attempt::failed;
    });
    return file;
}

// Opens the existing file of the listing's name, through any link, without
// truncating it, and empties it only when it is not the input: checked before the
// wait, and again on the handle that writes it, since the name may reach another
// file by then.
static HANDLE open_existing_listing(const wchar_t* name, const input_file& input, wait_budget& budget)
{
    file_identity read{}, listing{};
    if (!identity_of(handle_of(input.handle), read) || is_input_at_once(name, read))
        return INVALID_HANDLE_VALUE;
    const HANDLE file = open_held(name, OPEN_ALWAYS, budget);
    if (file == INVALID_HANDLE_VALUE)
        return file;
    if (!is_file_on_disk(file) || !identity_of(file, listing) || same_file(listing, read) ||
        !SetEndOfFile(file)) {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

// A new listing is held from its creation; an existing one is emptied, whatever
// its size, so the listing's own bytes need not write over an earlier file's.
bool create_listing_file(listing_file& listing, const char* name, const input_file& input, std::size_t)
{
    hold_stop_requests();
    listing.handle = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
    const wchar_t* const wide = wide_file_name(name, wide_name);
    // A file that this call creates cannot be the input.
    HANDLE file = wide == nullptr ? INVALID_HANDLE_VALUE
                                  : CreateFileW(wide, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE && !is_file_on_disk(file)) {
        CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
    } else if (file == INVALID_HANDLE_VALUE && wide != nullptr && GetLastError() == ERROR_FILE_EXISTS) {
        wait_budget budget;
        file = open_existing_listing(wide, input, budget);
    }
    if (file == INVALID_HANDLE_VALUE) {
        release_stop_requests();
        return false;
    }
    listing.handle = reinterpret_cast<std::intptr_t>(file);
    return true;
}

bool write_listing_file(listing_file& listing, const unsigned char* bytes, std::size_t size)
{
    return write_all(handle_of(listing.handle), bytes, size) == size;
}

bool close_listing_file(listing_file& listing)
{
    const bool closed = CloseHandle(handle_of(listing.handle)) != 0;
    listing.handle = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
    release_stop_requests();
    return closed;
}
