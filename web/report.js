// The report of a run: a CSV file (RFC 4180) with one row per file of the
// collection, as preservation records note each migration, under the header
// macrolist-check's report has too: the path and the result, the message line,
// why in words, where "Save all" stores the listing, the keys with a macro and
// the file's size, the SHA-256 of the whole file and of the listing, when it was
// converted (UTC, ISO 8601, to the second; empty for a file not converted) and
// by what, and how many nodes its remnants hold (for a table, listed or damaged).
import { sizeOf, zipPathOf } from "./collection.js";
import { sliceClock } from "./tasks.js";

export const REPORT_HEADER = ["path", "result", "message", "detail", "listing", "keys", "bytes", "sha256",
                              "listing_sha256", "converted_at", "tool", "remnant_nodes"];

// A field as RFC 4180 writes it: in double quotes, each one doubled, when it holds
// a comma, a double quote, a line end or a carriage return; else as it is.
export function csvField(value) {
    const text = String(value);
    return /[",\r\n]/.test(text) ? '"' + text.replace(/"/g, '""') + '"' : text;
}

// One record of the CSV file: its fields, then CR LF.
export function csvRecord(fields) {
    return fields.map(csvField).join(",") + "\r\n";
}

// The report's fields for one file of the collection.
export function reportFields(file, tool) {
    const listed = file.listing !== null;
    return [
        file.path, file.kind, file.message, file.detail ?? "", listed ? zipPathOf(file) : "", listed ? file.keys : "",
        sizeOf(file) ?? "", file.sha256 ?? "", file.listingSha256 ?? "", file.convertedAt, tool,
        file.remnantNodes ?? "",
    ];
}

// The report of the files, as UTF-8 bytes in pieces, one for each slice of the
// work, with done(count) told of the rows made; null when isCurrent says the
// work is no longer wanted. A report of thousands of files is megabytes: it is
// never joined into one string, nor encoded in one go.
export async function reportPieces(files, tool, isCurrent, done = () => {}) {
    const clock = sliceClock();
    const encoder = new TextEncoder();
    const pieces = [];
    let rows = [csvRecord(REPORT_HEADER)];
    for (const [n, file] of files.entries()) {
        rows.push(csvRecord(reportFields(file, tool)));
        if (clock.due()) {
            pieces.push(encoder.encode(rows.join("")));
            rows = [];
            done(n + 1);
            await clock.yield();
            if (!isCurrent())
                return null;
        }
    }
    pieces.push(encoder.encode(rows.join("")));
    return pieces;
}

// The same, joined into one array of bytes, for a report of a few files.
export async function reportBytes(files, tool, isCurrent, done) {
    const pieces = await reportPieces(files, tool, isCurrent, done);
    if (pieces === null)
        return null;
    const bytes = new Uint8Array(pieces.reduce((total, piece) => total + piece.length, 0));
    let at = 0;
    for (const piece of pieces) {
        bytes.set(piece, at);
        at += piece.length;
    }
    return bytes;
}
