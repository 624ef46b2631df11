#!/usr/bin/env node
// The page's ZIP reader in node, on a ZIP file made here, stored and deflated
// entries on either side of the size read whole (CHECKED_SIZE), each whole, with
// a CRC-32 in its directory that does not hold, or with one byte of its data
// changed: the directory as written; the first bytes of each; a damaged entry
// read whole refused; the SHA-256 of each, inflated a piece at a time, as node's
// crypto makes it, or the error that its CRC-32 does not hold. The page's libraries come from the
// build's npm folder.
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
const { CHECKED_SIZE, zipEntries, zipEntryDigest, zipEntryRead } = await import("../zip_reader.js");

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

// A ZIP file of the entries, { name, data, method, damage }, written here: local
// headers, data, directory and end record. Damage "crc" gives the directory a
// CRC-32 one off; "byte" writes the data with one byte changed, under the CRC-32
// of the data as it was.
function zipOf(entries) {
    const parts = [], directory = [];
    let at = 0;
    for (const { name, data, method, damage } of entries) {
        let written = data;
        if (damage === "byte") {
            written = data.slice();
            written[written.length >> 1] ^= 0x20;
        }
        const stored = method === DEFLATED ? zlib.deflateRawSync(written) : written;
        const crc = (zlib.crc32(data) ^ (damage === "crc" ? 1 : 0)) >>> 0;
        const nameBytes = Buffer.from(name, "ascii");
        const fields = (header) => {
            header.writeUInt16LE(20, 0);
            header.writeUInt16LE(0, 2);
            header.writeUInt16LE(method, 4);
            header.writeUInt32LE(0x00210000, 6);
            header.writeUInt32LE(crc, 10);
            header.writeUInt32LE(stored.length, 14);
            header.writeUInt32LE(data.length, 18);
            header.writeUInt16LE(nameBytes.length, 22);
            return header;
        };
        const local = Buffer.alloc(30);
        local.writeUInt32LE(0x04034b50, 0);
        fields(local.subarray(4));
        const central = Buffer.alloc(46);
        central.writeUInt32LE(0x02014b50, 0);
        central.writeUInt16LE(20, 4);
        fields(central.subarray(6));
        central.writeUInt32LE(at, 42);
        parts.push(local, nameBytes, stored);
        directory.push(central, nameBytes);
        at += local.length + nameBytes.length + stored.length;
    }
    const directorySize = directory.reduce((sum, part) => sum + part.length, 0);
    const end = Buffer.alloc(22);
    end.writeUInt32LE(0x06054b50, 0);
    end.writeUInt16LE(entries.length, 8);
    end.writeUInt16LE(entries.length, 10);
    end.writeUInt32LE(directorySize, 12);
    end.writeUInt32LE(at, 16);
    return new Blob([...parts, ...directory, end]);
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

// Each size on either side of CHECKED_SIZE, by each method, whole and damaged
// both ways; the largest inflates past the reader's blocks of 65536.
const SIZES = [1000, CHECKED_SIZE, CHECKED_SIZE + 1, 200000];
const cases = [];
for (const size of SIZES)
    for (const method of [STORED, DEFLATED])
        for (const damage of ["none", "crc", "byte"])
            cases.push({ name: (method === STORED ? "stored" : "deflated") + "-" + size + "-" + damage + ".bin",
                         data: bytesOf(size, cases.length + 1), method, damage });
const blob = zipOf(cases);

const entries = await zipEntries(blob);
assert.deepEqual(entries.map((entry) => [entry.name, entry.method, entry.size, entry.folder, entry.encrypted]),
                 cases.map(({ name, data, method }) => [name, method, data.length, false, false]));
assert.ok(entries.some((entry) => entry.method === DEFLATED && entry.compressedSize > 65536),
          "a deflated entry longer than a block of the reader");
for (const [n, { name, data, method, damage }] of cases.entries()) {
    const entry = entries[n];
    const damaged = damage !== "none";
    const read = zipEntryRead(blob, entry, 100);
    if (damaged && data.length <= CHECKED_SIZE) {
        await assert.rejects(read, { message: CRC_DAMAGED }, name);
    } else {
        const { start, whole } = await read;
        assert.deepEqual(start, data.subarray(0, 100), name);
        assert.deepEqual(whole, data.length <= CHECKED_SIZE ? data : null, name);
    }
    const sha256 = createHash("sha256").update(data).digest("hex");
    assert.deepEqual(await zipEntryDigest(blob, entry, digests), damaged ? { error: CRC_DAMAGED } : { sha256 }, name);
    assert.equal(open, false, name + ": its digest finished or dropped");
}
console.log("zip test: " + cases.length + " entries, stored and deflated, whole and damaged, read and digested");
