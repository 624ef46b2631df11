// The report of a run: a CSV file (RFC 4180) with one row per file of the
// collection, as preservation records note each migration, under the header
// macrolist-check's report has too: the path and the result, the message line,
// why in words, where "Save all" stores the listing, the keys with a macro and
// the file's size, the SHA-256 of the whole file and of the listing, when it was
// converted (UTC, ISO 8601) and by what.
import { sizeOf, zipPathOf } from "./collection.js";
import { sliceClock } from "./tasks.js";

export const REPORT_HEADER = ["path", "result", "message", "detail", "listing", "keys", "bytes", "sha256",
                              "listing_sha256", "converted_at", "tool"];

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
    ];
}

// The report of the files, as UTF-8 bytes, a slice at a time, with done(count)
// told of the rows made; null when isCurrent says the work is no longer wanted.
export async function reportBytes(files, tool, isCurrent, done = () => {}) {
    const clock = sliceClock();
    const pieces = [csvRecord(REPORT_HEADER)];
    for (const [n, file] of files.entries()) {
        pieces.push(csvRecord(reportFields(file, tool)));
        if (clock.due()) {
            done(n + 1);
            await clock.yield();
            if (!isCurrent())
                return null;
        }
    }
    return new TextEncoder().encode(pieces.join(""));
}
