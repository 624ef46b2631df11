#!/usr/bin/env node
// The page's ZIP reader in node, on ZIP files written here: stored and deflated
// entries on either side of the size it reads whole (CHECKED_SIZE), whole, with a
// CRC-32 in the directory that does not hold, or with one byte of data changed;
// entries it cannot read, each with the page's reason; names in code page 437 and
// in UTF-8, folders and a comment; a ZIP file past 4 GiB, in ZIP64 fields; files
// that are no ZIP files. Of each entry, its directory's fields, its first bytes,
// all of them when it is read whole, and its SHA-256, inflated a piece at a time,
// against node's; and the first bytes of a long entry had without reading the
// rest. The page's libraries come from the build's npm folder.
//
//     zip_test.js BUILD_WEB
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { register } from "node:module";
import path from "node:path";
import zlib from "node:zlib";

if (process.argv.length !== 3) {
    console.error("usage: zip_test.js BUILD_WEB");
    process.exit(2);
}
const nodeModules = path.join(path.resolve(process.argv[2]), "web", "npm", "node_modules");
register("./npm_resolve.mjs", import.meta.url, { data: { nodeModules } });
const { CHECKED_SIZE, DIGESTED_SIZE, zipEntries, zipEntryDigest, zipEntryRead } = await import("../zip_reader.js");

const STORED = 0, DEFLATED = 8;
const CRC_DAMAGED = "its data is damaged: its CRC-32 does not hold";

// Seeded bytes, half of them from a few letters, so that they deflate to about
// two thirds, past a block of 65536 of the reader for the larger ones.
function bytesOf(size, seed) {
    const bytes = new Uint8Array(size);
    let state = seed >>> 0;
    for (let n = 0; n < size; ++n) {
        state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
        bytes[n] = (state & 0x100) !== 0 ? state >>> 24 : 0x61 + ((state >>> 24) & 3);
    }
    return bytes;
}

// An entry for zipOf, its data written as the method has it, and what the reader
// should make of it: shown (its name as read), folder, readError (why its first
// bytes cannot be read), digestError (why it has no SHA-256) or skipped (why it
// is not inflated whole for one), or none.
function entryOf(name, data, method, fields = {}) {
    return { name, data, method, written: method === DEFLATED ? zlib.deflateRawSync(data) : data, ...fields };
}

// A ZIP file's bytes, written here: each entry's local header and data, then the
// directory and the end record. An entry, as entryOf makes it, may give what its
// headers say otherwise: written (its data as it stands in the file), flags, crc,
// size, compressedSize, and headerShift (the directory's place for its header,
// off by so many). With options.at, the file starts that far into a longer one
// (see afterZeros); with options.zip64, the fields an entry names in wide (by
// default its header's place, past 4 GiB) stand in a ZIP64 extra field, after an
// extra field of another kind, and the directory's place in the ZIP64 end record,
// as a file past 4 GiB has them; options.comment follows the end record.
function zipOf(entries, { at = 0, zip64 = false, comment = "" } = {}) {
    const parts = [], directory = [];
    let offset = at;
    for (const entry of entries) {
        const { data, written } = entry;
        const name = Buffer.from(entry.name);
        const size = entry.size ?? data.length, compressedSize = entry.compressedSize ?? written.length;
        const headerAt = offset + (entry.headerShift ?? 0);
        // In the order the ZIP format has them, each only when its field is 0xffffffff.
        const wideFields = ["size", "compressedSize", "headerAt"].filter((key) =>
            zip64 && (entry.wide ?? ["headerAt"]).includes(key));
        const value = (key, plain) => wideFields.includes(key) ? 0xffffffff : plain;
        const wide = Buffer.alloc(4 + 8 * wideFields.length);
        wide.writeUInt16LE(1, 0);
        wide.writeUInt16LE(8 * wideFields.length, 2);
        wideFields.forEach((key, n) => wide.writeBigUInt64LE(BigInt({ size, compressedSize, headerAt }[key]),
                                                             4 + 8 * n));
        // An extended time stamp first, its two times 8 bytes as the ZIP64 sizes are.
        const times = Buffer.from([0x55, 0x54, 9, 0, 3, 1, 2, 3, 4, 5, 6, 7, 8]);
        const extra = zip64 ? Buffer.concat([times, wide]) : Buffer.alloc(0);
        const header = (length, at) => {
            const fields = Buffer.alloc(length);
            fields.writeUInt16LE(20, at);
            fields.writeUInt16LE(entry.flags ?? 0, at + 2);
            fields.writeUInt16LE(entry.method, at + 4);
            fields.writeUInt32LE(0x00210000, at + 6);
            fields.writeUInt32LE(entry.crc ?? zlib.crc32(data), at + 10);
            fields.writeUInt32LE(value("compressedSize", compressedSize), at + 14);
            fields.writeUInt32LE(value("size", size), at + 18);
            fields.writeUInt16LE(name.length, at + 22);
            fields.writeUInt16LE(extra.length, at + 24);
            return fields;
        };
        const local = header(30, 4);
        local.writeUInt32LE(0x04034b50, 0);
        const central = header(46, 6);
        central.writeUInt32LE(0x02014b50, 0);
        central.writeUInt16LE(20, 4);
        central.writeUInt32LE(value("headerAt", headerAt), 42);
        parts.push(local, name, extra, written);
        directory.push(central, name, extra);
        offset += local.length + name.length + extra.length + written.length;
    }
    const directorySize = directory.reduce((sum, part) => sum + part.length, 0);
    const tail = [];
    if (zip64) {
        const record = Buffer.alloc(56);
        record.writeUInt32LE(0x06064b50, 0);
        record.writeBigUInt64LE(44n, 4);
        record.writeBigUInt64LE(BigInt(entries.length), 24);
        record.writeBigUInt64LE(BigInt(entries.length), 32);
        record.writeBigUInt64LE(BigInt(directorySize), 40);
        record.writeBigUInt64LE(BigInt(offset), 48);
        const locator = Buffer.alloc(20);
        locator.writeUInt32LE(0x07064b50, 0);
        locator.writeBigUInt64LE(BigInt(offset + directorySize), 8);
        locator.writeUInt32LE(1, 16);
        tail.push(record, locator);
    }
    const end = Buffer.alloc(22);
    end.writeUInt32LE(0x06054b50, 0);
    end.writeUInt16LE(entries.length, 8);
    end.writeUInt16LE(entries.length, 10);
    end.writeUInt32LE(directorySize, 12);
    end.writeUInt32LE(zip64 ? 0xffffffff : offset, 16);
    end.writeUInt16LE(comment.length, 20);
    return Buffer.concat([...parts, ...directory, ...tail, end, Buffer.from(comment)]);
}

// A file of at zero bytes and then the bytes, as the reader sees a file (its size
// and slices), with no room taken by the zeros: a ZIP file past 4 GiB.
function afterZeros(at, bytes) {
    const rest = new Blob([bytes]);
    return {
        size: at + bytes.length,
        slice: (start, end) => new Blob([new Uint8Array(Math.max(0, Math.min(end, at) - start)),
                                         rest.slice(Math.max(0, start - at), Math.max(0, end - at))]),
    };
}

// Digests of pieces on node's SHA-256, one at a time as the page's module has
// them, so that a digest left neither finished nor dropped shows.
let open = false;
const digests = {
    pieces() {
        assert.equal(open, false, "one digest of pieces at a time");
        open = true;
        const hash = createHash("sha256");
        return {
            add: (bytes) => hash.update(bytes),
            drop() {
                open = false;
            },
            finish() {
                open = false;
                return hash.digest("hex");
            },
        };
    },
};

// Reads the file's entries as the page does, against the entries it was written
// from: the directory; each entry's first 100 bytes, and all of them when it is
// read whole, or the error; its SHA-256, inflated a piece at a time, or the error.
async function checkEntries(blob, cases) {
    const entries = await zipEntries(blob);
    assert.notEqual(entries, null, "the directory is read");
    assert.deepEqual(entries.map((entry) => [entry.name, entry.folder, entry.method, entry.encrypted, entry.crc,
                                             entry.size, entry.compressedSize]),
                     cases.map((c) => [c.shown ?? c.name, c.folder ?? false, c.method, ((c.flags ?? 0) & 1) !== 0,
                                       c.crc ?? zlib.crc32(c.data), c.size ?? c.data.length,
                                       c.compressedSize ?? c.written.length]));
    for (const [n, { name, shown, data, readError, digestError, skipped }] of cases.entries()) {
        const entry = entries[n], label = shown ?? name;
        const read = zipEntryRead(blob, entry, 100);
        if (readError) {
            await assert.rejects(read, { message: readError }, label);
        } else {
            const { start, whole } = await read;
            assert.deepEqual(start, data.subarray(0, 100), label);
            assert.deepEqual(whole, entry.size <= CHECKED_SIZE ? data : null, label);
        }
        const sha256 = createHash("sha256").update(data).digest("hex");
        assert.deepEqual(await zipEntryDigest(blob, entry, digests),
                         skipped ? { skipped } : digestError ? { error: digestError } : { sha256 }, label);
        assert.equal(open, false, label + ": its digest finished or dropped");
    }
    return entries;
}

// Each size on either side of CHECKED_SIZE, by each method, whole and damaged
// both ways: its CRC-32 in the directory one off, or one byte of its data changed
// under the CRC-32 of the data as it was. The largest inflates past the reader's
// blocks of 65536.
const SIZES = [1000, CHECKED_SIZE, CHECKED_SIZE + 1, 200000];
const sized = [];
for (const size of SIZES) {
    for (const method of [STORED, DEFLATED]) {
        for (const damage of ["none", "crc", "byte"]) {
            const data = bytesOf(size, sized.length + 1), changed = data.slice();
            changed[size >> 1] ^= 0x20;
            const damaged = { none: {}, crc: { crc: (zlib.crc32(data) ^ 1) >>> 0 },
                              byte: { written: entryOf("", changed, method).written } }[damage];
            const errors = damage === "none" ? {} : { readError: size <= CHECKED_SIZE ? CRC_DAMAGED : null,
                                                      digestError: CRC_DAMAGED };
            sized.push(entryOf((method === STORED ? "stored-" : "deflated-") + size + "-" + damage + ".bin", data,
                               method, { ...damaged, ...errors }));
        }
    }
}
const sizedZip = new Blob([zipOf(sized)]);
const sizedEntries = await checkEntries(sizedZip, sized);
const longest = sizedEntries.find((entry) => entry.name === "deflated-200000-none.bin");
assert.ok(longest.compressedSize > 65536, "a deflated entry longer than a block of the reader");

// The first bytes of a long deflated entry take no more of the file than its
// header and one block of the reader: an entry that would inflate to gigabytes
// costs no more than a short one.
let taken = 0;
const counted = { size: sizedZip.size, slice: (start, end) => {
    taken += Math.min(end, sizedZip.size) - start;
    return sizedZip.slice(start, end);
} };
assert.deepEqual((await zipEntryRead(counted, longest, 100)).start,
                 sized[sizedEntries.indexOf(longest)].data.subarray(0, 100));
assert.ok(taken <= 30 + 65536, "read " + taken + " bytes for 100");

// Why an entry cannot be read, in the page's words: its headers say what it is
// not, or its data is not what they say; and one whose directory says it would
// inflate to more than the page inflates whole, which is not.
const text = bytesOf(3000, 99);
const unreadable = [
    // name, method, what its headers say or what is written, why it cannot be read, why it has no SHA-256
    ["LOCKED.BIN", DEFLATED, { flags: 1 }, "it is encrypted"],
    ["BZIP2.BIN", 12, { written: zlib.deflateRawSync(text) }, "it is compressed by a method the page cannot read (12)"],
    ["ASTRAY.BIN", DEFLATED, { headerShift: 1 }, "the ZIP file holds no entry where its directory says"],
    ["CUT.BIN", DEFLATED, { compressedSize: 0x7fffffff }, "its data is cut short"],
    ["BROKEN.BIN", DEFLATED, { written: new Uint8Array(8).fill(0xff) }, "its data is damaged"],
    ["LONGER.BIN", DEFLATED, { size: 2999 }, CRC_DAMAGED, "its data inflates to more than its directory says"],
    ["SHORTER.BIN", DEFLATED, { size: 3001 }, "its data ends too soon"],
    ["TWO SIZES.BIN", STORED, { compressedSize: 2999 }, "it is stored with two sizes", "its data ends too soon"],
    ["BOMB.BIN", DEFLATED, { size: DIGESTED_SIZE + 1, skipped: "no SHA-256: it inflates to 268435457 bytes, more " +
                                                              "than the 268435456 the page inflates whole" }, null],
].map(([name, method, fields, readError, digestError = readError]) =>
    entryOf(name, text, method, { ...fields, readError, digestError }));
await checkEntries(new Blob([zipOf(unreadable)]), unreadable);

// Names as DOS wrote them, in code page 437, or flagged UTF-8; folders by either
// slash; a comment after the end record that holds the end record's signature.
const utf8 = Buffer.from("Müller.BIN");
const named = [
    entryOf("DISK1/", new Uint8Array(0), STORED, { folder: true }),
    entryOf("DISK2\\", new Uint8Array(0), STORED, { folder: true }),
    entryOf(Buffer.from([0x47, 0x41, 0x52, 0x80, 0x4f, 0x4e, 0x2e, 0x42, 0x49, 0x4e]), text, DEFLATED,
            { shown: "GARÇON.BIN" }),
    entryOf(Buffer.from("M\x9aLLER.BIN", "latin1"), text, DEFLATED, { shown: "MÜLLER.BIN" }),
    entryOf(utf8, text, DEFLATED, { flags: 0x800, shown: "Müller.BIN" }),
    entryOf(utf8, text, DEFLATED, { shown: "M├╝ller.BIN" }),
];
await checkEntries(new Blob([zipOf(named, { comment: "PK\x05\x06 is no end record: disks of 1994" })]), named);

// A ZIP file past 4 GiB: the places of its headers and its directory in ZIP64
// fields, and for one entry its sizes too, as a writer that always writes them
// has them.
const far = 2 ** 32 + 5;
const wide = [entryOf("FAR, FAR AWAY.BIN", bytesOf(CHECKED_SIZE + 1, 7), STORED,
                      { wide: ["size", "compressedSize", "headerAt"] }),
              entryOf("FARTHER STILL.BIN", text, DEFLATED)];
const farZip = zipOf(wide, { at: far, zip64: true });
const wideEntries = await checkEntries(afterZeros(far, farZip), wide);
assert.equal(wideEntries[0].headerAt, far);
assert.deepEqual(await zipEntries(new Blob([zipOf([])])), [], "a ZIP file of no entries");

// Files whose directory cannot be read as a ZIP file's: two folders' entries, a
// field of their end record or of the last entry's header changed; the ZIP file
// past 4 GiB, its ZIP64 end record or the locator of it without its signature.
const two = zipOf(named.slice(0, 2)), endAt = two.length - 22, lastAt = endAt - 46 - "DISK2\\".length;
const patched = (zip, at, value) => {
    const bytes = Buffer.from(zip);
    bytes.writeUInt16LE(value, at);
    return bytes;
};
const notZip = [
    ["no end record", new Blob([bytesOf(5000, 3)])],
    ["more entries than the directory holds", new Blob([patched(two, endAt + 10, 3)])],
    ["a directory past the file's end", new Blob([patched(two, endAt + 16, two.length)])],
    ["a directory that is not where the end record says", new Blob([patched(two, endAt + 16, 0)])],
    ["an entry's comment past the directory's end", new Blob([patched(two, lastAt + 32, 1)])],
    ["a ZIP64 end record without its signature", afterZeros(far, patched(farZip, farZip.length - 22 - 20 - 56, 0))],
    ["a ZIP64 locator without its signature", afterZeros(far, patched(farZip, farZip.length - 22 - 20, 0))],
];
for (const [what, blob] of notZip)
    assert.equal(await zipEntries(blob), null, what);
console.log("zip test: entries stored and deflated, whole and damaged, unreadable, named, past 4 GiB, and no ZIP");
