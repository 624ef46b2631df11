#!/usr/bin/env node
// The converter built for the web page, run in node through the page's own
// conversion code, against the example's expected listing and against the native
// executable on tables made here: random well-formed ones, damaged ones, short
// and long files, and names the converter must refuse; and the reason it gives
// for each refusal.
//
//     node module_test.js BUILD_WEB NATIVE_MACROLIST EXAMPLES_DIR
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";

import { startConverter } from "../conversion.js";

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

async function main() {
    // As the page does, the module is handed its WebAssembly.
    const wasmBinary = fs.readFileSync(path.join(buildWeb, "web", "macrolist.wasm"));
    const { convert, keyNames } = await startConverter(createMacrolist, { wasmBinary });
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "macrolist-web-"));
    let compared = 0;

    // The example gives its expected listing.
    const example = convert("KEYS.BIN", fs.readFileSync(path.join(examples, "KEYS.BIN")));
    assert.equal(example.message, "");
    assert.equal(example.listingName, "KEYS.kbl");
    assert.deepEqual(Buffer.from(example.listing), fs.readFileSync(path.join(examples, "expected", "KEYS.kbl")));

    // Every file gives the bytes and the messages of the native executable.
    const next = random(4608);
    const files = [];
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
        // A refused file is too short for a table, or holds one that is damaged.
        const refusal = !got.message.startsWith("Invalid macro file") ? null :
            bytes.length < 4608 ? "too-short" : "table";
        assert.equal(got.refusal, refusal, name);
        ++compared;
    }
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
    assert.equal(convert("EMPTY.BIN", new Uint8Array(0)).refusal, "too-short");
    assert.equal(convert("../up/own.kbl", good).message, 'Unable to create "../up/own.kbl"');
    assert.equal(convert("gone.BIN", null).message, 'Unable to open "gone.BIN"');
    assert.equal(convert("gone.BIN", null).refusal, null);
    assert.equal(convert("a/..", good).message, 'Unable to open "a/.."');
    fs.rmSync(dir, { recursive: true });
    console.log("module test: the example and " + compared + " files as the native executable converts them (" +
                refused.length + " refused), the lines of " + lines + " listing lines, and paths of every form");
}

main().catch((error) => {
    console.error(error);
    process.exit(1);
});
