// Reading a file the user gave: its first TABLE_BYTES bytes for the conversion,
// and, for a file short enough that the read reaches its end on the way, its
// size and SHA-256; a longer one is digested later, read whole as a stream.
import { TABLE_BYTES } from "./conversion.js";
import { sliceClock } from "./tasks.js";

// How much of a file is read at first: most files of an old PC's disk are
// shorter, and their size and checksum then come with their bytes.
const FIRST_READ = 65536;

// The words for why a read failed, as the browser gives them.
export function readError(error) {
    return String(error?.message || error?.name || error || "it cannot be read").replace(/\.$/, "");
}

// Resolves to { bytes, size, sha256 }: the file's first TABLE_BYTES bytes; its
// length and the SHA-256 of all of it when the read reached its end within
// FIRST_READ bytes, else null for both; or to { error } when it cannot be read.
// Read as a stream and let go of after that: no more of a large file is read,
// and the file's size, which the browser would look up for each file in a call
// that waits, is not asked for.
export async function readStart(file, digests) {
    const start = new Uint8Array(TABLE_BYTES);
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
            const room = Math.min(value.length, TABLE_BYTES - length);
            start.set(value.subarray(0, room), length);
            length += room;
            read += value.length;
            chunks.push(value);
        }
    } catch (unreadable) {
        return { error: readError(unreadable) };
    } finally {
        if (reader !== null)
            reader.cancel().catch(() => {});
    }
    return { bytes: start.subarray(0, length), size, sha256: size === null ? null : digests.of(chunks) };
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
