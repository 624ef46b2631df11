/*
 * Looks up, opens and reads files through Win32 handles, turning UTF-8 names into wide ones first.
 * A name is tested for a device before anything is opened, and the facts come from an open handle,
 * so open_read_only looks the name up, opens it for its data only when it is a regular file, and
 * then takes the facts again from that second handle. Reads then go on from the handle's own
 * position or from a given offset. The converted name lives in one static buffer that several
 * functions share, so these calls must not run on two threads at once.
 */
#include "platform/read_only_file.h"

#include <cwchar>

#include "platform/windows_names.h"

static wchar_t wide_name[WIDE_NAME_CHARS];
// Kept apart from wide_name, so that the device test leaves the converted name whole for the opens
// after it.
static wchar_t full_path[WIDE_NAME_CHARS];

// Seconds since 1970-01-01 UTC of a file time, in 100 ns units since 1601.
static std::int64_t seconds_of(const FILETIME& time)
{
    const std::int64_t units =
        static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime) -
        116444736000000000LL;
    // Rounds down before 1970 too, where plain division would round towards zero: -1 unit gives
    // -((1 + 9999999) / 10000000) = -1, not 0.
    return units >= 0 ? units / 10000000 : -((-units + 9999999) / 10000000);
}

// A reserved device name (CON, AUX, NUL, COM1 ...) or a path of the device
// namespace, which the system's full path of it shows: such a name is never
// opened, as opening a serial line changes it.
static bool names_a_device(const wchar_t* wide)
{
    if (std::wcsncmp(wide, L"\\\\.\\", 4) == 0)
        return true;
    const DWORD full = GetFullPathNameW(wide, static_cast<DWORD>(WIDE_NAME_CHARS), full_path, nullptr);
    // The result is 0 on failure and at least the buffer's size when the path does not fit;
    // full_path is compared in neither case. NUL, for one, becomes \\.\NUL and matches.
    return full > 0 && full < WIDE_NAME_CHARS && std::wcsncmp(full_path, L"\\\\.\\", 4) == 0;
}

static void take_facts(HANDLE file, const BY_HANDLE_FILE_INFORMATION& information, file_facts& facts)
{
    const DWORD type = GetFileType(file);
    // The folder attribute is tested first, as a folder's handle has the disk type too and would
    // pass for a regular file.
    facts.kind = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? file_kind::folder
                 : type == FILE_TYPE_DISK                                      ? file_kind::regular
                 : type == FILE_TYPE_CHAR                                      ? file_kind::device
                 : type == FILE_TYPE_PIPE                                      ? file_kind::pipe
                                                                               : file_kind::other;
    facts.identity = {information.dwVolumeSerialNumber,
                      std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow};
    facts.size = static_cast<std::int64_t>(std::uint64_t{information.nFileSizeHigh} << 32 | information.nFileSizeLow);
    facts.modified = seconds_of(information.ftLastWriteTime);
}

// Opens the file, a folder too, asking for no more than the access given.
static HANDLE open_shared(const wchar_t* wide, DWORD access, DWORD flags)
{
    // Sharing everything lets other programs go on reading, writing, renaming or deleting the file
    // while it is open here; OPEN_EXISTING means a missing file is never created.
    return CreateFileW(wide, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       flags, nullptr);
}

bool look_up_file(const char* name, file_facts& facts, int& error)
{
    const wchar_t* const wide = wide_file_name(name, wide_name);
    if (wide == nullptr) {
        error = ERROR_INVALID_NAME;
        return false;
    }
    if (names_a_device(wide)) {
        // A device counts as found, with an empty identity, size and time, since it is not opened
        // to ask for them.
        facts = {file_kind::device, {}, 0, 0};
        return true;
    }
    // Reading attributes alone asks for no access to the data, and without the backup flag Windows
    // refuses to open a folder. Links are followed, as no flag asks for the link itself.
    const HANDLE file = open_shared(wide, FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS);
    BY_HANDLE_FILE_INFORMATION information;
    if (file == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file, &information)) {
        // The error is taken before CloseHandle, which may replace it.
        error = static_cast<int>(GetLastError());
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        return false;
    }
    take_facts(file, information, facts);
    CloseHandle(file);
    return true;
}

bool names_a_link(const char* name)
{
    const wchar_t* const wide = wide_file_name(name, wide_name);
    WIN32_FIND_DATAW found;
    // The search reports the directory entry itself, so a link is seen even when its target is
    // gone.
    const HANDLE search = wide == nullptr ? INVALID_HANDLE_VALUE : FindFirstFileW(wide, &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    // dwReserved0 holds a reparse tag only when the attribute is set. Other reparse points are no
    // links here.
    return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           (found.dwReserved0 == IO_REPARSE_TAG_SYMLINK || found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
}

missing_kind what_is_missing(const char* name, int error)
{
    const bool link = names_a_link(name);
    const auto code = static_cast<DWORD>(error);
    // The code tells which part is missing: the last part of the path here, a folder on the way
    // below. For a link it speaks of the target, hence the two answers for links.
    if (code == ERROR_FILE_NOT_FOUND)
        return link ? missing_kind::link_to_nothing : missing_kind::nothing;
    if (code == ERROR_PATH_NOT_FOUND || code == ERROR_CANT_RESOLVE_FILENAME)
        return link ? missing_kind::dead_link : missing_kind::nothing;
    return missing_kind::unknown;
}

bool open_read_only(read_only_file& file, const char* name, file_facts& facts, int& error)
{
    // Set before anything can fail, so that close_read_only does nothing after a refused open.
    file.handle = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
    if (!look_up_file(name, facts, error))
        return false;
    error = 0;
    if (facts.kind != file_kind::regular)
        return false;
    // Relies on look_up_file having left this name in wide_name: no other conversion into that
    // buffer may come between.
    const HANDLE opened = open_shared(wide_name, GENERIC_READ, FILE_FLAG_SEQUENTIAL_SCAN);
    BY_HANDLE_FILE_INFORMATION information;
    if (opened == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(opened, &information)) {
        error = static_cast<int>(GetLastError());
        if (opened != INVALID_HANDLE_VALUE)
            CloseHandle(opened);
        return false;
    }
    // The name may reach another file since the look-up, so the facts given out are those of the
    // handle that will be read.
    take_facts(opened, information, facts);
    if (facts.kind != file_kind::regular) {
        CloseHandle(opened);
        return false;
    }
    file.handle = reinterpret_cast<std::intptr_t>(opened);
    return true;
}

bool read_more(read_only_file& file, unsigned char* bytes, std::size_t room, std::size_t& got, int& error)
{
    DWORD read = 0;
    got = 0;
    // ReadFile counts in 32 bits, so one call asks for at most 1 GiB. A larger room is filled only
    // in part, and the caller reads on until got is 0.
    const DWORD asked = room < 0x40000000 ? static_cast<DWORD>(room) : 0x40000000;
    if (!ReadFile(reinterpret_cast<HANDLE>(file.handle), bytes, asked, &read, nullptr)) {
        // A pipe whose writer has closed it has come to its end.
        if (GetLastError() == ERROR_BROKEN_PIPE)
            return true;
        error = static_cast<int>(GetLastError());
        return false;
    }
    got = read;
    return true;
}

bool read_at(read_only_file& file, std::uint64_t offset, unsigned char* bytes, std::size_t room, std::size_t& got,
             int& error)
{
    got = 0;
    while (got < room) {
        const std::uint64_t at = offset + got;
        // With an offset given, a handle opened for synchronous use still waits for the read, but
        // its position moves too, so a later read_more goes on from there. Offset 0x100000010
        // splits into Offset 0x10 and OffsetHigh 1.
        OVERLAPPED place{};
        place.Offset = static_cast<DWORD>(at);
        place.OffsetHigh = static_cast<DWORD>(at >> 32);
        const std::size_t left = room - got;
        const DWORD asked = left < 0x40000000 ? static_cast<DWORD>(left) : 0x40000000;
        DWORD read = 0;
        if (!ReadFile(reinterpret_cast<HANDLE>(file.handle), bytes + got, asked, &read, &place)) {
            // A read that starts at or past the end fails with this code when an offset is given;
            // it is the normal end, and got keeps what came before.
            if (GetLastError() == ERROR_HANDLE_EOF)
                break;
            error = static_cast<int>(GetLastError());
            return false;
        }
        if (read == 0)
            break;
        got += read;
    }
    return true;
}

void close_read_only(read_only_file& file)
{
    const HANDLE handle = reinterpret_cast<HANDLE>(file.handle);
    // Standard input belongs to the process and stays open. Marking the handle invalid afterwards
    // makes a second close do nothing.
    if (handle != INVALID_HANDLE_VALUE && handle != GetStdHandle(STD_INPUT_HANDLE))
        CloseHandle(handle);
    file.handle = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
}

bool open_name_stream(read_only_file& file, const char* name, int& error)
{
    HANDLE stream = INVALID_HANDLE_VALUE;
    if (name[0] == '-' && name[1] == '\0') {
        stream = GetStdHandle(STD_INPUT_HANDLE);
        if (stream == nullptr)
            stream = INVALID_HANDLE_VALUE;
    } else if (const wchar_t* const wide = wide_file_name(name, wide_name); wide != nullptr) {
        stream = open_shared(wide, GENERIC_READ, FILE_FLAG_SEQUENTIAL_SCAN);
    }
    if (stream == INVALID_HANDLE_VALUE) {
        error = static_cast<int>(GetLastError());
        return false;
    }
    file.handle = reinterpret_cast<std::intptr_t>(stream);
    return true;
}

void system_error_text(int error, char (&text)[ERROR_TEXT_BYTES])
{
    wchar_t words[ERROR_TEXT_BYTES];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  static_cast<DWORD>(error), 0, words, ERROR_TEXT_BYTES, nullptr);
    // Without the line end and full stop the system puts after its words.
    while (length > 0 && (words[length - 1] == L'\r' || words[length - 1] == L'\n' || words[length - 1] == L' ' ||
                          words[length - 1] == L'.'))
        --length;
    // With no words from the system, or none that convert into text, the number is written
    // instead.
    if (length == 0 || !utf8_text(words, static_cast<int>(length), text, sizeof text)) {
        static constexpr char unknown[] = "error ";
        std::size_t at = sizeof unknown - 1;
        for (std::size_t n = 0; n < at; ++n)
            text[n] = unknown[n];
        char digits[16];
        int count = 0;
        // The digits come out last first and are copied back in reverse: 1234 is stored as 4, 3,
        // 2, 1. Testing count gives 0 its one digit.
        for (unsigned number = static_cast<unsigned>(error); count == 0 || number > 0; number /= 10)
            digits[count++] = static_cast<char>('0' + number % 10);
        while (count > 0)
            text[at++] = digits[--count];
        text[at] = '\0';
    }
}
