// The page: converts each file given with the converter's own code, running in
// this page, and shows each result in the order given: the listing, readable,
// with a link that saves its exact bytes, or the message line the command writes.
"use strict";

// How the DOS code page 437 draws the bytes 128 to 255.
const CP437_HIGH =
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»" +
    "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀" +
    "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";

const results = document.getElementById("results");
const saveAll = document.getElementById("save-all");
const input = document.getElementById("files");
const drop = document.getElementById("drop");

// Set once the converter has started: convert(name, bytes), from conversion.js.
let convert = null;

function bytesOfHex(hex) {
    const bytes = new Uint8Array(hex.length / 2);
    for (let i = 0; i < bytes.length; ++i)
        bytes[i] = parseInt(hex.substr(2 * i, 2), 16);
    return bytes;
}

// A listing name not yet taken, ignoring case as most file systems do: KEYS.kbl,
// then KEYS (2).kbl, KEYS (3).kbl.
function uniqueName(name, taken) {
    const dot = name.lastIndexOf(".");
    let candidate = name;
    for (let n = 2; taken.has(candidate.toLowerCase()); ++n)
        candidate = name.slice(0, dot) + " (" + n + ")" + name.slice(dot);
    taken.add(candidate.toLowerCase());
    return candidate;
}

function dataUrlOf(bytes, type) {
    let binary = "";
    for (let i = 0; i < bytes.length; i += 0x8000)
        binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return "data:" + type + ";base64," + btoa(binary);
}

// The listing as text to read: CR LF as a line break, bytes above 127 as code page
// 437 draws them, other control bytes in caret notation (^A for byte 1, ^[ for
// 27, ^? for 127), marked, which every font can draw.
function readableListing(bytes) {
    const text = document.createDocumentFragment();
    let run = "";
    const mark = (symbol, byte) => {
        text.append(run);
        run = "";
        const span = document.createElement("span");
        span.className = "control";
        span.title = "byte " + byte;
        span.textContent = symbol;
        text.append(span);
    };
    for (let i = 0; i < bytes.length; ++i) {
        const byte = bytes[i];
        if (byte === 13 && bytes[i + 1] === 10) {
            run += "\n";
            ++i;
        } else if (byte < 32 || byte === 127) {
            mark("^" + String.fromCharCode(byte ^ 0x40), byte);
        } else {
            run += byte < 128 ? String.fromCharCode(byte) : CP437_HIGH[byte - 128];
        }
    }
    text.append(run);
    return text;
}

function showResult(name, result, taken) {
    const item = document.createElement("li");
    item.dataset.input = name;
    const heading = document.createElement("h2");
    heading.textContent = name;
    item.append(heading);
    if (result.listing === null) {
        const message = document.createElement("p");
        message.className = "message";
        message.textContent = result.message;
        item.append(message);
        results.append(item);
        return null;
    }
    const saveName = uniqueName(result.listingName, taken);
    const link = document.createElement("a");
    link.download = saveName;
    link.href = dataUrlOf(result.listing, "application/octet-stream");
    link.textContent = "Save " + saveName;
    const size = document.createElement("span");
    size.textContent = " (" + result.listing.length + " bytes)";
    const save = document.createElement("p");
    save.append(link, size);
    const listing = document.createElement("pre");
    listing.className = "listing";
    listing.append(readableListing(result.listing));
    item.append(save, listing);
    results.append(item);
    return { name: saveName, bytes: result.listing };
}

// Reads and converts the files in the order given; a file that cannot be read
// gets the message the command writes for it.
async function convertFiles(files) {
    results.replaceChildren();
    saveAll.replaceChildren();
    const taken = new Set();
    const saved = [];
    for (const file of files) {
        let result;
        try {
            result = convert(file.name, new Uint8Array(await file.arrayBuffer()));
        } catch (unreadable) {
            result = { listing: null, message: 'Unable to open "' + file.name + '"' };
        }
        const listing = showResult(file.name, result, taken);
        if (listing !== null)
            saved.push(listing);
    }
    if (saved.length > 1) {
        const entries = {};
        for (const listing of saved)
            entries[listing.name] = listing.bytes;
        const link = document.createElement("a");
        link.download = "listings.zip";
        link.href = dataUrlOf(fflate.zipSync(entries), "application/zip");
        link.textContent = "Save all " + saved.length + " listings as one ZIP file";
        saveAll.append(link);
    }
}

async function start() {
    convert = await startConverter(createMacrolist);

    input.addEventListener("change", () => convertFiles(Array.from(input.files)));
    drop.addEventListener("keydown", (event) => {
        if (event.key === "Enter" || event.key === " ") {
            event.preventDefault();
            input.click();
        }
    });
    drop.addEventListener("dragover", (event) => {
        event.preventDefault();
        drop.classList.add("over");
    });
    drop.addEventListener("dragleave", () => drop.classList.remove("over"));
    drop.addEventListener("drop", (event) => {
        event.preventDefault();
        drop.classList.remove("over");
        convertFiles(Array.from(event.dataTransfer.files));
    });
    document.getElementById("example").addEventListener("click", () =>
        convertFiles([new File([bytesOfHex(EXAMPLE_HEX)], "KEYS.BIN")]));
    document.body.dataset.ready = "true";
}

start();
