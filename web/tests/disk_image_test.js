#!/usr/bin/env node
// The page's disk images in node (disk_image.js and collect.js over the module's
// disk reader), on FAT images that mtools makes here: a 1.44 MB floppy with a
// folder, a live key macro file, one deleted after the rest was written (its
// clusters free), one deleted before a long file took its clusters, a long file
// in two pieces, and a table written with dd into a free cluster, and its
// ImageDisk copy that dsktrans writes; a 4 MB FAT16 image whose free space is
// searched later; and both in ZIP files, one whose CRC-32 fails. Of each: the
// paths, how each file was found, its bytes and its SHA-256 against what mtools
// copies out and node's SHA-256.
//
//     disk_image_test.js BUILD_WEB EXAMPLES_DIR
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import fs from "node:fs";
import { createRequire, register } from "node:module";
import os from "node:os";
import path from "node:path";

if (process.argv.length !== 4) {
    console.error("usage: disk_image_test.js BUILD_WEB EXAMPLES_DIR");
    process.exit(2);
}
const [buildWeb, examples] = process.argv.slice(2).map((arg) => path.resolve(arg));
register("./npm_resolve.mjs", import.meta.url,
         { data: { nodeModules: path.join(buildWeb, "web", "npm", "node_modules") } });
const { startConverter } = await import("../conversion.js");
const { FLOPPY_BYTES, imageFiles, startDiskImages } = await import("../disk_image.js");
const { filesOfChosen } = await import("../collect.js");

const createMacrolist = createRequire(import.meta.url)(path.join(buildWeb, "web", "macrolist.js"));
const converter = await startConverter(createMacrolist,
    { wasmBinary: fs.readFileSync(path.join(buildWeb, "web", "macrolist.wasm")) });
startDiskImages(converter);

const work = fs.mkdtempSync(path.join(os.tmpdir(), "disk-image-test-"));
process.on("exit", () => fs.rmSync(work, { recursive: true, force: true }));

function run(command, ...args) {
    const done = spawnSync(command, args, { env: { ...process.env, MTOOLS_SKIP_CHECK: "1" }, maxBuffer: 1 << 26 });
    assert.equal(done.status, 0, command + " " + args.join(" ") + ": " + done.stderr);
    return done.stdout;
}

// A table of our own: keys with typed macros, seeded, each node's next the one
// after it, and noise in the nodes no key reaches, as tables hold.
function table(seed, keys) {
    const image = Buffer.concat([Buffer.alloc(512), noise(4096, seed)]);
    for (let k = 0; k < 256; ++k)
        image.writeInt16LE(1025, 2 * k);
    let used = 0;
    for (let n = 0; n < keys; ++n) {
        const text = "key " + n + " of table " + seed;
        image.writeInt16LE(used, 2 * (59 + n));
        for (let i = 0; i < text.length; ++i, ++used) {
            image.writeInt16LE(text.charCodeAt(i), 512 + 4 * used);
            image.writeInt16LE(i + 1 < text.length ? used + 1 : -1, 512 + 4 * used + 2);
        }
    }
    return image;
}

// Seeded bytes that are no table.
function noise(size, seed) {
    const bytes = Buffer.alloc(size);
    let state = seed >>> 0;
    for (let n = 0; n < size; ++n) {
        state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
        bytes[n] = state >>> 24;
    }
    return bytes;
}

const sha256 = (bytes) => createHash("sha256").update(bytes).digest("hex");

function put(name, bytes) {
    const at = path.join(work, name);
    fs.writeFileSync(at, bytes);
    return at;
}

// The floppy. Data starts at sector 33 (1 reserved, 2 FATs of 9, 14 of root
// folder), a cluster is a sector.
const FREE_CLUSTER = 2000;
const keys = fs.readFileSync(path.join(examples, "KEYS.BIN"));
const gone = table(1, 3), old = table(2, 4), loose = table(3, 5);
const long = noise(70000, 4);
const floppy = path.join(work, "DISK1.IMG");
run("mformat", "-C", "-i", floppy, "-f", "1440", "::");
run("mmd", "-i", floppy, "::/UTIL");
run("mcopy", "-i", floppy, path.join(examples, "KEYS.BIN"), "::/UTIL/KEYS.BIN");
run("mcopy", "-i", floppy, put("OLD.BIN", old), "::/UTIL/OLD.BIN");
run("mcopy", "-i", floppy, put("GONE.BIN", gone), "::/UTIL/GONE.BIN");
run("mcopy", "-i", floppy, put("SMALL.TXT", noise(700, 5)), "::/SMALL.TXT");
run("mdel", "-i", floppy, "::/UTIL/OLD.BIN");
run("mcopy", "-i", floppy, put("LONG.DAT", long), "::/LONG.DAT");
run("mdel", "-i", floppy, "::/UTIL/GONE.BIN");
run("dd", "if=" + put("LOOSE.BIN", loose), "of=" + floppy, "bs=512", "seek=" + (33 + FREE_CLUSTER - 2),
    "conv=notrunc", "status=none");
const floppyBytes = fs.readFileSync(floppy);
assert.ok(floppyBytes.length <= FLOPPY_BYTES);

const copiedOut = (image, file) => run("mcopy", "-i", image, "::/" + file, "-");

// Reads every file given, each { path, found, bytes (read whole), sha256 }.
async function readAll(files) {
    const read = [];
    for (const file of files) {
        const got = await file.read();
        const whole = got.error === undefined ? await file.whole(converter.digests) : got;
        read.push({ file, got, whole });
    }
    return read;
}

const floppyFiles = await imageFiles(new Blob([floppyBytes]), "DISK1.IMG");
if (process.env.SHOW) console.log(floppyFiles.files.map((f) => [f.path, f.foundDetail]));
assert.equal(floppyFiles.image, true);
// The image's row says what macrolist-check says of it.
assert.equal(floppyFiles.detail, "a disk image: FAT12, 3 files, 2 deleted, 1 unreadable; open it in the page to see them");
assert.equal(floppyFiles.freeSpace, null, "a floppy's free space is searched with its files");
assert.deepEqual(floppyFiles.files.map((file) => [file.path, file.found]).sort(), [
    ["DISK1.IMG/SMALL.TXT", "directory"],
    ["DISK1.IMG/UTIL/_LD.BIN <deleted>", "deleted"],
    ["DISK1.IMG/LONG.DAT", "directory"],
    ["DISK1.IMG/UTIL/KEYS.BIN", "directory"],
    ["DISK1.IMG/UTIL/_ONE.BIN <deleted>", "deleted"],
    ["DISK1.IMG/<free space>/cluster " + FREE_CLUSTER, "free space"],
].sort());
const byPath = new Map((await readAll(floppyFiles.files)).map((read) => [read.file.path, read]));
// Live files: their bytes as mtools copies them out, read whole up to 64 KiB;
// LONG.DAT, longer, its table's bytes first and its SHA-256 from all its pieces.
for (const [name, bytes] of [["UTIL/KEYS.BIN", keys], ["SMALL.TXT", noise(700, 5)], ["LONG.DAT", long]]) {
    const { file, got, whole } = byPath.get("DISK1.IMG/" + name);
    assert.deepEqual(copiedOut(floppy, name), bytes, name);
    assert.equal(file.size(), bytes.length, name);
    assert.equal(file.foundDetail, "", name);
    assert.deepEqual(Buffer.from(got.bytes), bytes.subarray(0, 4608), name);
    assert.equal(got.size, bytes.length);
    if (bytes.length <= 65536)
        assert.deepEqual(Buffer.concat(got.whole.map((piece) => Buffer.from(piece))), bytes, name);
    else
        assert.equal(got.whole, null, name);
    assert.deepEqual(whole, { size: bytes.length, sha256: sha256(bytes) }, name);
}
// The one deleted last lies whole in free clusters; the one deleted before
// LONG.DAT was written has lost its clusters to it, and is not read as its own.
const goneRead = byPath.get("DISK1.IMG/UTIL/_ONE.BIN <deleted>");
assert.match(goneRead.file.foundDetail, /^from its first cluster \d+, contiguous, for its size; the FAT marks those clusters free: likely whole$/);
assert.deepEqual(Buffer.concat(goneRead.got.whole.map((piece) => Buffer.from(piece))), gone);
assert.equal(goneRead.whole.sha256, sha256(gone));
const oldRead = byPath.get("DISK1.IMG/UTIL/_LD.BIN <deleted>");
assert.match(oldRead.got.error, /^from its first cluster \d+, contiguous, for its size; cluster \d+ is in use by another file: likely overwritten$/);
assert.equal(oldRead.file.size(), null);
// The table in free space, the table's size from its cluster, kept only if it lists.
const freeRead = byPath.get("DISK1.IMG/<free space>/cluster " + FREE_CLUSTER);
assert.equal(freeRead.file.onlyIfListed, true);
assert.deepEqual(Buffer.from(freeRead.got.bytes), loose);
assert.equal(freeRead.whole.sha256, sha256(loose));
for (const [, { file }] of byPath)
    assert.equal(file.onlyIfListed === true, file.found === "free space", file.path);

// The same floppy as an ImageDisk image that dsktrans writes: the same files,
// their bytes read from its sectors unpacked.
const imd = path.join(work, "DISK1.IMD");
run("dsktrans", "-otype", "imd", floppy, imd);
const imdBytes = fs.readFileSync(imd);
assert.notDeepEqual(imdBytes.subarray(0, 4), floppyBytes.subarray(0, 4));
const unpacked = await imageFiles(new Blob([imdBytes]), "DISK1.IMD");
assert.deepEqual(unpacked.files.map((file) => file.path.replace(/^DISK1\.IMD/, "DISK1.IMG")).sort(),
                 floppyFiles.files.map((file) => file.path).sort());
assert.match(unpacked.detail, /^an ImageDisk image: FAT12, 3 files, 2 deleted, 1 unreadable; /);
for (const read of await readAll(unpacked.files)) {
    const same = byPath.get(read.file.path.replace(/^DISK1\.IMD/, "DISK1.IMG"));
    assert.deepEqual(read.whole, same.whole, read.file.path);
    assert.deepEqual(read.got.error, same.got.error, read.file.path);
}

// A 4 MB FAT16 image, larger than a floppy: its free space is searched later, and
// can be stopped.
const disk = path.join(work, "DISK.IMG");
fs.writeFileSync(disk, Buffer.alloc(4 * 1024 * 1024));
run("mkfs.fat", "-F", "16", "-S", "512", "-s", "1", disk);
run("mcopy", "-i", disk, path.join(examples, "KEYS.BIN"), "::/KEYS.BIN");
const diskBytes = fs.readFileSync(disk);
const bootSector = diskBytes.subarray(0, 512);
const dataSector = bootSector.readUInt16LE(14) + bootSector[16] * bootSector.readUInt16LE(22) +
    bootSector.readUInt16LE(17) * 32 / 512;
const LARGE_CLUSTER = 1500;
loose.copy(diskBytes, (dataSector + LARGE_CLUSTER - 2) * 512);
const large = await imageFiles(new Blob([diskBytes]), "DISK.IMG");
assert.deepEqual(large.files.map((file) => file.path), ["DISK.IMG/KEYS.BIN"]);
assert.notEqual(large.freeSpace, null);
const told = [];
const tables = await large.freeSpace((searched, total) => told.push([searched, total]), () => false);
assert.deepEqual(tables.map((file) => [file.path, file.found, file.onlyIfListed]),
                 [["DISK.IMG/<free space>/cluster " + LARGE_CLUSTER, "free space", true]]);
assert.deepEqual(Buffer.from((await tables[0].read()).bytes), loose);
assert.deepEqual(await large.freeSpace(() => {}, () => true), [], "a search stopped at once finds nothing");

// Given to the page: a loose image, and ZIP files holding them, one damaged.
function zipOf(name, entries, stored = false) {
    const at = path.join(work, name);
    run("python3", "-c", "import sys, zipfile\n" +
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED if sys.argv[2] == '1' else zipfile.ZIP_DEFLATED) as z:\n" +
        "    for i in range(3, len(sys.argv), 2): z.write(sys.argv[i + 1], sys.argv[i])\n",
        at, stored ? "1" : "0", ...entries.flat());
    return fs.readFileSync(at);
}
const pathsOf = async (files) => (await filesOfChosen(files)).map((file) => file.path);
const floppyPaths = floppyFiles.files.map((file) => file.path);
assert.deepEqual(await pathsOf([new File([floppyBytes], "DISK1.IMG")]), ["DISK1.IMG", ...floppyPaths]);
// An image is known by its bytes, not its name; a table is no image.
assert.deepEqual(await pathsOf([new File([floppyBytes], "floppy.raw"), new File([keys], "KEYS.BIN")]),
                 ["floppy.raw", ...floppyPaths.map((name) => name.replace(/^DISK1\.IMG/, "floppy.raw")), "KEYS.BIN"]);
const zipped = zipOf("OLD.ZIP", [["A/DISK1.IMG", floppy], ["KEYS.BIN", path.join(examples, "KEYS.BIN")]]);
const inZip = await filesOfChosen([new File([zipped], "OLD.ZIP")]);
assert.deepEqual(inZip.map((file) => file.path), ["OLD.ZIP", "OLD.ZIP/A/DISK1.IMG",
    ...floppyPaths.map((name) => "OLD.ZIP/A/" + name), "OLD.ZIP/KEYS.BIN"]);
assert.equal(inZip[1].note, undefined);
assert.equal(inZip[1].imageDetail, floppyFiles.detail);
const zippedKeys = inZip.find((file) => file.path === "OLD.ZIP/A/DISK1.IMG/UTIL/KEYS.BIN");
assert.deepEqual(Buffer.from((await zippedKeys.read()).bytes), keys);
assert.deepEqual(inZip.freeSpaceSearches, []);
// A stored image with one byte changed fails its CRC-32: a file as any other.
const damaged = zipOf("BAD.ZIP", [["DISK1.IMG", floppy]], true);
damaged[30 + "DISK1.IMG".length + 40000] ^= 1;
const damagedFiles = await filesOfChosen([new File([damaged], "BAD.ZIP")]);
assert.deepEqual(damagedFiles.map((file) => [file.path, file.note]), [["BAD.ZIP", undefined],
    ["BAD.ZIP/DISK1.IMG", "a disk image, not opened: its data is damaged: its CRC-32 does not hold"]]);
// An image inside an image is a file as any other.
const outer = path.join(work, "OUTER.IMG");
run("mformat", "-C", "-i", outer, "-f", "2880", "::");
run("mcopy", "-i", outer, put("INNER.IMG", floppyBytes.subarray(0, 1474560)), "::/INNER.IMG");
assert.deepEqual(await pathsOf([new File([fs.readFileSync(outer)], "OUTER.IMG")]),
                 ["OUTER.IMG", "OUTER.IMG/INNER.IMG"]);
// The large image's search waits for the collection to be listed.
const largeGiven = await filesOfChosen([new File([diskBytes], "DISK.IMG")]);
assert.deepEqual(largeGiven.map((file) => file.path), ["DISK.IMG", "DISK.IMG/KEYS.BIN"]);
assert.deepEqual(largeGiven.freeSpaceSearches.map((search) => search.path), ["DISK.IMG"]);
console.log("disk images: all passed");
