// Reading a ZIP file in the page, a part at a time: its directory, the first
// bytes of an entry, inflated with fflate no further than they are asked for, so
// that an entry that would inflate to gigabytes costs no more than a short one,
// and the SHA-256 of a whole entry, inflated a piece at a time, for one of up to
// a stated size.
import { Inflate } from "fflate";

import { highCharactersOf } from "./code_pages.js";
import { CRC_START, crc32, crc32Add, crc32End } from "./crc32.js";
import { sliceClock } from "./tasks.js";

const ZIP_END = 0x06054b50, ZIP64_END = 0x06064b50, ZIP64_LOCATOR = 0x07064b50;
const ZIP_DIRECTORY_ENTRY = 0x02014b50, ZIP_LOCAL_HEADER = 0x04034b50;
const STORED = 0, DEFLATED = 8;
// Entries up to this size are read whole, so that their CRC-32 is checked: every
// key macro file is, and a damaged one is refused rather than listed wrong.
export const CHECKED_SIZE = 65536;

// The largest entry whose SHA-256 is made: one that would inflate to more, as a
// ZIP bomb does, is not inflated whole.
export const DIGESTED_SIZE = 256 * 1024 * 1024;

async function bytesOf(blob, start, end) {
    return new Uint8Array(await blob.slice(start, end).arrayBuffer());
}

// The 64-bit little-endian number at offset, as a JavaScript number.
function uint64At(view, offset) {
    return view.getUint32(offset, true) + view.getUint32(offset + 4, true) * 0x100000000;
}

// Where the directory lies and how many entries it holds, from the end record (and
// the ZIP64 one it may point to); null when the file has none.
async function directoryPlace(blob) {
    const tailStart = Math.max(0, blob.size - 22 - 0xffff);
    const tail = await bytesOf(blob, tailStart, blob.size);
    const view = new DataView(tail.buffer);
    for (let end = tail.length - 22; end >= 0; --end) {
        if (view.getUint32(end, true) !== ZIP_END || end + 22 + view.getUint16(end + 20, true) !== tail.length)
            continue;
        const place = { count: view.getUint16(end + 10, true), size: view.getUint32(end + 12, true),
                        offset: view.getUint32(end + 16, true) };
        if (place.count !== 0xffff && place.size !== 0xffffffff && place.offset !== 0xffffffff)
            return place;
        if (end < 20 || view.getUint32(end - 20, true) !== ZIP64_LOCATOR)
            return null;
        const recordAt = uint64At(view, end - 12);
        const record = new DataView((await bytesOf(blob, recordAt, recordAt + 56)).buffer);
        if (record.byteLength < 56 || record.getUint32(0, true) !== ZIP64_END)
            return null;
        return { count: uint64At(record, 32), size: uint64At(record, 40), offset: uint64At(record, 48) };
    }
    return null;
}

// An entry's name: UTF-8 when its flags say so, else code page 437, as DOS and
// the ZIP format have it.
function entryName(bytes, utf8) {
    if (utf8)
        return new TextDecoder("utf-8").decode(bytes);
    const high = highCharactersOf("437");
    return Array.from(bytes, (byte) => byte < 128 ? String.fromCharCode(byte) : high[byte - 128]).join("");
}

// The entries of the ZIP file in the order of its directory, each { name, folder,
// method, encrypted, crc, compressedSize, size, headerAt }; null when the file's
// directory cannot be read as a ZIP file's.
export async function zipEntries(blob) {
    const place = await directoryPlace(blob);
    if (place === null || place.offset + place.size > blob.size)
        return null;
    const directory = await bytesOf(blob, place.offset, place.offset + place.size);
    const view = new DataView(directory.buffer);
    const entries = [];
    let at = 0;
    for (let n = 0; n < place.count; ++n) {
        if (at + 46 > directory.length || view.getUint32(at, true) !== ZIP_DIRECTORY_ENTRY)
            return null;
        const flags = view.getUint16(at + 8, true);
        const nameLength = view.getUint16(at + 28, true), extraLength = view.getUint16(at + 30, true);
        const next = at + 46 + nameLength + extraLength + view.getUint16(at + 32, true);
        if (next > directory.length)
            return null;
        const entry = {
            name: entryName(directory.subarray(at + 46, at + 46 + nameLength), (flags & 0x800) !== 0),
            method: view.getUint16(at + 10, true),
            encrypted: (flags & 1) !== 0,
            crc: view.getUint32(at + 16, true),
            compressedSize: view.getUint32(at + 20, true),
            size: view.getUint32(at + 24, true),
            headerAt: view.getUint32(at + 42, true),
        };
        // Sizes and places too large for 32 bits stand in the ZIP64 extra field.
        for (let field = at + 46 + nameLength; field + 4 <= at + 46 + nameLength + extraLength;) {
            const id = view.getUint16(field, true), length = view.getUint16(field + 2, true);
            if (id === 1) {
                let value = field + 4;
                for (const key of ["size", "compressedSize", "headerAt"]) {
                    if (entry[key] === 0xffffffff && value + 8 <= field + 4 + length) {
                        entry[key] = uint64At(view, value);
                        value += 8;
                    }
                }
            }
            field += 4 + length;
        }
        entry.folder = entry.name.endsWith("/") || entry.name.endsWith("\\");
        entries.push(entry);
        at = next;
    }
    return entries;
}

// The first limit bytes of the entry, or all of it when it is shorter. Throws when
// they cannot be read: the entry is encrypted, compressed in a way fflate lacks, or
// its data is cut short or damaged.
export async function zipEntryStart(blob, entry, limit) {
    return (await zipEntryRead(blob, entry, limit)).start;
}

// The first limit bytes of the entry as zipEntryStart gives them, and for an
// entry read whole, all of its bytes too: { start, whole (or null) }.
export async function zipEntryRead(blob, entry, limit) {
    if (entry.size > CHECKED_SIZE)
        return { start: await entryStart(blob, entry, limit), whole: null };
    const bytes = await entryStart(blob, entry, entry.size);
    if (crc32(bytes) !== entry.crc)
        throw new Error("its data is damaged: its CRC-32 does not hold");
    return { start: bytes.subarray(0, Math.min(limit, bytes.length)), whole: bytes };
}

// All the bytes of the entry, inflated, its CRC-32 checked: for a disk image in a
// ZIP file, of up to DIGESTED_SIZE, which is then read from them. Throws when it
// is larger, or cannot be read, or is damaged.
export async function zipEntryWhole(blob, entry) {
    if (entry.size > DIGESTED_SIZE)
        throw new Error("it inflates to " + entry.size + " bytes, more than the " + DIGESTED_SIZE +
                        " the page inflates whole");
    const bytes = await entryStart(blob, entry, entry.size);
    if (crc32(bytes) !== entry.crc)
        throw new Error("its data is damaged: its CRC-32 does not hold");
    return bytes;
}

// The data of the entry, where it lies in the ZIP file: { at, end }. Throws when
// it cannot be read here.
async function dataOf(blob, entry) {
    if (entry.encrypted)
        throw new Error("it is encrypted");
    if (entry.method !== STORED && entry.method !== DEFLATED)
        throw new Error("it is compressed by a method the page cannot read (" + entry.method + ")");
    const header = new DataView((await bytesOf(blob, entry.headerAt, entry.headerAt + 30)).buffer);
    if (header.byteLength < 30 || header.getUint32(0, true) !== ZIP_LOCAL_HEADER)
        throw new Error("the ZIP file holds no entry where its directory says");
    const at = entry.headerAt + 30 + header.getUint16(26, true) + header.getUint16(28, true);
    if (at + entry.compressedSize > blob.size)
        throw new Error("its data is cut short");
    return { at, end: at + entry.compressedSize };
}

// The SHA-256 of the whole entry, inflated a piece at a time into digests'
// digest of pieces, its CRC-32 and size checked: { sha256 }, or { error } when it
// cannot be read or is damaged, or { skipped } for an entry larger than
// DIGESTED_SIZE, which is not inflated whole.
export async function zipEntryDigest(blob, entry, digests) {
    if (entry.size > DIGESTED_SIZE)
        return { skipped: "no SHA-256: it inflates to " + entry.size + " bytes, more than the " + DIGESTED_SIZE +
                          " the page inflates whole" };
    let place;
    try {
        place = await dataOf(blob, entry);
    } catch (unreadable) {
        return { error: unreadable.message };
    }
    const digest = digests.pieces();
    const clock = sliceClock();
    let crc = CRC_START, length = 0, failed = null, ended = entry.method === STORED;
    const take = (chunk) => {
        length += chunk.length;
        if (length > entry.size) {
            failed = "its data inflates to more than its directory says";
            return;
        }
        digest.add(chunk);
        crc = crc32Add(crc, chunk);
    };
    const inflater = entry.method === DEFLATED ? new Inflate((chunk, final) => {
        if (failed === null)
            take(chunk);
        ended = ended || final;
    }) : null;
    try {
        for (let at = place.at; at < place.end && failed === null;) {
            const block = await bytesOf(blob, at, Math.min(place.end, at + 65536));
            if (inflater === null)
                take(block);
            for (let piece = 0; inflater !== null && piece < block.length && failed === null; piece += 1024) {
                inflater.push(block.subarray(piece, piece + 1024), at + piece + 1024 >= place.end);
                if (clock.due())
                    await clock.yield();
            }
            at += block.length;
            if (clock.due())
                await clock.yield();
        }
    } catch (damaged) {
        failed = "its data is damaged";
    }
    if (failed === null && (!ended || length !== entry.size))
        failed = "its data ends too soon";
    if (failed === null && crc32End(crc) !== entry.crc)
        failed = "its data is damaged: its CRC-32 does not hold";
    if (failed !== null) {
        digest.drop();
        return { error: failed };
    }
    return { sha256: digest.finish() };
}

// The first limit bytes of the entry, or all of it when it is shorter, unchecked.
async function entryStart(blob, entry, limit) {
    const place = await dataOf(blob, entry);
    const dataAt = place.at;
    const wanted = Math.min(limit, entry.size);
    if (entry.method === STORED) {
        if (entry.compressedSize !== entry.size)
            throw new Error("it is stored with two sizes");
        return bytesOf(blob, dataAt, dataAt + wanted);
    }
    // Inflated a little at a time: a kilobyte of data inflates to a megabyte at most.
    const taken = new Uint8Array(wanted);
    let length = 0, ended = false;
    const inflater = new Inflate((chunk, final) => {
        const room = Math.min(chunk.length, wanted - length);
        taken.set(chunk.subarray(0, room), length);
        length += room;
        ended = ended || final;
    });
    const end = dataAt + entry.compressedSize;
    for (let at = dataAt; length < wanted && !ended && at < end;) {
        const block = await bytesOf(blob, at, Math.min(end, at + 65536));
        for (let piece = 0; piece < block.length && length < wanted && !ended; piece += 1024) {
            const last = at + piece + 1024 >= end;
            try {
                inflater.push(block.subarray(piece, piece + 1024), last);
            } catch (damaged) {
                throw new Error("its data is damaged");
            }
        }
        at += block.length;
    }
    if (length < wanted)
        throw new Error("its data ends too soon");
    return taken;
}
