// The entries of a folder, one folder at a time, as a check walks a tree without
// following links out of it.
#pragma once

// What an entry is, as far as a walk of the tree goes.
enum class entry_kind {
    folder,          // a folder of its own, to walk
    link_to_folder,  // a link to a folder, which is not followed
    other,           // anything else: a file, a link to one, a dangling link, a pipe, a device
};

// Opens the folder path to read its entries; only one folder is open at a time.
// False, with the system's error, when it cannot be read.
bool open_folder(const char* path, int& error);

// The next entry of the open folder, but for . and .., in the order the system
// gives them: its name, valid until the next call, and what it is. False at the
// end, with error 0, or when reading fails, with the system's error.
bool next_folder_entry(const char*& name, entry_kind& kind, int& error);

void close_folder();
