// The ZIP file of "Save all": every listing of the collection at the path that
// zipPathOf gives it, in the order of the table's paths, and the report and the
// files' JSON records (JSON Lines, one record for each of the report's rows)
// beside them. Each entry is stored as it is: compressing thousands of small files would
// cost the page more than the few kilobytes each would save. The ZIP is made as
// a list of Blobs of a few megabytes each, made as it grows: the browser takes
// the bytes out of the page's script as it goes, and the Blob of the whole ZIP
// then joins them without copying a hundred megabytes in one task.
import { Zip, ZipPassThrough } from "fflate";

import { zipPathOf } from "./collection.js";
import { comparePaths } from "./order.js";
import { RECORDS_NAME, REPORT_NAME } from "./save_names.js";
import { sliceClock } from "./tasks.js";

// The bytes gathered before they are handed to a Blob.
const BLOB_BYTES = 4 * 1024 * 1024;

// The ZIP file's pieces, Blobs, made a slice at a time, with done(count) told of the
// listings stored, the report's pieces and the records' stored after them; null
// when isCurrent says the work is no longer wanted.
export async function saveAllPieces(files, report, records, isCurrent, done = () => {}) {
    const blobs = [];
    let chunks = [], gathered = 0, failed = false;
    const handOver = () => {
        blobs.push(new Blob(chunks));
        chunks = [];
        gathered = 0;
    };
    const zip = new Zip((error, chunk) => {
        if (error) {
            failed = true;
            return;
        }
        chunks.push(chunk);
        gathered += chunk.length;
        if (gathered >= BLOB_BYTES)
            handOver();
    });
    const store = (name, bytes) => {
        const entry = new ZipPassThrough(name);
        zip.add(entry);
        entry.push(bytes, true);
    };
    const clock = sliceClock();
    const listed = files.filter((file) => file.listing !== null).sort(comparePaths);
    for (const [n, file] of listed.entries()) {
        store(zipPathOf(file), file.listing);
        if (clock.due()) {
            done(n + 1);
            await clock.yield();
            if (!isCurrent())
                return null;
        }
    }
    // The report and the records, a piece at a time: the CRC-32 of each is made
    // as it goes.
    for (const [name, pieces] of [[REPORT_NAME, report], [RECORDS_NAME, records]]) {
        const entry = new ZipPassThrough(name);
        zip.add(entry);
        for (const [n, piece] of pieces.entries()) {
            entry.push(piece, n === pieces.length - 1);
            if (clock.due()) {
                await clock.yield();
                if (!isCurrent())
                    return null;
            }
        }
        if (pieces.length === 0)
            entry.push(new Uint8Array(0), true);
    }
    zip.end();
    handOver();
    return failed ? null : blobs;
}
