#!/usr/bin/env node
// The converter built for the web page, run in node through the page's own
// conversion code, against the example's expected listing and against the native
// executable on tables made here: random well-formed ones, damaged ones, short
// and long files, and names the converter must refuse; the reason it gives for
// each refusal, in the same words as macrolist-check's report; the SHA-256 of
// each file and listing, as that report has them; and where a listing's typed
// text stands, against a plain walk of each chain.
//
//     node module_test.js BUILD_WEB NATIVE_MACROLIST EXAMPLES_DIR
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";

import { startConverter } from "../conversion.js";
import { comparePaths, pathKey } from "../order.js";

if (process.argv.length !== 5) {
    console.error("usage: module_test.js BUILD_WEB NATIVE_MACROLIST EXAMPLES_DIR");
    process.exit(2);
}
const [buildWeb, native, examples] = process.argv.slice(2).map((arg) => path.resolve(arg));
const createMacrolist = createRequire(import.meta.url)(path.join(buildWeb, "web", "macrolist.js"));

const KEY_CODES = 256, NODES = 1024, NO_MACRO = 1025, END_OF_LIST = -1;

// A seeded generator, so that a failure is found again.
function random(seed) {
    let state = seed >>> 0;
    return (below) => {
        state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
        return state % below;
    };
}

function imageOf(heads, nodes) {
    const image = Buffer.alloc(2 * KEY_CODES + 4 * NODES);
    heads.forEach((head, k) => image.writeInt16LE(head, 2 * k));
    nodes.forEach(([value, next], i) => {
        image.writeInt16LE(value, 2 * KEY_CODES + 4 * i);
        image.writeInt16LE(next, 2 * KEY_CODES + 4 * i + 2);
    });
    return image;
}

// Chains of fresh nodes, some ending in a tail of an earlier chain; every kind of
// value; junk in the nodes no head reaches; now and then one rule broken.
function randomTable(next) {
    const heads = new Array(KEY_CODES).fill(NO_MACRO);
    const nodes = Array.from({ length: NODES }, () => [next(65536) - 32768, next(65536) - 32768]);
    const odd = [-32768, -191, -1, 0, 10, 13, 34, 92, 127, 128, 200, 255];
    let used = 0;
    for (let keys = next(80); keys > 0; --keys) {
        const k = next(KEY_CODES);
        const length = Math.min(next(30), NODES - used);
        const tail = used > 0 && next(4) === 0 ? next(used) : END_OF_LIST;
        if (length === 0) {
            heads[k] = tail;
            continue;
        }
        heads[k] = used;
        for (let n = 0; n < length; ++n) {
            const kind = next(10);
            const value = kind < 2 ? 256 + next(256) : kind < 4 ? odd[next(odd.length)] : 32 + next(95);
            nodes[used + n] = [value, n + 1 < length ? used + n + 1 : tail];
        }
        used += length;
    }
    const broken = next(8);
    if (broken === 0) heads[next(KEY_CODES)] = 1024 + next(100);
    if (broken === 1 && used > 0) nodes[next(used)][1] = next(used);  // may close a loop
    if (broken === 2 && used > 0) nodes[next(used)][0] = 512 + next(1000);
    return imageOf(heads, nodes);
}

// The listing of the image by a plain walk of each chain, with where the typed
// text of each run of characters stands: the listing's bytes and [start, end)
// pairs. Only for tables the converter takes.
function plainListing(image, keyNames) {
    const bytes = [], runs = [];
    const text = (string) => {
        for (const c of string)
            bytes.push(c.charCodeAt(0));
    };
    for (let k = 0; k < KEY_CODES; ++k) {
        const head = image.readInt16LE(2 * k);
        if (head === NO_MACRO)
            continue;
        text((keyNames[k] ?? "(null)") + " Macro ");
        let quoted = false;
        for (let i = head; i !== END_OF_LIST; i = image.readInt16LE(2 * KEY_CODES + 4 * i + 2)) {
            const value = image.readInt16LE(2 * KEY_CODES + 4 * i);
            if (value < 256) {
                if (!quoted) {
                    bytes.push(34);
                    runs.push(bytes.length);
                }
                quoted = true;
                if ((value & 0xff) === 10)
                    bytes.push(13);
                bytes.push(value & 0xff);
            } else {
                if (quoted) {
                    runs.push(bytes.length);
                    bytes.push(34);
                }
                quoted = false;
                text(" " + (keyNames[value - 256] ?? "(null)"));
            }
        }
        if (quoted) {
            runs.push(bytes.length);
            bytes.push(34);
        }
        bytes.push(13, 10);
    }
    return { listing: Buffer.from(bytes), runs };
}

// The report's row for the file, as macrolist-check gives it, by its columns.
function checkRow(dir, name) {
    const run = spawnSync(path.join(path.dirname(native), "macrolist-check"), ["--", name], { cwd: dir });
    assert.ok(run.status === 0 || run.status === 1, name + ": macrolist-check " + run.status);
    const [header, row] = run.stdout.toString("utf8").split("\r\n");
    const fields = [];
    for (let at = 0; at <= row.length;) {
        if (row[at] === '"') {
            let field = "";
            for (++at; !(row[at] === '"' && row[at + 1] !== '"'); ++at)
                field += row[at] === '"' ? row[++at] : row[at];
            fields.push(field);
            at += 2;
        } else {
            const end = row.indexOf(",", at) < 0 ? row.length : row.indexOf(",", at);
            fields.push(row.slice(at, end));
            at = end + 1;
        }
    }
    return Object.fromEntries(header.split(",").map((column, n) => [column, fields[n]]));
}

// macrolist-check's JSON line for the file, as its text.
function checkJson(dir, name) {
    const run = spawnSync(path.join(path.dirname(native), "macrolist-check"), ["--format=json", "--", name],
                          { cwd: dir });
    assert.ok(run.status === 0 || run.status === 1, name + ": macrolist-check --format=json " + run.status);
    return run.stdout.toString("latin1");
}

// The listing the native executable writes for the bytes.
function nativeResultOf(dir, bytes) {
    fs.writeFileSync(path.join(dir, "SAME.BIN"), bytes);
    return nativeResult(dir, "SAME.BIN").listing;
}

// What the native executable makes of the file: its listing's bytes, or its message.
function nativeResult(dir, name) {
    const run = spawnSync(native, [name], { cwd: dir });
    assert.equal(run.status, 0);
    assert.equal(run.stderr.length, 0);
    const message = run.stdout.toString("utf8").replace(/\n$/, "");
    const listingName = path.join(dir, name.replace(/\.[^./\\]*$/, "") + ".kbl");
    const listing = message === "" ? fs.readFileSync(listingName) : null;
    return { listing, message };
}

// The module's calls given what the page never hands them: a key code, a digest
// slot or a length outside its tables gives nothing and changes nothing, and a
// file the calls about a refusal open is closed again, however often they run.
async function checkCallsAtTheirBounds(wasmBinary, table) {
    const module = await createMacrolist({ wasmBinary, print() {}, printErr() {} });
    const { FS, ccall } = module;
    const outside = [-1, -(1 << 24), 1 << 24];
    for (const k of [...outside, KEY_CODES])
        assert.equal(module._macrolist_key_name(k), 0, "the name of key code " + k);

    // The page's two slots, under way while the others are asked for.
    const room = module._macrolist_digest_buffer_size(), buffer = module._macrolist_digest_buffer();
    const fill = (byte, length) => module.HEAPU8.fill(byte, buffer, buffer + length);
    const finish = (slot) => module.UTF8ToString(module._macrolist_digest_finish(slot));
    const slots = [0, 1];
    for (const slot of slots) {
        module._macrolist_digest_start(slot);
        fill(0x31 + slot, 1000);
        module._macrolist_digest_add(slot, 1000);
    }
    for (const slot of [...outside, 4]) {
        module._macrolist_digest_start(slot);
        fill(0x77, room);
        module._macrolist_digest_add(slot, room);
        assert.equal(finish(slot), "", "the digest of slot " + slot);
    }
    fill(0x77, room);
    for (const length of [-1, room + 1, 1 << 30])
        module._macrolist_digest_add(0, length);
    for (const slot of slots) {
        const expected = spawnSync("sha256sum", { input: Buffer.alloc(1000, 0x31 + slot) }).stdout.toString();
        assert.equal(finish(slot), expected.split(" ")[0], "slot " + slot + " after the calls outside the slots");
    }

    const refusal = (name) => ccall("macrolist_refusal", "number", ["string"], [name]);
    const detail = (name) => ccall("macrolist_refusal_detail", "string", ["string"], [name]);
    FS.writeFile("SHORT.BIN", table.subarray(0, 100));
    FS.writeFile("GOOD.BIN", table);
    for (let n = 0; n < 5000; ++n) {
        refusal("SHORT.BIN");
        detail("SHORT.BIN");
    }
    assert.equal(refusal("SHORT.BIN"), 1, "a refusal after 5000 others");
    assert.notEqual(detail("SHORT.BIN"), "");
    for (const name of ["GOOD.BIN", "GONE.BIN", "x".repeat(5000)]) {
        assert.equal(detail(name), "", "the refusal detail of " + name.slice(0, 20) + " after a refused file's");
        detail("SHORT.BIN");
    }
    assert.equal(refusal("GONE.BIN"), 0);
    assert.equal(refusal("x".repeat(5000)), 0, "a name too long to open");
}

async function main() {
    // As the page does, the module is handed its WebAssembly.
    const wasmBinary = fs.readFileSync(path.join(buildWeb, "web", "macrolist.wasm"));
    const { convert, keyNames, digests, recordOf, remnantsOf } = await startConverter(createMacrolist, { wasmBinary });
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "macrolist-web-"));
    // Removed however the test ends, so that a failing run leaves nothing behind.
    process.on("exit", () => fs.rmSync(dir, { recursive: true, force: true }));
    let compared = 0;

    // The example gives its expected listing. Its SHA-256, whole or in pieces
    // cut anywhere, is sha256sum's.
    const exampleBytes = fs.readFileSync(path.join(examples, "KEYS.BIN"));
    const exampleSum = spawnSync("sha256sum", { input: exampleBytes }).stdout.toString().split(" ")[0];
    assert.equal(digests.of([exampleBytes]), exampleSum);
    assert.equal(digests.of([exampleBytes.subarray(0, 1), exampleBytes.subarray(1, 4000), exampleBytes.subarray(4000)]),
                 exampleSum);
    const pieces = digests.pieces();
    for (let at = 0; at < exampleBytes.length; at += 777)
        pieces.add(exampleBytes.subarray(at, at + 777));
    assert.equal(pieces.finish(), exampleSum);
    // One digest of pieces at a time: another is refused until the first is
    // finished or dropped, and a dropped one leaves nothing in the next.
    const dropped = digests.pieces();
    dropped.add(exampleBytes);
    assert.throws(() => digests.pieces(), { message: "one digest of pieces at a time" });
    dropped.drop();
    const again = digests.pieces();
    assert.throws(() => digests.pieces(), { message: "one digest of pieces at a time" });
    again.add(exampleBytes);
    assert.equal(again.finish(), exampleSum);
    digests.pieces().drop();
    const large = Buffer.alloc(200000, 0x5a);
    assert.equal(digests.of([large]), spawnSync("sha256sum", { input: large }).stdout.toString().split(" ")[0],
                 "a digest of more than the module's buffer at once");
    const example = convert("KEYS.BIN", exampleBytes);
    assert.equal(example.message, "");
    assert.equal(example.listingName, "KEYS.kbl");
    assert.deepEqual(Buffer.from(example.listing), fs.readFileSync(path.join(examples, "expected", "KEYS.kbl")));

    // Every file gives the bytes and the messages of the native executable.
    const next = random(4608);
    const files = [];
    let withRemnants = 0, damaged = 0;
    for (let n = 0; n < 300; ++n)
        files.push(["T" + n + ".BIN", randomTable(next)]);
    const good = imageOf(new Array(KEY_CODES).fill(NO_MACRO).fill(END_OF_LIST, 59, 60),
                         Array.from({ length: NODES }, () => [0, 0]));
    files.push(["EMPTY.BIN", Buffer.alloc(0)], ["ONE.BIN", Buffer.alloc(1)],
               ["SHORT.BIN", good.subarray(0, good.length - 1)],
               ["LONG.BIN", Buffer.concat([good, Buffer.alloc(5000, 0xff)])],
               ["SELF.kbl", good], ["no extension", good], ["Клавиши.BIN", good]);
    for (const [name, bytes] of files) {
        fs.writeFileSync(path.join(dir, name), bytes);
        const expected = nativeResult(dir, name);
        const got = convert(name, bytes);
        assert.equal(got.message, expected.message, name);
        assert.deepEqual(got.listing === null ? null : Buffer.from(got.listing), expected.listing, name);
        // A refused file is too short for a table, or holds one that is damaged,
        // which the module says in the words of the check's report; the file's and
        // the listing's SHA-256 are the report's too.
        const refusal = !got.message.startsWith("Invalid macro file") ? null :
            bytes.length < 4608 ? "too-short" : "table";
        assert.equal(got.refusal, refusal, name);
        const row = checkRow(dir, name);
        assert.equal(digests.of([bytes]), row.sha256, name + ": the file's SHA-256");
        if (refusal !== null) {
            assert.equal(got.detail, row.detail, name + ": the refusal in words");
            assert.ok(got.detail.length > 0, name + ": a refusal says why");
        }
        if (refusal === "table" && bytes.length === 4608) {
            // A damaged table: its remnants' nodes and its record, each chain as far
            // as it is sound, are the check's.
            assert.equal(String(got.remnantNodes), row.remnant_nodes, name + ": a damaged table's remnants");
            const line = checkJson(dir, name);
            assert.equal(Buffer.concat(recordOf(got.table)).toString("latin1"),
                         line.slice(line.indexOf(',"macros":') + 1, line.lastIndexOf(',"trailing":')),
                         name + ": a damaged table's record");
            ++damaged;
        } else if (got.listing !== null) {
            assert.equal(got.detail, "");
            assert.equal(got.listingSha256, row.listing_sha256, name + ": the listing's SHA-256");
            // The record's macros and remnants are the check's, byte for byte, and
            // so is the count of their nodes; the remnants drawn and counted are
            // the record's chains, each from its first node.
            assert.equal(String(got.remnantNodes), row.remnant_nodes, name + ": the remnants' nodes");
            const line = checkJson(dir, name);
            const record = Buffer.concat(recordOf(got.table)).toString("latin1");
            assert.equal(record, line.slice(line.indexOf(',"macros":') + 1, line.lastIndexOf(',"trailing":')),
                         name + ": the record");
            const chains = JSON.parse(line).remnants;
            const remnants = remnantsOf(got.table);
            assert.equal(remnants.lineEnds.length + remnants.notShown, chains.length, name + ": the remnants");
            const typing = chains.filter((chain) => chain.some((item) => item.char === undefined || item.char !== 0));
            assert.deepEqual(Array.from(remnants.firsts), typing.map((chain) => chain[0].node), name);
            assert.deepEqual(typing.map((chain, n) => remnants.nodesOf(n)), typing.map((chain) =>
                chain.map((item) => item.node)), name + ": the nodes of each remnant");
            withRemnants += got.remnantNodes > 0 ? 1 : 0;
            if (!name.endsWith(".kbl")) {
                const plain = plainListing(bytes, keyNames);
                assert.deepEqual(Buffer.from(got.listing), plain.listing, name + ": the plain walk's listing");
                assert.deepEqual(Array.from(got.typedRuns), plain.runs, name + ": where the typed text stands");
            }
        }
        ++compared;
    }
    assert.ok(withRemnants > 50, "tables with remnants: " + withRemnants);
    assert.ok(damaged > 20, "damaged tables: " + damaged);
    const refused = files.filter(([name]) => convert(name, fs.readFileSync(path.join(dir, name))).listing === null);
    assert.ok(refused.length > 20 && refused.length < files.length - 100,
              "the tables should hold both kinds: " + refused.length + " refused");

    // Each line the module reports starts with its key's name and ends before a CR LF;
    // together they make the whole listing.
    let lines = 0;
    for (const [name, bytes] of files) {
        const result = convert(name, bytes);
        if (result.listing === null)
            continue;
        let start = 0;
        for (let n = 0; n < result.lineEnds.length; ++n) {
            const head = Buffer.from(result.listing.subarray(start, start + 40)).toString("latin1");
            const key = keyNames[result.lineKeys[n]];
            assert.ok(head.startsWith((key === null ? "(null)" : key) + " Macro "), name + " line " + n);
            assert.ok(n === 0 || result.lineKeys[n] > result.lineKeys[n - 1], name + ": keys in ascending order");
            const end = result.lineEnds[n];
            assert.equal(Buffer.from(result.listing.subarray(end, end + 2)).toString("latin1"), "\r\n", name);
            start = end + 2;
            ++lines;
        }
        assert.equal(start, result.listing.length, name + ": the lines make the listing");
    }
    assert.ok(lines > 1000, "lines checked: " + lines);

    // A path of any form is converted, and named in its messages, as it stands,
    // and never reaches outside the module's working folder: a file placed under
    // one of these names would otherwise land on the module's own devices.
    const short = good.subarray(0, 100);
    for (const given of ["../../x.BIN", "/abs/x.BIN", "C:\\x.BIN", "a\\b.BIN", "/dev/stdout", "../../dev/tty",
                         "dev/null", "DISK1/../KEYS.BIN", "//twice.BIN"]) {
        const taken = convert(given, good);
        assert.equal(taken.message, "", given);
        assert.deepEqual(Buffer.from(taken.listing), nativeResultOf(dir, good), given);
        const listingName = given.replace(/\.[^./\\]*$/, "") + ".kbl";
        assert.equal(taken.listingName, listingName, given);
        assert.equal(convert(given, short).message, 'Invalid macro file "' + given + '"', given);
    }
    assert.equal(convert("own.kbl", good).message, 'Unable to create "own.kbl"');
    assert.equal(convert("own.kbl", good).refusal, null);
    assert.equal(convert("own.kbl", good).detail, checkRow(dir, "SELF.kbl").detail, "a listing that is the file");
    assert.equal(convert("EMPTY.BIN", new Uint8Array(0)).refusal, "too-short");
    assert.equal(convert("../up/own.kbl", good).message, 'Unable to create "../up/own.kbl"');
    assert.equal(convert("gone.BIN", null).message, 'Unable to open "gone.BIN"');
    assert.equal(convert("gone.BIN", null).refusal, null);
    assert.equal(convert("a/..", good).message, 'Unable to open "a/.."');

    // The page's path order is the check's order of rows: ASCII letters in either
    // case alike, numbers by their value, a folder's files right after its name,
    // and what that leaves equal by the bytes of its UTF-8.
    const ordered = path.join(dir, "order");
    const names = ["b", "B", "a10", "a9", "A9", "a09", "a9x", "a b", "a-b", "x-y", "\u00e9", "\u00c4", "\u00e4",
                   "\ue000", "\uff21", "\u{1f600}", "I", "\u0130", "k1.BIN", "k01.BIN", "k001.BIN", "k11.BIN",
                   "k100.BIN",
                   "n" + "9".repeat(45), "n" + "1" + "0".repeat(44), "x/y/z", "x.y", "x_y", "x/0"];
    for (const name of names) {
        fs.mkdirSync(path.dirname(path.join(ordered, name)), { recursive: true });
        fs.writeFileSync(path.join(ordered, name), "");
    }
    const checked = spawnSync(path.join(path.dirname(native), "macrolist-check"), ["order"], { cwd: dir });
    const rowPaths = checked.stdout.toString("utf8").split("\r\n").slice(1, -1).map((row) => row.split(",")[0]);
    const pagePaths = names.map((name) => "order/" + name)
        .map((p) => ({ path: p, pathKey: pathKey(p) })).sort(comparePaths).map((file) => file.path);
    assert.deepEqual(pagePaths, rowPaths, "the page's path order against the check's");
    // A table loaded again is the one given, not the one the last conversion
    // loaded: its remnants are its own.
    const withOwnRemnants = files.filter(([name, bytes]) => bytes.length === 4608 && convert(name, bytes).remnantNodes > 0);
    const [firstTable, secondTable] = withOwnRemnants.slice(0, 2).map(([name, bytes]) => convert(name, bytes).table);
    const secondRemnants = Buffer.from(remnantsOf(secondTable).bytes);
    assert.notDeepEqual(Buffer.from(remnantsOf(firstTable).bytes), secondRemnants);
    convert(...withOwnRemnants[0]);
    assert.deepEqual(Buffer.from(remnantsOf(secondTable).bytes), secondRemnants, "a table loaded after another");
    await checkCallsAtTheirBounds(wasmBinary, good);

    console.log("module test: the example and " + compared + " files as the native executable converts them (" +
                refused.length + " refused), the lines of " + lines + " listing lines, and paths of every form");
}

main().catch((error) => {
    console.error(error);
    process.exit(1);
});
