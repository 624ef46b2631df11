// Adding to the collection what the user gave: each file read, 512 at a time
// ahead of the conversions, converted by the converter's own code, digested and
// put in the collection, a slice at a time; then the SHA-256 of each file too
// long to have been read whole, read again a piece at a time, one after another. What is
// given while the page works waits its turn; "Clear" ends all of it.
import { addFile, collectionChanged, kindOf } from "./collection.js";
import { TABLE_BYTES } from "./conversion.js";
import { FIRST_LOOK_BYTES, imageFiles, looksLikeImage } from "./disk_image.js";
import { sliceClock } from "./tasks.js";

// How many files are being read at once: enough to keep the browser's reads
// going; and how many read ahead of the conversions are held at most, few enough
// that memory does not grow with the collection (a file read whole is held
// whole until its digest is made: 64 KiB at most).
const READ_AHEAD = 512, READ_KEPT = 1024;
// How often the table and the summary show the files converted so far, in
// milliseconds: often enough to see the work go on, seldom enough that drawing
// costs the work little.
const SHOW_EVERY = 250;

// The bytes after the table of a file read whole, in pieces: kept for its
// record; none for a file of a table's size, as nearly every key macro file is.
function trailingOf(whole) {
    const size = whole.reduce((total, piece) => total + piece.length, 0);
    if (size <= TABLE_BYTES)
        return null;
    const trailing = new Uint8Array(size - TABLE_BYTES);
    let at = -TABLE_BYTES;
    for (const piece of whole) {
        const from = Math.max(0, -at);
        if (from < piece.length)
            trailing.set(piece.subarray(from), at + from);
        at += piece.length;
    }
    return trailing;
}

// The moment as the reports give it: UTC, ISO 8601, to the second.
export function secondsOf(date) {
    return date.toISOString().replace(/\.\d+Z$/, "Z");
}

// The detail of a file with more to say: the converter's words, and why its
// SHA-256 is missing.
function withNote(detail, note) {
    return detail === "" ? note : detail + "; " + note;
}

// The detail of a file: for a file of a disk image, how it was found (the
// JSON record's found, and the reader's words of how its bytes were had) before
// the rest; for a disk image not opened, why, after it; for a disk image opened,
// what macrolist-check says of it, in the place of the converter's words.
function detailOf(given, detail) {
    if (given.imageDetail !== undefined)
        return given.imageDetail;
    const found = given.found !== undefined && given.found !== "metadata" ? ["found: " + given.found] : [];
    return [...found, given.foundDetail ?? "", detail, given.note ?? ""].filter((part) => part !== "").join("; ");
}

// converter: the started converter; summary: the summary.
export function startLoading({ converter, summary }) {
    let collection = 0;           // the collection the work is for; Clear starts another
    let queue = Promise.resolve();
    let waiting = 0;              // additions given and not yet done

    // Converts the files given into the collection; gives how many took an
    // earlier file's place, and the files whose SHA-256 is still to be made. A
    // file of a folder that its first bytes show to be a disk image has its
    // files converted after it, and the search of its free space, for a large
    // one, goes in searches.
    async function convertAll(files, isCurrent, searches = []) {
        converter.startBatch();
        const reads = new Array(files.length);
        const added = [], replaced = [], later = [];
        let replacedCount = 0, shownAt = performance.now();
        // Reads are started as others end, READ_AHEAD at once, in the order
        // given, whichever the conversions wait for; at most READ_KEPT files
        // read and not yet converted are held.
        let started = 0, reading = 0, converted = 0;
        const startReads = () => {
            for (; reading < READ_AHEAD && started < files.length && started - converted < READ_KEPT; ++started) {
                ++reading;
                reads[started] = files[started].read().finally(() => {
                    --reading;
                    startReads();
                });
            }
        };
        startReads();
        const clock = sliceClock();
        for (let n = 0; n < files.length; ++n) {
            const read = await reads[n];
            reads[n] = undefined;
            converted = n + 1;
            startReads();
            if (!isCurrent())
                return null;
            const given = files[n];
            // What the file was given by (for a folder chosen through the picker,
            // a handle the browser holds for the page) goes as soon as it has
            // served, a few at a time, not all at once when the work is done.
            files[n] = null;
            const readable = read.error === undefined;
            const result = converter.convert(given.path, readable ? read.bytes : null);
            const size = readable ? read.size : null;
            const kind = kindOf(result, size, TABLE_BYTES);
            // A table the free-space search found is kept only when it lists a key.
            const kept = !given.onlyIfListed || (result.listing !== null && result.lineEnds.length > 0);
            if (kept) {
                // A table has its record: a listed one, and a damaged one, of a table's
                // size; a longer file that is refused is no table.
                const recorded = kind === "listing" || kind === "damaged";
                const { file, replaced: again } = addFile({
                    path: given.path, kind, message: result.message,
                    detail: detailOf(given, readable ? result.detail : read.error), listingName: result.listingName,
                    ...(given.found !== undefined && given.found !== "metadata" ? { found: given.found } : {}),
                    listing: result.listing, lineEnds: result.lineEnds, lineKeys: result.lineKeys,
                    typedRuns: result.typedRuns, table: recorded ? result.table : null,
                    remnantNodes: recorded ? result.remnantNodes : null,
                    trailing: recorded && read.whole ? trailingOf(read.whole) : null,
                    // A long file's bytes after its table are read again for its record.
                    source: recorded && readable && !read.whole ? given : null,
                    size, sizeLater: size === null ? given.size : null,
                    sha256: readable && read.whole !== null ? converter.digests.of(read.whole) : null,
                    listingSha256: result.listingSha256,
                    convertedAt: result.listing !== null ? secondsOf(new Date()) : "",
                });
                (again ? replaced : added).push(file);
                replacedCount += again ? 1 : 0;
                if (readable && read.whole === null)
                    later.push({ file, given });
                if (given.image !== undefined && readable && (size === null || size > TABLE_BYTES) &&
                    read.bytes.length >= FIRST_LOOK_BYTES && looksLikeImage(read.bytes)) {
                    const inside = await filesInside(given, file, searches);
                    if (inside.length > 0) {
                        collectionChanged(added.splice(0), replaced.splice(0));
                        const done = await convertAll(inside, isCurrent, searches);
                        if (done === null)
                            return null;
                        replacedCount += done.replaced;
                        later.push(...done.later);
                    }
                }
            }
            if (clock.due()) {
                if (performance.now() - shownAt >= SHOW_EVERY) {
                    collectionChanged(added.splice(0), replaced.splice(0));
                    summary.working(n + 1, files.length);
                    shownAt = performance.now();
                }
                await clock.yield();
                if (!isCurrent())
                    return null;
            }
        }
        await clock.yield();
        if (!isCurrent())
            return null;
        collectionChanged(added.splice(0), replaced.splice(0));
        return { replaced: replacedCount, later };
    }

    // The files of the disk image that a file of a folder holds, and the search
    // of its free space in searches, for a large one; none when it opens as no
    // image. The image's row, file, says what macrolist-check says of it.
    async function filesInside(given, file, searches) {
        const opened = await given.image().then((blob) => imageFiles(blob, given.path)).catch(() => null);
        if (opened === null || !opened.image)
            return [];
        file.detail = opened.detail;
        if (opened.freeSpace !== null)
            searches.push({ path: given.path, search: opened.freeSpace });
        return opened.files;
    }

    // Makes the SHA-256 of each file that was too long to read whole at first,
    // reading it again a piece at a time, one file after another.
    async function digestAll(later, isCurrent) {
        for (let n = 0; n < later.length; ++n) {
            summary.digesting(n, later.length);
            const { file, given } = later[n];
            const digested = await given.whole(converter.digests);
            if (!isCurrent())
                return false;
            if (digested.sha256 !== undefined) {
                file.sha256 = digested.sha256;
                file.size = digested.size;
                file.sizeLater = null;
            } else {
                file.detail = withNote(file.detail, digested.skipped ?? "no SHA-256: " + digested.error);
            }
        }
        return true;
    }

    // Searches the free space of the large disk images given, one after another,
    // once their files are listed, its progress in the summary, until done or
    // the user stops it; then converts the tables found, keeping those that list
    // a key. False when the collection was cleared meanwhile.
    async function searchAll(searches, isCurrent) {
        const stop = document.getElementById("stop-search");
        let stopped = false;
        const stopping = () => {
            stopped = true;
        };
        stop.addEventListener("click", stopping);
        stop.hidden = false;
        document.body.dataset.searching = "";
        try {
            for (const { path, search } of searches) {
                summary.searching(path, 0, 0);
                const tables = await search((searched, total) => summary.searching(path, searched, total),
                                            () => stopped || !isCurrent());
                if (!isCurrent())
                    return false;
                if (tables.length > 0 && await convertAll(tables, isCurrent) === null)
                    return false;
                if (stopped)
                    break;
            }
            return true;
        } finally {
            stop.removeEventListener("click", stopping);
            stop.hidden = true;
            delete document.body.dataset.searching;
        }
    }

    // Adds the files that gathering resolves to, after what was given before.
    function add(gathering) {
        const current = collection;
        const isCurrent = () => current === collection;
        document.body.dataset.busy = "";
        ++waiting;
        queue = queue.then(async () => {
            const files = await gathering.catch(() => []);
            if (isCurrent()) {
                const listingsLeftOut = files.listingsLeftOut ?? 0;
                const searches = files.freeSpaceSearches ?? [];
                const done = await convertAll(files, isCurrent, searches);
                if (done !== null && await digestAll(done.later, isCurrent) && isCurrent()) {
                    summary.done(done.replaced, listingsLeftOut);
                    if (searches.length > 0 && await searchAll(searches, isCurrent) && isCurrent())
                        summary.done(done.replaced, listingsLeftOut);
                }
            }
            if (--waiting === 0)
                delete document.body.dataset.busy;
            if (isCurrent())
                document.body.dataset.additions = Number(document.body.dataset.additions ?? 0) + 1;
        });
        return queue;
    }

    // Ends the work under way and what waits, for a new collection.
    function clear() {
        ++collection;
    }

    // Resolves once everything given so far is converted and digested.
    const settled = () => queue;
    return { add, clear, settled };
}
