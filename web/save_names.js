// Where "Save all" stores each listing in its ZIP file: at its input's path, so
// that a tree comes back as a tree, under its listing's name; an entry of a ZIP
// file given lies in a folder named after that ZIP file (old.zip/DISK1/KEYS.kbl).
// Only plain names reach the ZIP, so that nothing unpacks outside its folder, and
// two listings that would share a path, ignoring case, are both kept, the later
// as KEYS (2).kbl: unpacked where case does not count, as on Windows, DISK1/ and
// disk1/ are one folder.

// The folder of a path as the saved ZIP holds it: slashes and backslashes both
// part names; empty parts, "." and ".." and drive letters go, and a colon
// becomes an underscore. The marks of a disk image's files, which Windows takes
// in no name, become plain words: the folder of the tables found in its free
// space, "<free space>", is "free space", and a deleted entry's mark, " <deleted>"
// or " <deleted 2>", at the end of a folder's name or before a listing's .kbl, is
// " (deleted)", " (deleted 2)".
export function safeFolderOf(path) {
    const parts = path.split(/[/\\]/).slice(0, -1);
    return parts.filter((part) => part !== "" && part !== "." && part !== ".." && !/^[A-Za-z]:$/.test(part))
        .map((part) => part === "<free space>" ? "free space" : unmarked(part.replace(/:/g, "_"))).join("/");
}

// A name with a deleted entry's mark at its end, or before its .kbl, in words.
function unmarked(name) {
    return name.replace(/ <(deleted(?: [0-9]+)?)>((?:\.kbl)?)$/, " ($1)$2");
}

// The names given out so far: folder in the ZIP -> names taken there, both in
// lower case.
export function saveNames() {
    const taken = new Map();
    // The path in the ZIP of a new listing of that input path and listing name:
    // KEYS.kbl, else KEYS (2).kbl, KEYS (3).kbl, ... in its folder.
    return (path, listingName) => {
        const folder = safeFolderOf(path);
        const name = unmarked(listingName.split(/[/\\]/).pop().replace(/:/g, "_"));
        const key = folder.toLowerCase();
        if (!taken.has(key))
            taken.set(key, new Set());
        const names = taken.get(key);
        const dot = name.lastIndexOf(".");
        let candidate = name;
        for (let n = 2; names.has(candidate.toLowerCase()); ++n)
            candidate = name.slice(0, dot) + " (" + n + ")" + name.slice(dot);
        names.add(candidate.toLowerCase());
        return (folder === "" ? "" : folder + "/") + candidate;
    };
}

// The names of the report and of the records in the ZIP: at its root, where no
// listing can take them, as every listing's name ends in .kbl.
export const REPORT_NAME = "macrolist-report.csv";
export const RECORDS_NAME = "macrolist-report.jsonl";
