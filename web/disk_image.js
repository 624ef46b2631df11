// Disk images in the page: a file that holds a FAT volume, an MBR disk with such
// volumes, or an ImageDisk image stands for its files, as a ZIP file stands for
// its entries. The converter's disk reader reads it a range at a time, each
// range had through Blob.slice, never the image whole; its files become files
// of the collection ({ path, size, read, whole }, as collect.js makes them),
// their bytes read from the ranges (extents) the reader gives, with how each was
// found: in its folder, deleted, or in free space. The search of free space for
// key macro tables runs with the listing on a floppy-sized image, and after the
// collection is listed on a larger one, with its progress told and a way to stop.
import { TABLE_BYTES } from "./conversion.js";
import { sliceClock } from "./tasks.js";

// The bytes a file's first look needs: a boot sector, an MBR, an ImageDisk
// signature.
export const FIRST_LOOK_BYTES = 512;
// The largest image whose free space is searched at once, with its files: a
// 2.88 MB floppy's.
export const FLOPPY_BYTES = 2949120;
// A file of an image up to this size is read whole, so that its SHA-256 comes
// with its first read, as a ZIP entry's does.
const READ_WHOLE = 65536;
// The bytes read at a time for a digest of a file of an image.
const DIGEST_PIECE = 65536;
// How often the free-space search tells its progress, in milliseconds.
const PROGRESS_EVERY = 250;

let converter = null;
// The reader is one: each image waits for the one before to be done with it.
let turn = Promise.resolve();

// The started converter, whose disk reader reads the images.
export function startDiskImages(started) {
    converter = started;
}

// Whether the first bytes of a file look like a disk image the reader knows.
export function looksLikeImage(bytes) {
    return converter !== null && converter.disk.looksLikeImage(bytes);
}

// Runs work(disk) with the reader to itself.
function withReader(work) {
    const done = turn.then(() => work(converter.disk));
    turn = done.catch(() => {});
    return done;
}

async function bytesOf(blob, offset, length) {
    try {
        return new Uint8Array(await blob.slice(offset, offset + length).arrayBuffer());
    } catch (failed) {
        return new Uint8Array(0);
    }
}

// The bytes read at least at once for the reader: its ranges of sectors and
// folders are small and near each other, and each read of a Blob waits for the
// browser, so one read serves the ranges that follow inside it.
const WINDOW_BYTES = 256 * 1024;

// Hands the reader the bytes of each range it asks for, until it is done or,
// between ranges, stopped() says to end; progress() is told after each range.
// Ranges served from what was read already go a slice at a time.
async function drive(disk, blob, stopped = () => false, progress = () => {}) {
    let window = { offset: 0, bytes: new Uint8Array(0) };
    const clock = sliceClock();
    for (let request = disk.next(); request !== null && !stopped(); request = disk.next()) {
        const { offset, length } = request;
        const end = Math.min(offset + length, blob.size);
        if (offset < window.offset || end > window.offset + window.bytes.length)
            window = { offset, bytes: await bytesOf(blob, offset, Math.max(length, WINDOW_BYTES)) };
        disk.give(window.bytes.subarray(offset - window.offset, Math.max(offset, end) - window.offset));
        progress();
        if (clock.due())
            await clock.yield();
    }
}

// The files the reader found as files of the collection, a slice at a time.
async function filesOfFound(found, reads, path) {
    const files = [];
    const clock = sliceClock();
    for (const file of found) {
        files.push((file.found === "free space" ? candidateFile : imageFile)(reads, pathIn(path, file), file));
        if (clock.due())
            await clock.yield();
    }
    return files;
}

// The files of an image are read through pieces of it of CHUNK_BYTES, the last
// CHUNKS_KEPT of them kept: the files lie one after another, and are read in
// that order, hundreds at once, so one read of the image serves hundreds of
// files, where a read of each would wait for the browser each time.
const CHUNK_BYTES = 1024 * 1024, CHUNKS_KEPT = 16;

// Reads of the blob, { bytes(offset, length) }, through the chunks kept.
function chunkedReads(blob) {
    const kept = new Map();  // chunk number -> Promise of its bytes, oldest first
    const chunk = (n) => {
        let bytes = kept.get(n);
        if (bytes === undefined) {
            bytes = bytesOf(blob, n * CHUNK_BYTES, CHUNK_BYTES);
            if (kept.size === CHUNKS_KEPT)
                kept.delete(kept.keys().next().value);
        } else {
            kept.delete(n);
        }
        kept.set(n, bytes);
        return bytes;
    };
    return {
        async bytes(offset, length) {
            const n = Math.floor(offset / CHUNK_BYTES);
            if (Math.floor((offset + length - 1) / CHUNK_BYTES) !== n || length === 0)
                return bytesOf(blob, offset, length);
            const at = offset - n * CHUNK_BYTES;
            return (await chunk(n)).subarray(at, at + length);
        },
    };
}

// Where a file's extents lie, as a list of reads of at most length bytes from
// its start: { offset, length } each.
function rangesOf(extents, length) {
    const ranges = [];
    for (const extent of extents) {
        if (length <= 0)
            break;
        const take = Math.min(extent.length, length);
        ranges.push({ offset: extent.offset, length: take });
        length -= take;
    }
    return ranges;
}

// The first length bytes of a file of the image, from its extents; fewer where
// the image ends first.
async function extentBytes(reads, extents, length) {
    const pieces = [];
    let size = 0;
    for (const range of rangesOf(extents, length)) {
        const piece = await reads.bytes(range.offset, range.length);
        pieces.push(piece);
        size += piece.length;
        if (piece.length < range.length)
            break;
    }
    if (pieces.length === 1)
        return pieces[0];
    const bytes = new Uint8Array(size);
    let at = 0;
    for (const piece of pieces) {
        bytes.set(piece, at);
        at += piece.length;
    }
    return bytes;
}

// The words a file of an image that cannot be read gives, when the reader gives
// none.
const CANNOT_BE_READ = "its bytes cannot be had from the image";

// A file of the image, as the collection takes it: reads gives the bytes its
// extents point into; path is its path, the image's and then its own.
function imageFile(reads, path, found) {
    const file = { path, found: found.found, foundDetail: found.detail };
    const total = found.extents.reduce((sum, extent) => sum + extent.length, 0);
    if (!found.readable || found.found === "metadata" || total < found.size) {
        const error = found.detail !== "" ? found.detail :
            found.readable ? "the image ends before the file does" : CANNOT_BE_READ;
        return Object.assign(file, { foundDetail: "", size: () => null,
                                     read: () => Promise.resolve({ error }),
                                     whole: () => Promise.resolve({ error }) });
    }
    const size = found.size;
    return Object.assign(file, {
        size: () => size,
        async read() {
            const wanted = size <= READ_WHOLE ? size : Math.min(size, TABLE_BYTES);
            const bytes = await extentBytes(reads, found.extents, wanted);
            if (bytes.length < wanted)
                return { error: "the image ends before the file does" };
            return { bytes: bytes.subarray(0, TABLE_BYTES), size, whole: size <= READ_WHOLE ? [bytes] : null };
        },
        async whole(digests) {
            const digest = digests.pieces();
            let read = 0;
            for (const range of rangesOf(found.extents, size)) {
                for (let at = 0; at < range.length; at += DIGEST_PIECE) {
                    const length = Math.min(DIGEST_PIECE, range.length - at);
                    const piece = await reads.bytes(range.offset + at, length);
                    digest.add(piece);
                    read += piece.length;
                    if (piece.length < length) {
                        digest.drop();
                        return { error: "the image ends before the file does" };
                    }
                }
            }
            return { size: read, sha256: digest.finish() };
        },
    });
}

// A table the free-space search found: kept only when it converts to a listing
// of at least one key.
function candidateFile(reads, path, found) {
    return Object.assign(imageFile(reads, path, found), { onlyIfListed: true });
}

// The path of a file of the image at path: the image's, a slash, the file's; a
// part of the image that could not be read and has no path of its own is
// "<volume>", a name no FAT name takes (nor the image's own row).
function pathIn(path, found) {
    return path + "/" + (found.path === "" ? "<volume>" : found.path);
}

// The reads of what a file's extents point into: an ImageDisk image's sectors
// unpacked, or the image itself.
function extentReads(disk, blob) {
    const unpacked = disk.unpacked();
    return chunkedReads(unpacked === null ? blob : new Blob([unpacked]));
}

// What macrolist-check's report says of a disk image, in its detail, from the
// reader's summary of the listing: "a disk image: FAT12, 14 files, 2 deleted",
// then ", 1 unreadable" when something could not be read; the image's own row
// says the same.
function imageDetail(summary) {
    const start = summary.imageDisk ? "an ImageDisk image: " : "a disk image: ";
    if (summary.volumes === 0)
        return start + "no FAT volume could be read; open it in the page to see why";
    const types = ["FAT12", "FAT16", "FAT32"].filter((_, n) => (summary.fatBits >> n & 1) !== 0);
    const named = types.length < 2 ? types.join("") : types.slice(0, -1).join(", ") + " and " + types.at(-1);
    return start + named + ", " + summary.files + (summary.files === 1 ? " file, " : " files, ") + summary.deleted +
        " deleted" + (summary.unreadable > 0 ? ", " + summary.unreadable + " unreadable" : "") +
        "; open it in the page to see them";
}

// The files of the image in blob, at path: { image (false when the reader finds
// no volume), files, freeSpace }: freeSpace, for an image larger than a floppy,
// is the search of its free space to run later, search(progress, stopped), which
// resolves to the tables found; for a floppy-sized one, they are among files
// already. Each file has found ("directory", "deleted", "free space", or
// "metadata" for a part of the image that could not be read) and foundDetail,
// how its bytes were found; a free-space table has onlyIfListed. detail is
// what the image's own row says of it, as macrolist-check says it.
export function imageFiles(blob, path) {
    return withReader(async (disk) => {
        const found = [];
        disk.start(blob.size, (file) => found.push(file));
        await drive(disk, blob);
        const summary = disk.summary();
        if (!summary.isImage)
            return { image: false, files: [], freeSpace: null };
        const detail = imageDetail(summary);
        const now = blob.size <= FLOPPY_BYTES;
        if (now) {
            disk.startFreeSpace();
            await drive(disk, blob);
        }
        const files = await filesOfFound(found, extentReads(disk, blob), path);
        return { image: true, detail, files, freeSpace: now ? null : (progress, stopped) => freeSpaceOf(blob, path, progress,
                                                                                                stopped) };
    });
}

// The free-space search of a large image, read again first, as the reader may
// have read other images since: the tables found, as files, once the search is
// done or stopped() ends it; progress(searched, total) is told of the clusters
// searched, now and then.
function freeSpaceOf(blob, path, progress, stopped) {
    return withReader(async (disk) => {
        const found = [];
        disk.start(blob.size, (file) => found.push(file));
        await drive(disk, blob, stopped);
        // The listing's files were listed before: only the tables count.
        found.length = 0;
        disk.startFreeSpace();
        let toldAt = 0;
        await drive(disk, blob, stopped, () => {
            const now = performance.now();
            if (now - toldAt >= PROGRESS_EVERY) {
                toldAt = now;
                const { searched, total } = disk.freeSpaceProgress();
                progress(searched, total);
            }
        });
        return filesOfFound(found.filter((file) => file.found === "free space"), extentReads(disk, blob), path);
    });
}
