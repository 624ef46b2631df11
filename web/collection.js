// The collection: every file given since the page opened or was last cleared,
// and what the converter made of it. It grows with each choice, folder, drop or
// example; a path given again takes the newer file's result in the place of the
// earlier one, so that each path stands once. The table, the open file, the
// search and the saving all draw from here, and so agree.
import { comparePaths, mergeSorted, pathKey } from "./order.js";
import { safeFolderOf, saveNames } from "./save_names.js";

// The kinds of result, each with its names: one, many, and its filter's label.
export const KINDS = ["listing", "damaged", "not-key-macro-file", "unreadable"];
export const KIND_NAMES = {
    "listing": ["listing", "listings", "Listings"],
    "damaged": ["damaged key macro file", "damaged key macro files", "Damaged key macro files"],
    "not-key-macro-file": ["file that is not a key macro file", "files that are not key macro files",
                           "Not key macro files"],
    "unreadable": ["file that could not be read", "files that could not be read", "Could not be read"],
};

// The kind of a conversion's result, for a file of size bytes: a listing; a
// damaged key macro file, exactly a table's size but its table refused; a file
// that could not be read; or any other file the converter refuses.
export function kindOf(result, size, tableBytes) {
    if (result.listing !== null)
        return "listing";
    if (result.message.startsWith("Unable to open "))
        return "unreadable";
    if (result.refusal === "table" && size === tableBytes)
        return "damaged";
    return "not-key-macro-file";
}

// Each file: { id, path, pathKey, kind, message, detail, listingName, listing
// (its bytes, or null), lineEnds, lineKeys, typedRuns, keys (with a macro, or
// null), size (or null until sizeOf asks sizeLater), sha256 and listingSha256
// (in hexadecimal, or null until made: a long file's SHA-256 comes later, or
// never, as detail then says), convertedAt, codePage (the file's own choice, or
// null for the collection's); for a table that converted, table (its bytes),
// remnantNodes (the nodes its remnants hold), and trailing (its bytes after the
// table, kept when it was read whole, else null) or source (what it was given
// by, to read them again from) }.
let files = [];
let byPath = new Map();
// Every file in path order, as the reports list them, and the files added since
// it was last asked for, merged in then.
let inPathOrder = [], notYetInOrder = [];
let counts = {};
let withRemnants = 0;  // the files whose table holds remnants
let deletedCount = 0;  // the files of disk images found deleted or in free space
let nextId = 0;
// The listings of each folder of "Save all", by the folder's name in lower case:
// { files, names }, names made when asked for, from the files in path order.
let saveFolders = new Map();
const listeners = new Set();

function countNothing() {
    counts = Object.fromEntries(KINDS.map((kind) => [kind, 0]));
    withRemnants = 0;
    deletedCount = 0;
}
countNothing();

// Every file, in the order first given. Not to be changed by its readers.
export function collectionFiles() {
    return files;
}

// Every file in path order, macrolist-check's order of rows, in which the
// reports list them. Not to be changed by its readers.
export function filesInPathOrder() {
    if (notYetInOrder.length > 0) {
        inPathOrder = mergeSorted(inPathOrder, notYetInOrder, comparePaths);
        notYetInOrder = [];
    }
    return inPathOrder;
}

export function countOf(kind) {
    return counts[kind];
}

// Whether the file's table holds remnants: nodes no key reaches that still hold
// something, a deleted macro's text perhaps.
export function hasRemnants(file) {
    return file.remnantNodes > 0;
}

export function countWithRemnants() {
    return withRemnants;
}

// Whether the file is one of a disk image that no live entry names: a deleted
// entry's, or a table found in free space. Its row is marked "deleted".
export function isDeleted(file) {
    return file.found === "deleted" || file.found === "free space";
}

export function countDeleted() {
    return deletedCount;
}

export function fileAt(path) {
    return byPath.get(path);
}

// The folder of "Save all" that a listing of the path goes in, in lower case.
function saveFolderKey(path) {
    return safeFolderOf(path).toLowerCase();
}

function leaveSaveFolder(file) {
    const folder = saveFolders.get(saveFolderKey(file.path));
    if (folder !== undefined) {
        folder.files.splice(folder.files.indexOf(file), 1);
        folder.names = null;
    }
}

function joinSaveFolder(file) {
    const key = saveFolderKey(file.path);
    if (!saveFolders.has(key))
        saveFolders.set(key, { files: [], names: null });
    const folder = saveFolders.get(key);
    folder.files.push(file);
    folder.names = null;
}

// Adds the file { path, kind, message, detail, found (for a file of a disk
// image: "directory", "deleted" or "free space"), listingName, listing, lineEnds,
// lineKeys, typedRuns, table, remnantNodes, trailing, source, size, sizeLater,
// sha256, listingSha256, convertedAt } to the collection, or, when a file of its
// path is there, puts it in that one's place. Gives { file, replaced }: the file as the collection holds it, and
// whether it took an earlier one's place.
export function addFile(given) {
    const earlier = byPath.get(given.path);
    const file = earlier ?? { id: nextId++, path: given.path, pathKey: pathKey(given.path), listing: null };
    if (earlier !== undefined) {
        --counts[earlier.kind];
        withRemnants -= hasRemnants(earlier) ? 1 : 0;
        deletedCount -= isDeleted(earlier) ? 1 : 0;
        if (earlier.listing !== null)
            leaveSaveFolder(earlier);
        // How the earlier file was found is no longer so: the newer one says its own.
        delete earlier.found;
    }
    Object.assign(file, given, {
        keys: given.listing === null ? null : given.lineEnds.length,
        codePage: null,
    });
    if (file.listing !== null)
        joinSaveFolder(file);
    ++counts[file.kind];
    withRemnants += hasRemnants(file) ? 1 : 0;
    deletedCount += isDeleted(file) ? 1 : 0;
    if (earlier === undefined) {
        files.push(file);
        notYetInOrder.push(file);
        byPath.set(file.path, file);
    }
    return { file, replaced: earlier !== undefined };
}

// Where "Save all" stores the file's listing, and its own link saves it: at its
// path, under its listing's name, or, where listings of one folder would share a
// name ignoring case, the later ones in the order of the table's paths as KEYS
// (2).kbl, KEYS (3).kbl. Null for a file with no listing.
export function zipPathOf(file) {
    if (file.listing === null)
        return null;
    const folder = saveFolders.get(saveFolderKey(file.path));
    if (folder.names === null) {
        const named = saveNames();
        folder.names = new Map();
        const inOrder = folder.files.slice().sort(comparePaths);
        for (const each of inOrder)
            folder.names.set(each, named(each.path, each.listingName));
    }
    return folder.names.get(file);
}

// The file's size in bytes, or null when it cannot be known. A large file's is
// asked for only now, as the browser takes a call that waits for each.
export function sizeOf(file) {
    if (file.size === null && file.sizeLater) {
        file.size = file.sizeLater() ?? null;
        file.sizeLater = null;
    }
    return file.size;
}

// Tells the table, the search and the rest what changed: the files added, and
// those that took an earlier file's place; or, with cleared, that all went.
export function collectionChanged(added, replaced, cleared = false) {
    for (const listener of listeners)
        listener({ added, replaced, cleared });
}

export function onCollectionChange(listener) {
    listeners.add(listener);
}

// Starts a new collection, empty.
export function clearCollection() {
    files = [];
    byPath = new Map();
    inPathOrder = [];
    notYetInOrder = [];
    saveFolders = new Map();
    countNothing();
    collectionChanged([], [], true);
}

// The number and names of some files of a kind: "1 listing", "3 listings".
export function countText(count, kind) {
    return grouped(count) + " " + KIND_NAMES[kind][count === 1 ? 0 : 1];
}

// A count and what it counts, one or many: "1 chain", "20,000 chains".
export function plural(count, one, many) {
    return grouped(count) + " " + (count === 1 ? one : many);
}

// A count with its thousands grouped, "20,000", as toLocaleString("en-US") writes
// it, at a fraction of its cost for thousands of rows.
export function grouped(count) {
    return String(count).replace(/\B(?=(\d{3})+(?!\d))/g, ",");
}
