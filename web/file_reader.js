// Reading a file the user gave: its first TABLE_BYTES bytes for the conversion,
// and, for a file short enough that the read reaches its end on the way, its
// size and all of its bytes, which the conversion's sliced work digests (the
// reads of many files can end in one task of the browser's: each does no more
// than it must there); a longer one is digested later, read whole as a stream.
import { TABLE_BYTES } from "./conversion.js";
import { sliceClock } from "./tasks.js";

// How much of a file is read at first: most files of an old PC's disk are
// shorter, and their size and checksum then come with their bytes.
const FIRST_READ = 65536;

// The words for why a read failed, as the browser gives them.
export function readError(error) {
    return String(error?.message || error?.name || error || "it cannot be read").replace(/\.$/, "");
}

// Resolves to { bytes, size, whole }: the file's first TABLE_BYTES bytes; its
// length and all of its bytes, in pieces, when the read reached its end within
// FIRST_READ bytes, else null for both; or to { error } when it cannot be read.
// Read as a stream and let go of after that: no more of a large file is read,
// and the file's size, which the browser would look up for each file in a call
// that waits, is not asked for.
export async function readStart(file) {
    let start = null;
    const chunks = [];
    let length = 0, size = null, read = 0;
    let reader = null;
    try {
        reader = file.stream().getReader();
        while (read <= FIRST_READ) {
            const { value, done } = await reader.read();
            if (done) {
                size = read;
                break;
            }
            // The table is in the first piece, as a file's first piece is 64 KiB
            // or the whole file: it is taken as it is, else copied piece by piece.
            if (start === null && value.length >= TABLE_BYTES) {
                start = value.subarray(0, TABLE_BYTES);
                length = TABLE_BYTES;
            } else if (length < TABLE_BYTES) {
                if (start === null || start.length < TABLE_BYTES) {
                    const grown = new Uint8Array(TABLE_BYTES);
                    if (start !== null)
                        grown.set(start.subarray(0, length));
                    start = grown;
                }
                const room = Math.min(value.length, TABLE_BYTES - length);
                start.set(value.subarray(0, room), length);
                length += room;
            }
            read += value.length;
            chunks.push(value);
        }
    } catch (unreadable) {
        return { error: readError(unreadable) };
    } finally {
        if (reader !== null)
            reader.cancel().catch(() => {});
    }
    const bytes = start === null ? new Uint8Array(0) : start.subarray(0, length);
    return { bytes, size, whole: size === null ? null : chunks };
}

// The same for a file whose size is known at no cost, as a file the directory
// picker gave is: a short one is read whole in one call, which makes fewer
// objects for the browser to collect than a stream does, thousands of times over.
export async function readStartOfSized(file) {
    if (file.size > FIRST_READ)
        return readStart(file);
    let bytes;
    try {
        bytes = new Uint8Array(await file.arrayBuffer());
    } catch (unreadable) {
        return { error: readError(unreadable) };
    }
    return { bytes: bytes.subarray(0, TABLE_BYTES), size: bytes.length, whole: [bytes] };
}

// Resolves to { size, sha256 } of the whole file, read as a stream a piece at a
// time, or to { error }.
export async function digestWhole(file, digests) {
    const digest = digests.pieces();
    const clock = sliceClock();
    let size = 0, reader = null;
    try {
        reader = file.stream().getReader();
        for (;;) {
            const { value, done } = await reader.read();
            if (done)
                break;
            digest.add(value);
            size += value.length;
            if (clock.due())
                await clock.yield();
        }
    } catch (unreadable) {
        digest.drop();
        return { error: readError(unreadable) };
    } finally {
        if (reader !== null)
            reader.cancel().catch(() => {});
    }
    return { size, sha256: digest.finish() };
}
