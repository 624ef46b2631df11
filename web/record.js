// The JSON record of a file, the same line as macrolist-check --format=json
// writes for it: the report's fields under their names, as strings, with keys,
// bytes and remnant_nodes as numbers and an empty field as null; then, for a file
// whose table converted, its macros and remnants as the converter writes them,
// and its bytes after the table in base64. From a record a program rebuilds the
// file byte for byte. The records of a collection are JSON Lines, made a slice
// at a time and kept as UTF-8 bytes in pieces, never joined into one string.
import { sizeOf } from "./collection.js";
import { TABLE_BYTES } from "./conversion.js";
import { REPORT_HEADER, reportFields } from "./report.js";
import { sliceClock } from "./tasks.js";

const NUMBER_FIELDS = new Set(["keys", "bytes", "remnant_nodes"]);
const encoder = new TextEncoder();

// Bytes as base64 text (RFC 4648, with padding), given in pieces of any size:
// the last one or two bytes of a piece wait for the next, or for finish().
// Gives its text as UTF-8 bytes in pieces.
function base64Pieces() {
    const out = [];
    let waiting = new Uint8Array(0);
    // Three bytes a time make four characters: whole groups go at once.
    const STEP = 3 * 4096;
    const put = (bytes) => {
        for (let at = 0; at < bytes.length; at += STEP)
            out.push(encoder.encode(btoa(String.fromCharCode.apply(null, bytes.subarray(at, at + STEP)))));
    };
    return {
        add(bytes) {
            let all = bytes;
            if (waiting.length > 0) {
                all = new Uint8Array(waiting.length + bytes.length);
                all.set(waiting);
                all.set(bytes, waiting.length);
            }
            const whole = all.length - all.length % 3;
            put(all.subarray(0, whole));
            waiting = all.slice(whole);
        },
        finish() {
            put(waiting);
            waiting = new Uint8Array(0);
            return out;
        },
    };
}

// The file's bytes after its table, in base64, as pieces: from what the page
// kept of a short file, or read again, a piece at a time, from a long one's
// source, whose size and SHA-256 must still be those of the report. Null when
// they cannot be had as they were.
async function trailingPieces(file, digests) {
    const base64 = base64Pieces();
    if (file.source === undefined || file.source === null) {
        if (file.trailing)
            base64.add(file.trailing);
        return base64.finish();
    }
    let digest = null;
    try {
        digest = digests.pieces();
    } catch (busy) {
        // the long files' checksums are still being made: the size alone is held
    }
    let read = 0;
    const taking = {
        pieces: () => ({
            add(bytes) {
                digest?.add(bytes);
                const from = Math.max(0, TABLE_BYTES - read);
                if (from < bytes.length)
                    base64.add(from > 0 ? bytes.subarray(from) : bytes);
                read += bytes.length;
            },
            finish: () => digest === null ? null : digest.finish(),
            drop: () => digest?.drop(),
        }),
    };
    const got = await file.source.whole(taking).catch(() => ({}));
    if (got.sha256 === undefined && digest !== null)
        digest.drop();
    const same = read === sizeOf(file) && (got.sha256 === null || got.sha256 === file.sha256);
    return got.error === undefined && got.skipped === undefined && same ? base64.finish() : null;
}

// The report's fields of the file as the members of its record, without the
// closing brace; for a file of a disk image, then how it was found: "found":
// "directory", "deleted" or "free space".
function fieldsText(file, tool) {
    const members = reportFields(file, tool).map((value, n) => {
        const name = REPORT_HEADER[n];
        const text = value === "" || value === null ? "null" :
            NUMBER_FIELDS.has(name) ? String(Number(value)) : JSON.stringify(String(value));
        return JSON.stringify(name) + ":" + text;
    });
    if (file.found !== undefined)
        members.push('"found":' + JSON.stringify(file.found));
    return "{" + members.join(",");
}

// The file's record as one line of JSON Lines, line end included, as UTF-8 bytes
// in pieces; converter: the started converter, which gives the macros and
// remnants of a table.
export async function recordLine(file, tool, converter) {
    const pieces = [encoder.encode(fieldsText(file, tool))];
    const record = file.table ? converter.recordOf(file.table) : null;
    if (record !== null) {
        const trailing = await trailingPieces(file, converter.digests);
        pieces.push(encoder.encode(","), ...record, encoder.encode(',"trailing":'));
        if (trailing === null)
            pieces.push(encoder.encode("null"));
        else
            pieces.push(encoder.encode('"'), ...trailing, encoder.encode('"'));
    }
    pieces.push(encoder.encode("}\n"));
    return joined(pieces);
}

// Pieces of a line of no more than a megabyte as one: a Blob of thousands of
// records then holds one part for each, not a dozen.
function joined(pieces) {
    const size = pieces.reduce((total, piece) => total + piece.length, 0);
    if (size > 1024 * 1024)
        return pieces;
    const line = new Uint8Array(size);
    let at = 0;
    for (const piece of pieces) {
        line.set(piece, at);
        at += piece.length;
    }
    return [line];
}

// The records of the files, in the order given, as pieces of bytes, a slice of
// the work at a time, with done(count) told of the records made; null when
// isCurrent says the work is no longer wanted.
export async function recordPieces(files, tool, converter, isCurrent, done = () => {}) {
    const clock = sliceClock();
    const pieces = [];
    for (const [n, file] of files.entries()) {
        pieces.push(...await recordLine(file, tool, converter));
        if (clock.due()) {
            done(n + 1);
            await clock.yield();
            if (!isCurrent())
                return null;
        }
    }
    return pieces;
}
