#!/usr/bin/env node
// The page in a second browser: Debian's Firefox ESR, headless, driven over
// WebDriver BiDi by puppeteer-core (pinned beside the page's libraries), from
// file:// and over http://127.0.0.1. Loose files and a ZIP file given through
// #files, and the example button; each listing's bytes, as Firefox saves them, against
// the native executable's; the report's rows against the files' SHA-256 and
// macrolist-check's words for each refusal; a code page; a search; at 400
// pixels, with Firefox's classic scroll bar, every row in the first screen, a
// damaged row's reason whole and in its title, a match's term whole in view and
// the match opened in its key's layer, the function keys' labels that fit their
// keys and the open file's buttons on one line; and at 1280 by 900 the table
// inside the window; a ZIP file holding a floppy image (disk_fixture.py) dropped
// on the page: its rows and their "deleted" marks, the filter of deleted files,
// each listing as Firefox saves it, the report, the records and the ZIP of all.
// (A folder input cannot be filled over WebDriver BiDi in Firefox yet; the
// Chromium test gives folders.)
//
//     firefox_test.mjs BUILD_WEB NATIVE_MACROLIST EXAMPLES_DIR
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import http from "node:http";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";

if (process.argv.length !== 5) {
    console.error("usage: firefox_test.mjs BUILD_WEB NATIVE_MACROLIST EXAMPLES_DIR");
    process.exit(2);
}
const [buildWeb, native, examples] = process.argv.slice(2).map((arg) => path.resolve(arg));
const pagePath = path.join(buildWeb, "macrolist.html");
const check = path.join(path.dirname(native), "macrolist-check");
const puppeteer = createRequire(path.join(buildWeb, "web", "npm", "package.json"))("puppeteer-core");
const firefox = ["/usr/bin/firefox-esr", "/usr/bin/firefox"].find((candidate) => fs.existsSync(candidate));

const KEY_CODES = 256, NODES = 1024, NO_MACRO = 1025, END_OF_LIST = -1;
const REPORT_HEADER = "path,result,message,detail,listing,keys,bytes,sha256,listing_sha256,converted_at,tool,remnant_nodes";

// A key macro file image: macros maps key codes to lists of node values.
function table(macros) {
    const image = Buffer.alloc(2 * KEY_CODES + 4 * NODES);
    for (let k = 0; k < KEY_CODES; ++k)
        image.writeInt16LE(NO_MACRO, 2 * k);
    let used = 0;
    for (const [key, values] of Object.entries(macros)) {
        image.writeInt16LE(values.length > 0 ? used : END_OF_LIST, 2 * Number(key));
        values.forEach((value, n) => {
            image.writeInt16LE(value, 2 * KEY_CODES + 4 * (used + n));
            image.writeInt16LE(n + 1 < values.length ? used + n + 1 : END_OF_LIST, 2 * KEY_CODES + 4 * (used + n) + 2);
        });
        used += values.length;
    }
    return image;
}
const text = (characters) => Array.from(characters, (c) => c.charCodeAt(0));
const sha256 = (bytes) => crypto.createHash("sha256").update(bytes).digest("hex");

// A ZIP file of stored entries, made here: [name, bytes] each.
function zipOf(entries) {
    const locals = [], centrals = [];
    let at = 0;
    const crcTable = Array.from({ length: 256 }, (_, n) => {
        let c = n;
        for (let bit = 0; bit < 8; ++bit)
            c = (c & 1) !== 0 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
        return c >>> 0;
    });
    const crc32 = (bytes) => {
        let c = 0xffffffff;
        for (const byte of bytes)
            c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
        return (c ^ 0xffffffff) >>> 0;
    };
    for (const [name, bytes] of entries) {
        const encoded = Buffer.from(name, "utf8");
        const local = Buffer.alloc(30);
        local.writeUInt32LE(0x04034b50, 0);
        local.writeUInt16LE(20, 4);
        local.writeUInt16LE(0x800, 6);
        local.writeUInt32LE(crc32(bytes), 14);
        local.writeUInt32LE(bytes.length, 18);
        local.writeUInt32LE(bytes.length, 22);
        local.writeUInt16LE(encoded.length, 26);
        const central = Buffer.alloc(46);
        central.writeUInt32LE(0x02014b50, 0);
        central.writeUInt16LE(20, 4);
        central.writeUInt16LE(20, 6);
        central.writeUInt16LE(0x800, 8);
        central.writeUInt32LE(crc32(bytes), 16);
        central.writeUInt32LE(bytes.length, 20);
        central.writeUInt32LE(bytes.length, 24);
        central.writeUInt16LE(encoded.length, 28);
        central.writeUInt32LE(at, 42);
        locals.push(local, encoded, bytes);
        centrals.push(central, encoded);
        at += 30 + encoded.length + bytes.length;
    }
    const directory = Buffer.concat(centrals);
    const end = Buffer.alloc(22);
    end.writeUInt32LE(0x06054b50, 0);
    end.writeUInt16LE(entries.length, 8);
    end.writeUInt16LE(entries.length, 10);
    end.writeUInt32LE(directory.length, 12);
    end.writeUInt32LE(at, 16);
    return Buffer.concat([...locals, directory, end]);
}

// What the native commands make of a file: its listing or message, and the row
// of macrolist-check's report.
function nativeOf(dir, name, bytes) {
    fs.writeFileSync(path.join(dir, name), bytes);
    const run = spawnSync(native, [name], { cwd: dir });
    const message = run.stdout.toString("utf8").replace(/\n$/, "");
    const listingPath = path.join(dir, name.replace(/\.[^.]*$/, "") + ".kbl");
    const listing = message === "" ? fs.readFileSync(listingPath) : null;
    const checked = spawnSync(check, ["--", name], { cwd: dir }).stdout.toString("utf8");
    return { listing, message, detail: csvRows(checked)[1][3] };
}

// The records of an RFC 4180 text.
function csvRows(data) {
    const rows = [];
    let row = [], field = "", quoted = false;
    for (let i = 0; i < data.length; ++i) {
        const c = data[i];
        if (quoted) {
            if (c === '"' && data[i + 1] === '"')
                field += data[++i];
            else if (c === '"')
                quoted = false;
            else
                field += c;
        } else if (c === '"') {
            quoted = true;
        } else if (c === ",") {
            row.push(field);
            field = "";
        } else if (c === "\r" && data[i + 1] === "\n") {
            row.push(field);
            rows.push(row);
            row = [];
            field = "";
            ++i;
        } else {
            field += c;
        }
    }
    return rows;
}

const failures = [];
function expect(condition, what) {
    if (!condition)
        failures.push(what);
}

async function waitFor(test, what, seconds = 60) {
    for (const end = Date.now() + seconds * 1000; Date.now() < end;) {
        if (await test())
            return true;
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
    failures.push("waited in vain for " + what);
    return false;
}

// Presses what saves a file, and gives the bytes Firefox saved under the name.
async function saved(page, downloads, selector, name) {
    for (const old of fs.readdirSync(downloads))
        fs.rmSync(path.join(downloads, old));
    await page.$eval(selector, (element) => element.scrollIntoView({ block: "nearest" }));
    await page.click(selector);
    const file = path.join(downloads, name);
    const done = await waitFor(() => fs.existsSync(file) && !fs.readdirSync(downloads).some((f) => f.endsWith(".part")),
                               "Firefox to save " + name);
    return done ? fs.readFileSync(file) : Buffer.alloc(0);
}

async function added(page, before) {
    await waitFor(() => page.evaluate((n) => Number(document.body.dataset.additions || 0) > n &&
                                      !("busy" in document.body.dataset), before), "the files to be added");
}

const additions = (page) => page.evaluate(() => Number(document.body.dataset.additions || 0));

// Opens the file from its row, as a click does; the collections here are small
// enough that every row is drawn.
async function openFile(page, filePath) {
    return waitFor(() => page.evaluate((wanted) => {
        const row = Array.from(document.querySelectorAll("#collection .row")).find((r) => r.dataset.input === wanted);
        if (document.getElementById("file").dataset.input !== wanted)
            row?.click();
        return document.getElementById("file").dataset.input === wanted;
    }, filePath), "the row of " + filePath, 20);
}

// What fn gives in the page once the page has drawn a few frames more, as its
// lists follow the window's size a frame or two later.
async function settled(page, fn) {
    await page.evaluate(() => new Promise((resolve) =>
        requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(resolve)))));
    return page.evaluate(fn);
}

// At 400 by 800 pixels, the table shown: every row of the collection in the first
// screen; a refused row's reason whole, and in its title under its path; a
// match's term whole in view, far into a long line; and the match opened shows
// the keyboard in its key's layer.
async function narrow(page, origin, expected) {
    const rows = await settled(page, () => {
        window.scrollTo(0, 0);
        const view = document.getElementById("table-scroller").getBoundingClientRect();
        return Array.from(document.querySelectorAll("#collection .row"), (row) => {
            const box = row.getBoundingClientRect(), message = row.querySelector(".row-message");
            return { input: row.dataset.input, title: row.title, reason: message.textContent,
                     whole: message.scrollWidth <= message.clientWidth + 1,
                     seen: box.top >= view.top && box.bottom <= Math.min(view.bottom, innerHeight) + 0.5 };
        });
    });
    const unseen = rows.filter((row) => !row.seen).map((row) => row.input);
    expect(rows.length === Object.keys(expected).length && unseen.length === 0,
           origin + ": at 400 by 800 px every row stands in the first screen, not " + unseen.join(", "));
    const damaged = rows.find((row) => row.input === "DAMAGED.BIN");
    expect(damaged !== undefined && damaged.whole && damaged.reason === expected["DAMAGED.BIN"].detail &&
           damaged.title === "DAMAGED.BIN\n" + damaged.reason,
           origin + ": at 400 px a damaged row shows why whole, and in its title: " + JSON.stringify(damaged));
    await page.type("#search", "hunter2");
    await waitFor(() => page.$eval("#search-count", (c) => c.dataset.term === "hunter2"), "the search for hunter2");
    const mark = await settled(page, () => {
        const mark = document.querySelector("#search-results [data-line] mark");
        const box = mark.getBoundingClientRect(), clip = mark.parentElement.getBoundingClientRect();
        const scroller = document.getElementById("search-scroller");
        const right = scroller.getBoundingClientRect().left + scroller.clientLeft + scroller.clientWidth;
        return { text: mark.textContent, shown: mark.parentElement.textContent,
                 inside: box.left >= clip.left - 0.5 && box.right <= clip.right + 0.5 && box.right <= right + 0.5 };
    });
    expect(mark.text === "hunter2" && mark.inside && mark.shown.startsWith(" …"),
           origin + ": at 400 px the term stands whole in view: " + JSON.stringify(mark));
    await page.click("#search-results [data-line]");
    await waitFor(() => page.$eval("#file", (view) => view.dataset.input === "LOGIN.BIN"), "the match opened");
    const layer = await page.$eval("#file .keyboard", (keyboard) => [keyboard.dataset.layer,
        Array.from(keyboard.querySelectorAll(".key.marked"), (key) => key.dataset.code)]);
    expect(layer[0] === "Alt" && layer[1].join() === "151", origin + ": the match opens the Alt layer, its key " +
           "marked: " + layer);
    await page.click("#file-back");
    await page.evaluate(() => { document.getElementById("search").value = ""; });
    await page.$eval("#search", (field) => field.dispatchEvent(new InputEvent("input", { bubbles: true })));
}

async function run(page, origin, work, downloads) {
    const dir = path.join(work, "files"), nativeDir = path.join(work, "native");
    fs.mkdirSync(dir, { recursive: true });
    fs.mkdirSync(nativeDir, { recursive: true });
    const example = fs.readFileSync(path.join(examples, "KEYS.BIN"));
    const loose = {
        "KEYS.BIN": example,
        "RUSSIAN.BIN": table({ 17: [0x8f, 0xe0, 0xa8, 0xa2, 0xa5, 0xe2, 10] }),
        "TRAILED.BIN": Buffer.concat([table({ 18: text("trailed") }), Buffer.alloc(100000, 7)]),
        "DAMAGED.BIN": table({ 19: [900] }),
        "NOTE.TXT": Buffer.from("just a note\r\n"),
        // A term far into a long line, after a long key name of the Alt layer;
        // the first layer that holds a macro is Ctrl's.
        "LOGIN.BIN": table({ 151: [...text("net use z: \\\\oldserver\\share /user:anna hunter2 /persistent:yes"), 262],
                             198: text("x") }),
    };
    for (const [name, bytes] of Object.entries(loose))
        fs.writeFileSync(path.join(dir, name), bytes);
    const zipped = { "IN/ZIPPED.BIN": table({ 20: [...text("in a zip"), 262] }), "IN/SHORT.BIN": Buffer.from("short") };
    fs.writeFileSync(path.join(dir, "OLD.zip"), zipOf(Object.entries(zipped)));
    const expected = {};
    for (const [name, bytes] of Object.entries(loose))
        expected[name] = { bytes, ...nativeOf(nativeDir, name, bytes) };
    for (const [name, bytes] of Object.entries(zipped))
        expected["OLD.zip/" + name] = { bytes, ...nativeOf(nativeDir, name.split("/").pop(), bytes) };
    // The ZIP file has a row of its own too, as macrolist-check gives it.
    const zipBytes = fs.readFileSync(path.join(dir, "OLD.zip"));
    expected["OLD.zip"] = { bytes: zipBytes, ...nativeOf(nativeDir, "OLD.zip", zipBytes) };

    await page.goto(origin);
    await page.waitForSelector("body[data-ready]");
    const before = await additions(page);
    const input = await page.$("#files");
    await input.uploadFile(...Object.keys(loose).map((name) => path.join(dir, name)), path.join(dir, "OLD.zip"));
    await added(page, before);
    expect(await page.$eval("#collection", (e) => e.dataset.count) === String(Object.keys(expected).length),
           origin + ": a row for every file");

    // Every listing's bytes, as Firefox saves them from the open file.
    for (const [name, entry] of Object.entries(expected)) {
        if (entry.listing === null || !(await openFile(page, name)))
            continue;
        const bytes = await saved(page, downloads, "#file a[download]:not([data-encoding])",
                                  await page.$eval("#file a[download]:not([data-encoding])", (a) => a.download));
        expect(bytes.equals(entry.listing), origin + ": " + name + ": the saved listing is the native one");
    }

    // The report.
    const report = (await saved(page, downloads, "#report", "macrolist-report.csv")).toString("utf8");
    expect(report.startsWith(REPORT_HEADER + "\r\n"), origin + ": the report's header");
    const rows = new Map(csvRows(report).slice(1).map((row) => [row[0], row]));
    for (const [name, entry] of Object.entries(expected)) {
        const row = rows.get(name);
        if (row === undefined) {
            failures.push(origin + ": no report row for " + name);
            continue;
        }
        expect(row[2] === (entry.message === "" ? "" : entry.message.replace(/"[^"]*"$/, '"' + name + '"')),
               origin + ": " + name + ": the message " + row[2]);
        expect(row[3] === entry.detail, origin + ": " + name + ": the detail " + row[3] + ", not " + entry.detail);
        expect(row[7] === sha256(entry.bytes), origin + ": " + name + ": the SHA-256 of the whole file");
        expect(row[8] === (entry.listing === null ? "" : sha256(entry.listing)), origin + ": " + name +
               ": the listing's SHA-256");
    }

    // A code page, and a search in it.
    await openFile(page, "RUSSIAN.BIN");
    await page.select("#codepage", "866");
    await waitFor(() => page.$eval("#file .listing", (l) => l.textContent.includes("Привет")),
                  "the Russian text in code page 866");
    await page.type("#search", "привет");
    await waitFor(() => page.$eval("#search-count", (c) => c.dataset.term === "привет"), "the search to end");
    const count = await page.$eval("#search-count", (c) => c.textContent);
    expect(count === "1 line in 1 file matches (1 in typed text, 0 in key names)", origin + ": the search: " + count);
    await page.select("#codepage", "437");

    // At 400 pixels, with the classic scroll bar Firefox draws.
    await page.evaluate(() => { document.getElementById("search").value = ""; });
    await page.$eval("#search", (field) => field.dispatchEvent(new InputEvent("input", { bubbles: true })));
    await page.click("#file-back");
    await page.setViewport({ width: 400, height: 800 });
    await narrow(page, origin, expected);
    await openFile(page, "KEYS.BIN");
    const layout = await page.evaluate(() => ({
        overflowing: Array.from(document.querySelectorAll("#file .key")).filter((key) => key.scrollWidth >
            key.clientWidth).map((key) => key.textContent),
        navigation: Array.from(document.querySelectorAll(".file-nav button"), (b) => b.getBoundingClientRect().top),
        scrollbar: window.innerWidth - document.documentElement.clientWidth,
    }));
    expect(layout.overflowing.length === 0, origin + ": at 400 px every key's label fits: " + layout.overflowing);
    expect(new Set(layout.navigation).size === 1, origin + ": at 400 px the open file's buttons are on one line");
    await page.setViewport({ width: 1280, height: 900 });
    const fits = await settled(page, () => {
        window.scrollTo(0, 0);
        return [document.getElementById("table-scroller").getBoundingClientRect().bottom, innerHeight];
    });
    expect(fits[0] <= fits[1], origin + ": at 1280 by 900 px the table's view ends inside the window: " + fits);

    // The example, after Clear.
    await page.click("#clear");
    const beforeExample = await additions(page);
    await page.click("#example");
    await added(page, beforeExample);
    if (await openFile(page, "KEYS.BIN")) {
        const bytes = await saved(page, downloads, "#file a[download]:not([data-encoding])", "KEYS.kbl");
        expect(bytes.equals(fs.readFileSync(path.join(examples, "expected", "KEYS.kbl"))),
               origin + ": the example's listing is the expected one");
    }
    return layout.scrollbar;
}

// The entries of a ZIP file, as Python's zipfile reads them: name -> bytes.
function unzipped(zip) {
    const read = spawnSync("python3", ["-c", "import base64, io, json, sys, zipfile\n" +
        "z = zipfile.ZipFile(io.BytesIO(sys.stdin.buffer.read()))\n" +
        "json.dump([[n, base64.b64encode(z.read(n)).decode()] for n in z.namelist()], sys.stdout)"],
                           { input: zip, maxBuffer: 1 << 26 });
    assert.equal(read.status, 0, "the ZIP of all reads as one: " + read.stderr);
    return new Map(JSON.parse(read.stdout).map(([name, bytes]) => [name, Buffer.from(bytes, "base64")]));
}

// A floppy image in a ZIP file, dropped on the page: every row and what it says,
// the marks and the filter of deleted files, the listings Firefox saves, the
// report's rows, the records' found, and the ZIP of all.
async function diskImage(page, origin, work, downloads) {
    const made = spawnSync("python3", [path.join(path.dirname(new URL(import.meta.url).pathname), "disk_fixture.py"),
                                       work, native, examples], { maxBuffer: 1 << 26 });
    assert.equal(made.status, 0, "disk_fixture.py: " + made.stderr);
    const { zip, rows } = JSON.parse(made.stdout.toString("utf8"));
    await page.click("#clear");
    const before = await additions(page);
    await page.evaluate((base64, name) => {
        const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
        const transfer = new DataTransfer();
        transfer.items.add(new File([bytes], name));
        const target = document.getElementById("drop");
        for (const type of ["dragover", "drop"])
            target.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, fs.readFileSync(zip).toString("base64"), path.basename(zip));
    await added(page, before);
    const drawn = await page.evaluate(() => Array.from(document.querySelectorAll("#collection [role=option]"),
        (row) => ({ path: row.dataset.input, result: row.dataset.result, title: row.title,
                    mark: row.querySelector(".deleted-mark").textContent })));
    const where = origin + ": a disk image: ";
    expect(JSON.stringify(drawn.map((row) => row.path).sort()) === JSON.stringify(rows.map((row) => row.path).sort()),
           where + "the rows " + drawn.map((row) => row.path).join(", "));
    const deleted = rows.filter((row) => row.found === "deleted" || row.found === "free space").map((row) => row.path);
    for (const row of rows) {
        const shown = drawn.find((each) => each.path === row.path);
        if (shown === undefined)
            continue;
        expect(shown.result === row.kind, where + row.path + ": the result " + shown.result);
        expect(shown.mark === (deleted.includes(row.path) ? "deleted" : ""), where + row.path + ": the mark " +
               shown.mark);
        expect(shown.title === (row.listing !== null ? row.path : row.path + "\n" + (row.detail || row.message)),
               where + row.path + ": the title " + shown.title);
    }
    const label = await page.$eval("#only-deleted", (input) => input.parentElement.hidden ? "" :
        input.parentElement.textContent.trim());
    expect(label === "Only deleted files (" + deleted.length + ")", where + "the filter's label " + label);
    await page.click("#only-deleted");
    const filtered = await page.evaluate(() => Array.from(document.querySelectorAll("#collection [role=option]"),
                                                         (row) => row.dataset.input));
    expect(JSON.stringify(filtered.sort()) === JSON.stringify(deleted.slice().sort()),
           where + "the filter shows " + filtered.join(", "));
    await page.click("#only-deleted");
    for (const row of rows) {
        if (row.listing === null || !(await openFile(page, row.path)))
            continue;
        const bytes = await saved(page, downloads, "#file a[download]:not([data-encoding])",
                                  await page.$eval("#file a[download]:not([data-encoding])", (a) => a.download));
        expect(bytes.equals(Buffer.from(row.listing, "base64")), where + row.path + ": the saved listing");
    }
    const report = (await saved(page, downloads, "#report", "macrolist-report.csv")).toString("utf8");
    const reported = new Map(csvRows(report).slice(1).map((row) => [row[0], row]));
    expect(reported.size === rows.length, where + "the report's rows: " + reported.size);
    for (const row of rows) {
        const got = reported.get(row.path);
        const wanted = [row.path, row.kind, row.message, row.detail, row.zip ?? "", got?.[5], String(row.size),
                        row.sha256];
        expect(got !== undefined && JSON.stringify(got.slice(0, 8)) === JSON.stringify(wanted),
               where + row.path + ": the report's row " + JSON.stringify(got?.slice(0, 8)) + ", not " +
               JSON.stringify(wanted));
    }
    const all = unzipped(await saved(page, downloads, "#save-all", "listings.zip"));
    const listed = rows.filter((row) => row.listing !== null);
    expect(JSON.stringify([...all.keys()].sort()) === JSON.stringify([...listed.map((row) => row.zip),
        "macrolist-report.csv", "macrolist-report.jsonl"].sort()), where + "the ZIP of all holds " + [...all.keys()]);
    for (const row of listed)
        expect(all.get(row.zip)?.equals(Buffer.from(row.listing, "base64")), where + "the ZIP's " + row.zip);
    expect(all.get("macrolist-report.csv")?.toString("utf8") === report, where + "the ZIP's report");
    const records = (all.get("macrolist-report.jsonl") ?? Buffer.alloc(0)).toString("utf8").split("\n")
        .filter((line) => line !== "").map((line) => JSON.parse(line));
    for (const row of rows) {
        const record = records.find((each) => each.path === row.path);
        expect(record !== undefined && record.found === (row.found ?? undefined) &&
               (row.record === null || row.kind !== "listing" ||
                JSON.stringify(record.macros) === JSON.stringify(row.record.macros)),
               where + row.path + ": the record's found and macros");
    }
}

async function main() {
    assert.ok(firefox, "needs Debian's firefox-esr");
    const work = fs.mkdtempSync(path.join(os.tmpdir(), "macrolist-firefox-"));
    const downloads = path.join(work, "downloads");
    fs.mkdirSync(downloads);
    const server = http.createServer((request, response) => {
        response.setHeader("Content-Type", "text/html; charset=utf-8");
        response.end(fs.readFileSync(pagePath));
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    const browser = await puppeteer.launch({
        browser: "firefox", executablePath: firefox, headless: true, protocol: "webDriverBiDi",
        userDataDir: path.join(work, "profile"),
        extraPrefsFirefox: {
            "browser.download.folderList": 2, "browser.download.dir": downloads, "browser.download.useDownloadDir": true,
            "browser.download.always_ask_before_handling_new_types": false,
            "browser.helperApps.neverAsk.saveToDisk": "application/octet-stream,text/csv,application/zip,text/plain",
        },
    });
    let scrollbar = 0;
    try {
        const page = await browser.newPage();
        const console = [];
        page.on("console", (message) => console.push(message.text()));
        page.on("pageerror", (error) => console.push(String(error)));
        await page.setViewport({ width: 1280, height: 900 });
        for (const origin of ["file://" + pagePath, "http://127.0.0.1:" + server.address().port + "/macrolist.html"])
            scrollbar = Math.max(scrollbar, await run(page, origin, work, downloads));
        await diskImage(page, "file://" + pagePath, work, downloads);
        expect(console.length === 0, "the console holds nothing: " + console.join("; "));
    } finally {
        await browser.close();
        server.close();
        fs.rmSync(work, { recursive: true, force: true });
    }
    if (failures.length > 0) {
        process.stderr.write("Firefox test: " + failures.length + " failed:\n  " + failures.join("\n  ") + "\n");
        process.exit(1);
    }
    process.stdout.write("Firefox test: loose files and a ZIP file through #files, from file:// and over http, " +
                         "each listing's bytes as Firefox saves them, the report's checksums and details, a code " +
                         "page, a search, the first screen, a damaged row, a match's term and layer and the open file at 400 " +
                         "px with a " + scrollbar + " px scroll bar, the table inside a window of 1280 by 900, and " +
                         "a floppy image in a ZIP file dropped: its rows, marks, filter, listings, report, records " +
                         "and ZIP of all\n");
}

main().catch((error) => {
    console.error(error);
    process.exit(1);
});
