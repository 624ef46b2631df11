// What the user gives the page, as the files to convert in the order given, each
// { path, read, whole, size }: the path names it (a loose file by its name, a
// file in a folder by its path from that folder, an entry of a ZIP file by the
// ZIP's name, a slash and the entry's path); read() resolves to { bytes, size,
// whole }, its first TABLE_BYTES bytes, and its length and all its bytes, in
// pieces, when the read took them all (else null), or to { error } when it
// cannot be read;
// whole(digests) resolves to { size, sha256 } of all of it, read a piece at a
// time, or { error }, or { skipped } for a ZIP entry too large to inflate whole;
// size() gives its length at any time, for a large file at the cost of a call
// that waits for the browser. A ZIP file stands for itself, as any file does, and
// for its entries after it; a folder for every file below it. Below a folder or
// in a ZIP file, a listing (a name that ends in .kbl, in any case) is no key
// macro file, and is left out, as macrolist-check leaves it out of a folder: the
// list of files says how many as its listingsLeftOut.
//
// A disk image, known by its first bytes (disk_image.js), given, in a folder or
// in a ZIP file, stands for itself and for its files after it, as a ZIP file
// does, under its path: DISK1.IMG/UTIL/KEYS.BIN; one in a ZIP file is inflated
// whole first, up to the size whose SHA-256 is made, its CRC-32 checked. A ZIP
// file or an image inside an image is a file as any other. A file below a folder
// is looked at when it is read for its conversion: it has image(), which gives
// its Blob, for the loading to open it then. The search of a large image's free
// space, which runs once the collection is listed, is among the list of files'
// freeSpaceSearches, each { path, search }.
import { TABLE_BYTES } from "./conversion.js";
import { FIRST_LOOK_BYTES, imageFiles, looksLikeImage } from "./disk_image.js";
import { digestWhole, readError, readStart, readStartOfSized } from "./file_reader.js";
import { nextTask, sliceClock } from "./tasks.js";
import { zipEntries, zipEntryDigest, zipEntryRead, zipEntryStart, zipEntryWhole } from "./zip_reader.js";

// A ZIP file is opened when its name says it is one and its directory reads as
// one; a ZIP inside a ZIP, or one that is damaged, is a file as any other.
function looksLikeZip(name) {
    return /\.zip$/i.test(name);
}

// Whether the name, the last part of a path, is a listing's, as macrolist names
// them: it ends in .kbl, in any case.
function namesAListing(name) {
    return /\.kbl$/i.test(name);
}

// The file itself, then, when its bytes are a disk image's, its files; and the
// search of its free space for later, in gathered.searches. image() gives the
// Blob of the image, or throws with the reason it cannot be opened.
async function withImage(file, path, image, gathered) {
    let blob;
    try {
        blob = await image();
    } catch (cannotOpen) {
        return [Object.assign(file, { note: "a disk image, not opened: " + cannotOpen.message })];
    }
    const opened = await imageFiles(blob, path).catch(() => null);
    if (opened === null || !opened.image)
        return [file];
    if (opened.freeSpace !== null)
        gathered.searches.push({ path, search: opened.freeSpace });
    return [Object.assign(file, { imageDetail: opened.detail }), ...opened.files];
}

// Whether a file of size bytes, whose first bytes start() gives, is a disk image:
// one is larger than a table.
async function isImage(size, start) {
    if (size !== null && size <= TABLE_BYTES)
        return false;
    const bytes = await start().catch(() => null);
    return bytes !== null && looksLikeImage(bytes);
}

// A file of the user's (loose, or of a folder), or its files too when it is a
// disk image.
async function givenFile(file, path, gathered) {
    const loose = looseFile(file, path);
    const start = async () => new Uint8Array(await file.slice(0, FIRST_LOOK_BYTES).arrayBuffer());
    return await isImage(file.size, start) ? withImage(loose, path, async () => file, gathered) : [loose];
}

// The files for one file the user gave, under its path: a ZIP file, then the
// entries it holds but for listings, counted in gathered.listings, and the files
// of the disk images among them. A file below a folder is looked at no sooner
// than it is read for its conversion, as the browser takes a call that waits
// for each file's size: it may open as an image then (image()).
async function filesOf(file, path, gathered, below = false) {
    if (looksLikeZip(path)) {
        const entries = await zipEntries(file).catch(() => null);
        if (entries !== null) {
            const files = entries.filter((entry) => !entry.folder);
            const kept = files.filter((entry) => !namesAListing(entry.name));
            gathered.listings += files.length - kept.length;
            const found = [looseFile(file, path)];
            for (const entry of kept) {
                const entryFile = {
                    path: path + "/" + entry.name,
                    size: () => entry.size,
                    read: () => zipEntryRead(file, entry, TABLE_BYTES).then(
                        ({ start, whole }) => ({ bytes: start, size: entry.size,
                                                 whole: whole === null ? null : [whole] }),
                        (unreadable) => ({ error: unreadable.message })),
                    whole: (digests) => zipEntryDigest(file, entry, digests).then(
                        (digested) => Object.assign({ size: entry.size }, digested)),
                };
                if (await isImage(entry.size, () => zipEntryStart(file, entry, FIRST_LOOK_BYTES))) {
                    found.push(...await withImage(entryFile, entryFile.path,
                        async () => new Blob([await zipEntryWhole(file, entry)]), gathered));
                } else {
                    found.push(entryFile);
                }
            }
            return found;
        }
    }
    if (below)
        return [Object.assign(looseFile(file, path), { image: async () => file })];
    return givenFile(file, path, gathered);
}

// A loose file, or one of a folder.
function looseFile(file, path) {
    return { path, size: () => file.size, read: () => readStart(file),
             whole: (digests) => digestWhole(file, digests) };
}

// A file that cannot even be had, and why.
function unreadable(path, error) {
    return { path, size: () => null, read: () => Promise.resolve({ error }),
             whole: () => Promise.resolve({ error }) };
}

// How many files given are looked at at once (a ZIP file's directory read, the
// first bytes of a loose file larger than a table).
const LOOKS_AT_ONCE = 256;

// The files of what was given, each { file, path, below } (below: found below a
// folder), a slice at a time (of the clock given, when the work goes on from
// another's): a folder of thousands of files is taken without freezing the page.
async function filesOfGiven(given, clock = sliceClock()) {
    const files = [];
    const gathered = { listings: 0, searches: [] };
    // Whether a file is a ZIP file or a disk image takes a read of its bytes:
    // the files are looked at LOOKS_AT_ONCE at a time, and taken in the order given.
    const looking = [];
    const taken = async () => {
        for (const found of await Promise.all(looking.splice(0)))
            files.push(...found);
    };
    for (const { file, path, error, below } of given) {
        if (below && namesAListing(path))
            ++gathered.listings;
        else if (file === null)
            looking.push([unreadable(path, error ?? "it cannot be read")]);
        else
            looking.push(filesOf(file, path, gathered, below).catch(() => [looseFile(file, path)]));
        if (looking.length >= LOOKS_AT_ONCE)
            await taken();
        if (clock.due())
            await clock.yield();
    }
    await taken();
    files.listingsLeftOut = gathered.listings;
    files.freeSpaceSearches = gathered.searches;
    return files;
}

// The files the user chose: loose ones by their names, those of a chosen folder
// by their paths from it. The browser hands them over in a task that is long
// already for a large folder: they are taken in tasks of their own, a slice at a
// time.
export async function filesOfChosen(fileList) {
    await nextTask();
    const given = [];
    const clock = sliceClock();
    for (let n = 0; n < fileList.length; ++n) {
        const file = fileList[n];
        // A file of a chosen folder has its path from it; a file chosen, none.
        given.push({ file, path: file.webkitRelativePath || file.name, below: Boolean(file.webkitRelativePath) });
        if (clock.due())
            await clock.yield();
    }
    return filesOfGiven(given, clock);
}

// Every file below a dropped folder, at any depth, in the order the browser
// lists them.
async function filesBelow(folder) {
    const found = [];
    const reader = folder.createReader();
    for (;;) {
        const entries = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
        if (entries.length === 0)
            return found;
        for (const entry of entries) {
            if (entry.isDirectory) {
                found.push(...await filesBelow(entry));
            } else {
                let error = null;
                const file = await new Promise((resolve, reject) => entry.file(resolve, reject))
                    .catch((failed) => {
                        error = readError(failed);
                        return null;
                    });
                found.push({ file, path: entry.fullPath.replace(/^\//, ""), error, below: true });
            }
        }
    }
}

// What was dropped, taken while the drop event lasts, since the browser lets its
// items be read no later: each { entry, file }.
export function droppedItems(transfer) {
    const items = Array.from(transfer.items || []).filter((item) => item.kind === "file").map((item) => ({
        entry: item.webkitGetAsEntry ? item.webkitGetAsEntry() : null,
        file: item.getAsFile(),
    }));
    return items.length > 0 ? items : Array.from(transfer.files || [], (file) => ({ entry: null, file }));
}

// The files of a drop: loose files, folders and ZIP files among them.
export async function filesOfDrop(dropped) {
    const given = [];
    for (const { entry, file } of dropped) {
        if (entry !== null && entry.isDirectory)
            given.push(...await filesBelow(entry).catch(() => []));
        else
            given.push({ file, path: file !== null ? file.name : entry.name });
    }
    return filesOfGiven(given);
}

// The example the page holds, as a file given.
export function exampleFile(bytes) {
    return [{ path: "KEYS.BIN", size: () => bytes.length,
              read: () => Promise.resolve({ bytes, size: bytes.length, whole: [bytes] }),
              whole: (digests) => Promise.resolve({ size: bytes.length, sha256: digests.of([bytes]) }) }];
}

// A file of a folder the directory picker gave, by its handle: the file itself
// is had only when it is read, among the reads that go on at once.
function pickedFile(handle, path) {
    const file = () => handle.getFile();
    return {
        path,
        image: file,
        size: () => null,
        read: () => file().then((got) => readStartOfSized(got), (failed) => ({ error: readError(failed) })),
        whole: (digests) => file().then((got) => digestWhole(got, digests), (failed) => ({ error: readError(failed) })),
    };
}

// Every file below the folder the directory picker gave, at any depth, by its
// path from the folder's parent, as a chosen folder's files are named; listed a
// slice at a time, with listed(count) told of the files found so far. A folder
// that cannot be listed further is its own file, that cannot be read.
export async function filesOfPicked(folder, listed) {
    const files = [];
    const gathered = { listings: 0, searches: [] };
    const clock = sliceClock();
    const walk = async (directory, path) => {
        try {
            for await (const [name, handle] of directory.entries()) {
                if (handle.kind === "directory")
                    await walk(handle, path + "/" + name);
                else if (namesAListing(name))
                    ++gathered.listings;
                else if (looksLikeZip(name))
                    files.push(...await handle.getFile().then((got) => filesOf(got, path + "/" + name, gathered),
                        (failed) => [unreadable(path + "/" + name, readError(failed))]));
                else
                    files.push(pickedFile(handle, path + "/" + name));
                if (clock.due()) {
                    listed(files.length);
                    await clock.yield();
                }
            }
        } catch (failed) {
            files.push(unreadable(path, readError(failed)));
        }
    };
    await walk(folder, folder.name);
    listed(files.length);
    files.listingsLeftOut = gathered.listings;
    files.freeSpaceSearches = gathered.searches;
    return files;
}
