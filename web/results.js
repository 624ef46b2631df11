// The results of a collection, shown as they come: a summary at the top, then the
// listings in the order given, then the files that gave a message, in one list
// that starts folded when it is long. Every file has its element at once, with
// the link that saves its listing; a listing's text is drawn only when its
// element comes near the screen, so that thousands cost no more than the few in
// view.
"use strict";

const summary = document.getElementById("summary");
const progress = document.getElementById("progress");
const listingList = document.getElementById("results");
const messagePanel = document.getElementById("messages");
const messageList = document.getElementById("message-list");
const messageCount = document.getElementById("message-count");

// Messages fewer than this show at once; more start folded.
const FOLDED_FROM = 10;

// The listings of the collection shown, each a record: { path, bytes, lineEnds,
// lineKeys, saveName, zipPath, element, text (the pre), drawn, lines (their
// shown texts, in lower case, once searched) }.
let shownListings = [];
let messagesShown = 0, notMacroFiles = 0, unreadable = 0, expected = 0;
let namesTaken = new Map();  // folder in the saved ZIP -> names taken there, in lower case

// The bytes in base64, a piece of 32 KiB at a time into the string btoa takes.
function base64Of(bytes) {
    let binary = "";
    for (let i = 0; i < bytes.length; i += 0x8000)
        binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(binary);
}

function dataUrlOf(bytes, type) {
    return "data:" + type + ";base64," + base64Of(bytes);
}

// The folder of a path as the saved ZIP holds it: only plain names, so that no
// entry it writes leaves the folder it is unpacked in. Slashes and backslashes
// both part names; empty parts, "." and ".." and drive letters go, and a colon
// becomes an underscore.
function safeFolderOf(path) {
    const parts = path.split(/[/\\]/).slice(0, -1);
    return parts.filter((part) => part !== "" && part !== "." && part !== ".." && !/^[A-Za-z]:$/.test(part))
        .map((part) => part.replace(/:/g, "_")).join("/");
}

// A listing name not yet taken in the folder, ignoring case as most file systems
// do: KEYS.kbl, then KEYS (2).kbl, KEYS (3).kbl.
function uniqueName(folder, listingName) {
    const name = listingName.split(/[/\\]/).pop().replace(/:/g, "_");
    if (!namesTaken.has(folder))
        namesTaken.set(folder, new Set());
    const taken = namesTaken.get(folder);
    const dot = name.lastIndexOf(".");
    let candidate = name;
    for (let n = 2; taken.has(candidate.toLowerCase()); ++n)
        candidate = name.slice(0, dot) + " (" + n + ")" + name.slice(dot);
    taken.add(candidate.toLowerCase());
    return candidate;
}

function startResults(count) {
    shownListings = [];
    messagesShown = notMacroFiles = unreadable = 0;
    expected = count;
    namesTaken = new Map();
    listingList.replaceChildren();
    messageList.replaceChildren();
    messagePanel.hidden = true;
    messagePanel.open = true;
    progress.hidden = false;
    progress.max = Math.max(count, 1);
    progress.value = 0;
    showSummary();
}

function showSummary() {
    const done = shownListings.length + messagesShown;
    const counts = shownListings.length + (shownListings.length === 1 ? " listing" : " listings") + ", " +
        notMacroFiles + (notMacroFiles === 1 ? " file that is" : " files that are") + " not key macro files, " +
        unreadable + " that could not be read or converted";
    summary.textContent = (done < expected ? "Converted " + done + " of " + expected + " files: " : "") + counts;
    progress.value = done;
}

function finishResults() {
    progress.hidden = true;
    showSummary();
}

// The name of the listing's text as shown, in UTF-8, which nobody would take for
// the listing itself: KEYS-cp866-utf8.txt.
function shownNameOf(record) {
    const dot = record.saveName.lastIndexOf(".");
    return record.saveName.slice(0, dot < 0 ? record.saveName.length : dot) + "-cp" + shownCodePage + "-utf8.txt";
}

// Draws what a listing shows once it is near the screen, in the code page chosen:
// its text, each line (a key's, which a line feed in its macro may carry on over
// several lines shown) in an element of its own; the link that saves that text in
// UTF-8; and its keyboard.
function drawListing(record) {
    if (record.drawn)
        return;
    record.drawn = true;
    const starts = lineStarts(record.lineEnds);
    const lines = document.createDocumentFragment();
    for (let n = 0; n < record.lineEnds.length; ++n) {
        const line = document.createElement("span");
        line.className = "line";
        line.dataset.code = record.lineKeys[n];
        appendShown(line, record.bytes, starts[n], record.lineEnds[n] + 2);
        lines.append(line);
    }
    record.text.style.minHeight = "";
    record.text.replaceChildren(lines);
    const shownLink = document.createElement("a");
    shownLink.download = shownNameOf(record);
    shownLink.dataset.encoding = "utf-8";
    shownLink.href = dataUrlOf(shownAsUtf8(record.bytes), "text/plain;charset=utf-8");
    shownLink.textContent = "Save as shown (code page " + shownCodePage + ", UTF-8)";
    record.shownSlot.replaceChildren(" · ", shownLink);
    record.keyboardSlot.replaceChildren(drawKeyboard(record));
    applySearchTo(record);
}

// Draws again, in the code page now chosen, every listing drawn; the others are
// drawn so when they come near the screen.
function redrawListings() {
    for (const record of shownListings) {
        record.lines = null;
        if (record.drawn) {
            record.drawn = false;
            drawListing(record);
        }
    }
}

const drawing = new IntersectionObserver((entries) => {
    for (const entry of entries) {
        if (entry.isIntersecting) {
            drawing.unobserve(entry.target);
            drawListing(entry.target.record);
        }
    }
}, { rootMargin: "600px 0px" });

function showListing(path, result) {
    const folder = safeFolderOf(path);
    const saveName = uniqueName(folder, result.listingName);
    const record = {
        path, bytes: result.listing, lineEnds: result.lineEnds, lineKeys: result.lineKeys, saveName,
        zipPath: (folder === "" ? "" : folder + "/") + saveName, drawn: false, lines: null,
    };
    const item = document.createElement("li");
    item.className = "file";
    item.dataset.input = path;
    const heading = document.createElement("h2");
    heading.textContent = path;
    const link = document.createElement("a");
    link.download = saveName;
    link.href = dataUrlOf(result.listing, "application/octet-stream");
    link.textContent = "Save " + saveName;
    const save = document.createElement("p");
    record.shownSlot = document.createElement("span");
    save.append(link, " (" + result.listing.length + " bytes)", record.shownSlot);
    record.text = document.createElement("pre");
    record.text.className = "listing";
    // Room for the lines until they are drawn, so that the page keeps its length.
    record.text.style.minHeight = "min(30rem, " + (record.lineEnds.length * 1.4 + 0.5) + "em)";
    record.text.record = record;
    record.keyboardSlot = document.createElement("div");
    item.append(heading, save, record.text, record.keyboardSlot);
    record.element = item;
    listingList.append(item);
    shownListings.push(record);
    applySearchTo(record);
    drawing.observe(record.text);
    return record;
}

function showMessage(path, result) {
    const item = document.createElement("li");
    item.dataset.input = path;
    const message = document.createElement("p");
    message.className = "message";
    message.textContent = result.message;
    item.append(message);
    messageList.append(item);
    ++messagesShown;
    if (result.message.startsWith("Invalid macro file"))
        ++notMacroFiles;
    else
        ++unreadable;
    messageCount.textContent = messagesShown + (messagesShown === 1 ? " file" : " files") + " not converted";
    messagePanel.hidden = false;
    if (messagesShown === FOLDED_FROM)
        messagePanel.open = false;
}

// Shows the result of one file in its place, and gives the listing's record, or
// null for a message; the summary follows with showSummary, once a slice of them.
function showResult(path, result) {
    if (result.listing !== null)
        return showListing(path, result);
    showMessage(path, result);
    return null;
}
