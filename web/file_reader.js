// Reading the start of a file: its first TABLE_BYTES bytes, and its size when
// the read reaches its end on the way.
import { TABLE_BYTES } from "./conversion.js";

// How much of a file is read to learn its size on the way: most files of an old
// PC's disk are shorter, and their size then comes with their bytes.
const SIZE_READ = 65536;

// The first tableBytes bytes of the file, or null when it cannot be read, as
// { bytes, size }: size is the file's length when the read reached its end
// within sizeRead bytes, else null. Read as a stream and let go of after that:
// no more of a large file is read, and the file's size, which the browser would
// look up for each file in a call that waits, is not asked for.
async function readStartOf(file, tableBytes, sizeRead) {
    const start = new Uint8Array(tableBytes);
    let length = 0, size = null;
    let reader = null;
    try {
        reader = file.stream().getReader();
        for (let read = 0; read < sizeRead;) {
            const { value, done } = await reader.read();
            if (done) {
                size = read;
                break;
            }
            const room = Math.min(value.length, tableBytes - length);
            start.set(value.subarray(0, room), length);
            length += room;
            read += value.length;
        }
    } catch (unreadable) {
        return null;
    } finally {
        if (reader !== null)
            reader.cancel().catch(() => {});
    }
    return { bytes: start.subarray(0, length), size };
}

// Resolves to the start of the file, as readStartOf gives it.
export function readStart(file) {
    return readStartOf(file, TABLE_BYTES, SIZE_READ);
}
