#!/usr/bin/env node
// The page's collection in node, with no browser: the kinds of result, a path
// given again, the orders of the table and the merge of files that come in, the
// names "Save all" gives, in the order of the paths whatever the order given, the
// report's CSV as RFC 4180 quotes it, read back by a reader of our own, a long one
// in slices, or none once it is no longer wanted; the files with remnants counted,
// and counts as the page words them.
//
//     collection_test.js
import assert from "node:assert/strict";

import { addFile, clearCollection, collectionFiles, countOf, countText, countWithRemnants, filesInPathOrder, kindOf,
         plural, sizeOf, zipPathOf } from "../collection.js";
import { comparePaths, comparisonOf, mergeSorted, pathKey } from "../order.js";
import { REPORT_HEADER, csvRecord, reportBytes, reportFields, reportPieces } from "../report.js";
import { safeFolderOf, saveNames } from "../save_names.js";

const TABLE = 4608;

// The records of a CSV text, each an array of fields, as RFC 4180 reads them.
function parseCsv(text) {
    const records = [];
    let fields = [], field = "", quoted = false;
    for (let i = 0; i < text.length; ++i) {
        const c = text[i];
        if (quoted) {
            if (c === '"' && text[i + 1] === '"') {
                field += '"';
                ++i;
            } else if (c === '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c === '"' && field === "") {
            quoted = true;
        } else if (c === ",") {
            fields.push(field);
            field = "";
        } else if (c === "\r" && text[i + 1] === "\n") {
            fields.push(field);
            records.push(fields);
            fields = [];
            field = "";
            ++i;
        } else {
            assert.ok(c !== '"' && c !== "\n" && c !== "\r", "a bare " + JSON.stringify(c) + " at " + i);
            field += c;
        }
    }
    assert.equal(fields.length + field.length, 0, "the text ends with a record's CR LF");
    return records;
}

const listing = (path, keys = 2) => ({
    path, message: "", detail: "", listingName: path.replace(/\.[^./\\]*$/, "") + ".kbl",
    listing: new Uint8Array(10 * keys), lineEnds: Uint32Array.from({ length: keys }, (_, n) => 10 * n + 8),
    lineKeys: Uint8Array.from({ length: keys }, (_, n) => n), typedRuns: new Uint32Array(0), refusal: null,
    listingSha256: "cd".repeat(32),
});
const refused = (path, message, refusal = null, detail = "") => ({
    path, message: message + ' "' + path + '"', detail, listingName: "", listing: null, lineEnds: null,
    lineKeys: null, typedRuns: null, refusal, listingSha256: null,
});
function given(result, size, extra = {}) {
    return Object.assign({ kind: kindOf(result, size, TABLE), size, sha256: null,
                           convertedAt: "2026-01-02T03:04:05.000Z" }, result, extra);
}

// The kinds: a damaged key macro file is exactly a table's size.
const kinds = [
    [listing("A.BIN"), TABLE, "listing"],
    [refused("B.BIN", "Invalid macro file", "table"), TABLE, "damaged"],
    [refused("C.BIN", "Invalid macro file", "table"), TABLE + 1, "not-key-macro-file"],
    [refused("D.TXT", "Invalid macro file", "too-short"), 20, "not-key-macro-file"],
    [refused("E.kbl", "Unable to create"), TABLE, "not-key-macro-file"],
    [refused("F.BIN", "Unable to open"), null, "unreadable"],
];
for (const [result, size, kind] of kinds)
    assert.equal(kindOf(result, size, TABLE), kind, result.path);

// Natural order, ignoring case; a folder's files right after its name.
const paths = ["disk10/A.BIN", "DISK2/b.bin", "Disk2/A.BIN", "DISK1.TXT", "DISK1/Z.BIN", "a10", "A9", "a09x",
               "b"];
const byPath = (a, b) => (pathKey(a) < pathKey(b) ? -1 : pathKey(a) > pathKey(b) ? 1 : 0);
assert.deepEqual(paths.slice().sort(byPath),
                 ["A9", "a09x", "a10", "b", "DISK1/Z.BIN", "DISK1.TXT", "Disk2/A.BIN", "DISK2/b.bin", "disk10/A.BIN"]);

// The collection: counts agree with its files; a path given again takes the
// earlier one's place and keeps its name in the ZIP.
clearCollection();
for (const [result, size] of kinds)
    assert.equal(addFile(given(result, size)).replaced, false);
// Given in the order other than the paths', the names follow the paths.
const second = addFile(given(listing("sub/keys.dat"), TABLE));
addFile(given(listing("sub/KEYS.BIN"), TABLE));
assert.equal(zipPathOf(second.file), "sub/keys (2).kbl", "two listings of one name in a folder, by path");
assert.equal(countOf("listing"), 3);
const again = addFile(given(listing("B.BIN", 5), TABLE));
assert.equal(again.replaced, true);
assert.equal(collectionFiles().length, 8, "a path given again stands once");
assert.equal(countOf("listing"), 4);
assert.equal(countOf("damaged"), 0);
assert.equal(collectionFiles()[1].keys, 5);
const sub = collectionFiles().find((file) => file.path === "sub/KEYS.BIN");
addFile(given(refused("sub/KEYS.BIN", "Invalid macro file", "too-short", "too short: 3 bytes"), 3));
assert.equal(zipPathOf(second.file), "sub/keys.kbl", "a listing that is gone leaves its name");
assert.equal(zipPathOf(sub), null);
addFile(given(listing("sub/KEYS.BIN"), TABLE));
assert.equal(zipPathOf(sub), "sub/KEYS.kbl", "a listing given again takes its name by its path");
for (const kind of ["listing", "damaged", "not-key-macro-file", "unreadable"])
    assert.equal(countOf(kind), collectionFiles().filter((file) => file.kind === kind).length, kind);

// Sorting by each column, both ways, and merging what comes in.
const files = collectionFiles();
const keysDown = files.slice().sort(comparisonOf("keys", -1));
assert.deepEqual(keysDown.slice(0, 1).map((file) => file.path), ["B.BIN"]);
assert.ok(keysDown.slice(-4).every((file) => file.keys === null), "files with no keys last, ascending");
const results = files.slice().sort(comparisonOf("result", 1)).map((file) => file.kind);
assert.deepEqual(results, [...results].sort((a, b) => kinds.findIndex(([, , k]) => k === a) -
                                                       kinds.findIndex(([, , k]) => k === b)));
collectionFiles().forEach(sizeOf);
const bySize = comparisonOf("size", 1);
assert.deepEqual(files.slice().sort(bySize).map((file) => [file.size, file.path]),
                 [[null, "F.BIN"], [20, "D.TXT"], [TABLE, "A.BIN"], [TABLE, "B.BIN"], [TABLE, "E.kbl"],
                  [TABLE, "sub/KEYS.BIN"], [TABLE, "sub/keys.dat"], [TABLE + 1, "C.BIN"]],
                 "by size, no size first, the path deciding ties");
const half = files.slice(0, 4).sort(bySize);
assert.deepEqual(mergeSorted(half, files.slice(4), bySize), files.slice().sort(bySize));
// No number in a column comes before any number, 0 too, whatever the paths.
for (const column of ["keys", "size"]) {
    const none = { id: 0, path: "B", pathKey: pathKey("B"), [column]: null };
    const zero = { id: 1, path: "A", pathKey: pathKey("A"), [column]: 0 };
    assert.ok(comparisonOf(column, 1)(none, zero) < 0 && comparisonOf(column, 1)(zero, none) > 0,
              column + ": none before 0");
}
// What comes in, in any order, lands before, among or after what is there.
const byNumber = (a, b) => a - b;
for (const [sorted, added] of [[[], [3, 1]], [[1, 2], []], [[5, 6], [2, 1]], [[1, 2], [4, 3]],
                               [[1, 4, 7], [8, 5, 0, 3]]])
    assert.deepEqual(mergeSorted(sorted, added, byNumber), [...sorted, ...added].sort(byNumber), String(added));

// The names in the ZIP keep to plain folders.
for (const [path, folder] of [["old.zip/../../C:/x/./y\\z.BIN", "old.zip/x/y"], ["a:b/c.BIN", "a_b"],
                              ["/abs//x/root.BIN", "abs/x"], ["disk:/x.BIN", "disk_"],
                              ["D.IMG/<free space>/cluster 9", "D.IMG/free space"],
                              ["D.IMG/_LD <deleted 2>/K.BIN <deleted>", "D.IMG/_LD (deleted 2)"],
                              ["D.IMG/A <deleted>B/K.BIN", "D.IMG/A <deleted>B"]])
    assert.equal(safeFolderOf(path), folder, path);
const names = saveNames();
assert.deepEqual(["K.BIN", "k.dat", "K.BIN", "D/K.BIN", "d/k.BIN", "a:b.BIN"]
                     .map((path) => names(path, path.replace(/\..*/, ".kbl"))),
                 ["K.kbl", "k (2).kbl", "K (3).kbl", "D/K.kbl", "d/k (2).kbl", "a_b.kbl"]);
// A deleted entry of a disk image with no extension: its mark in words.
assert.deepEqual([["D.IMG/_EYS <deleted>", "_EYS <deleted>.kbl"], ["D.IMG/_EYS <deleted 2>", "_EYS <deleted 2>.kbl"],
                  ["D.IMG/_EYS.BIN <deleted>", "_EYS.kbl"]].map(([path, listingName]) => names(path, listingName)),
                 ["D.IMG/_EYS (deleted).kbl", "D.IMG/_EYS (deleted 2).kbl", "D.IMG/_EYS.kbl"]);

// RFC 4180: fields with a comma, a quote or a line end are quoted, quotes doubled.
assert.equal(csvRecord(["a", "b,c", 'say "hi"', "two\r\nlines", "", 7]),
             'a,"b,c","say ""hi""","two\r\nlines",,7\r\n');
const awkward = addFile(given(refused('odd, "name"\nx.BIN', "Invalid macro file", "too-short", "too short: 12 bytes"),
                              12, { sha256: "ab".repeat(32) })).file;
// A large file's size is asked for only when wanted, once.
let asked = 0;
const late = addFile(given(listing("LATE.BIN"), null, { sizeLater: () => ++asked && 70000 })).file;
assert.equal(late.size, null);
assert.equal(asked, 0);
const bytes = await reportBytes(collectionFiles(), "macrolist 1.0.0 (web page)", () => true);
const records = parseCsv(new TextDecoder().decode(bytes));
assert.deepEqual(records[0], REPORT_HEADER);
assert.equal(records[0].join(","),
             "path,result,message,detail,listing,keys,bytes,sha256,listing_sha256,converted_at,tool,remnant_nodes");
assert.equal(records.length, collectionFiles().length + 1);
for (const [n, file] of collectionFiles().entries())
    assert.deepEqual(records[n + 1], reportFields(file, "macrolist 1.0.0 (web page)").map(String), file.path);
const row = records.find((fields) => fields[0] === awkward.path);
assert.deepEqual(row, [awkward.path, "not-key-macro-file", 'Invalid macro file "' + awkward.path + '"',
                       "too short: 12 bytes", "", "", "12", "ab".repeat(32), "", "2026-01-02T03:04:05.000Z",
                       "macrolist 1.0.0 (web page)", ""]);
assert.equal(records.find((fields) => fields[0] === "LATE.BIN")[6], "70000");
assert.equal(asked, 1);
assert.equal(records.find((fields) => fields[0] === "F.BIN")[6], "", "no size for a file that cannot be read");
const listed = records.find((fields) => fields[0] === "sub/keys.dat");
assert.deepEqual(listed.slice(1, 10), ["listing", "", "", "sub/keys (2).kbl", "2", String(TABLE), "",
                                       "cd".repeat(32), "2026-01-02T03:04:05.000Z"]);

// A report of many rows comes in slices, its rows as one piece would hold them,
// done told how many rows are made at the end of each; none at all when the work
// is no longer wanted at the end of its first slice.
const many = Array.from({ length: 20000 }, () => collectionFiles()).flat();
const told = [];
const pieces = await reportPieces(many, "macrolist", () => true, (count) => told.push(count));
assert.ok(pieces.length > 1 && told.length === pieces.length - 1, "in slices: " + pieces.length);
let made = -1;  // the header is no row
for (const [n, piece] of pieces.slice(0, -1).entries()) {
    made += new TextDecoder().decode(piece).split("\r\n").length - 1;
    assert.equal(told[n], made, "the rows made by the end of slice " + n);
}
assert.equal(new TextDecoder().decode(await reportBytes(many, "macrolist", () => true)),
             [REPORT_HEADER, ...many.map((file) => reportFields(file, "macrolist"))].map(csvRecord).join(""));
assert.equal(await reportBytes(many, "macrolist", () => false), null);

// The files in path order, as the reports list them, with those given since.
const byPathOrder = () => collectionFiles().slice().sort(comparePaths).map((file) => file.path);
assert.deepEqual(filesInPathOrder().map((file) => file.path), byPathOrder());
// The files whose table holds remnants are counted, and a file given again
// counts as it is now.
assert.equal(countWithRemnants(), 0);
addFile(given(listing("R.BIN"), TABLE, { remnantNodes: 3 }));
assert.equal(countWithRemnants(), 1);
addFile(given(listing("0/S.BIN"), TABLE, { remnantNodes: 0 }));
assert.equal(countWithRemnants(), 1);
assert.deepEqual(filesInPathOrder().map((file) => file.path), byPathOrder());
addFile(given(listing("R.BIN"), TABLE, { remnantNodes: 0 }));
addFile(given(listing("0/S.BIN"), TABLE, { remnantNodes: 5 }));
addFile(given(listing("0/S.BIN"), TABLE, { remnantNodes: 6 }));
assert.equal(countWithRemnants(), 1);

// Counts as the page words them: one, or many, their thousands grouped.
for (const [count, kind, text] of [[1, "listing", "1 listing"], [0, "damaged", "0 damaged key macro files"],
                                   [999, "not-key-macro-file", "999 files that are not key macro files"],
                                   [1234567, "unreadable", "1,234,567 files that could not be read"]])
    assert.equal(countText(count, kind), text);
assert.deepEqual([1, 1000, 20000].map((count) => plural(count, "chain", "chains")),
                 ["1 chain", "1,000 chains", "20,000 chains"]);

clearCollection();
assert.equal(collectionFiles().length, 0);
assert.equal(countOf("listing"), 0);
console.log("collection test: kinds, a path given again, orders, names in the ZIP, and the report's CSV");
