// What the user gives the page, as the files to convert in the order given, each
// { path, read }: the path names it (a loose file by its name, a file in a folder
// by its path from that folder, an entry of a ZIP file by the ZIP's name, a slash
// and the entry's path), and read() gives its first TABLE_BYTES bytes, or null
// when it cannot be read. A ZIP file stands for its entries; a folder for every
// file below it.
"use strict";

// A ZIP file is opened when its name says it is one and its directory reads as
// one; a ZIP inside a ZIP, or one that is damaged, is a file as any other.
function looksLikeZip(name) {
    return /\.zip$/i.test(name);
}

// The first TABLE_BYTES bytes of the file, or null when it cannot be read. Read as
// a stream and let go of after them: no more of a large file is read, and the
// file's size, which the browser would have to look up first, is not asked for.
async function readStart(file) {
    const start = new Uint8Array(TABLE_BYTES);
    let length = 0;
    let reader = null;
    try {
        reader = file.stream().getReader();
        while (length < TABLE_BYTES) {
            const { value, done } = await reader.read();
            if (done)
                break;
            const room = Math.min(value.length, TABLE_BYTES - length);
            start.set(value.subarray(0, room), length);
            length += room;
        }
    } catch (unreadable) {
        return null;
    } finally {
        if (reader !== null)
            reader.cancel().catch(() => {});
    }
    return start.subarray(0, length);
}

// The files for one file the user gave, under its path.
async function filesOf(file, path) {
    if (looksLikeZip(path)) {
        const entries = await zipEntries(file).catch(() => null);
        if (entries !== null) {
            return entries.filter((entry) => !entry.folder).map((entry) => ({
                path: path + "/" + entry.name,
                read: () => zipEntryStart(file, entry, TABLE_BYTES).catch(() => null),
            }));
        }
    }
    return [{ path, read: () => readStart(file) }];
}

// The files the user chose: loose ones by their names, those of a chosen folder
// by their paths from it.
async function filesOfChosen(fileList) {
    const files = [];
    for (const file of fileList)
        files.push(...await filesOf(file, file.webkitRelativePath || file.name));
    return files;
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
                const file = await new Promise((resolve, reject) => entry.file(resolve, reject)).catch(() => null);
                found.push({ file, path: entry.fullPath.replace(/^\//, "") });
            }
        }
    }
}

// What was dropped, taken while the drop event lasts, since the browser lets its
// items be read no later: each { entry, file }.
function droppedItems(transfer) {
    const items = Array.from(transfer.items || []).filter((item) => item.kind === "file").map((item) => ({
        entry: item.webkitGetAsEntry ? item.webkitGetAsEntry() : null,
        file: item.getAsFile(),
    }));
    return items.length > 0 ? items : Array.from(transfer.files || [], (file) => ({ entry: null, file }));
}

// The files of a drop: loose files, folders and ZIP files among them.
async function filesOfDrop(dropped) {
    const given = [];
    for (const { entry, file } of dropped) {
        if (entry !== null && entry.isDirectory)
            given.push(...await filesBelow(entry).catch(() => []));
        else
            given.push({ file, path: file !== null ? file.name : entry.name });
    }
    const files = [];
    for (const { file, path } of given) {
        if (file === null)
            files.push({ path, read: () => Promise.resolve(null) });
        else
            files.push(...await filesOf(file, path));
    }
    return files;
}
