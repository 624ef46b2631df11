// The page: converts each file given (loose, in folders or in ZIP files) with the
// converter's own code, running in this page, and shows each result as it comes.
"use strict";

const fileInput = document.getElementById("files");
const folderInput = document.getElementById("folder");
const folderButton = document.getElementById("folder-button");
const drop = document.getElementById("drop");

// How many files are being read ahead of the conversions: enough to keep the
// browser's reads going, few enough that memory does not grow with the collection.
const READ_AHEAD = 512;

// Set once the converter has started: { convert, startBatch, keyNames }.
let converter = null;
let collections = 0;  // the collections started: only the newest one goes on

function bytesOfHex(hex) {
    const bytes = new Uint8Array(hex.length / 2);
    for (let i = 0; i < bytes.length; ++i)
        bytes[i] = parseInt(hex.substr(2 * i, 2), 16);
    return bytes;
}

// Converts the files that gathering resolves to, in the order given, reading ahead
// of the conversions, a slice of work at a time.
async function convertCollection(gathering) {
    const collection = ++collections;
    const current = () => collection === collections;
    document.body.dataset.busy = "";
    const files = await gathering.catch(() => []);
    if (!current())
        return;
    converter.startBatch();
    startResults(files.length);
    startSaveAll();
    const reads = new Array(files.length);
    let read = 0, sliceStart = performance.now();
    for (let n = 0; n < files.length; ++n) {
        for (; read < files.length && read < n + READ_AHEAD; ++read)
            reads[read] = files[read].read();
        const bytes = await reads[n];
        reads[n] = undefined;
        if (!current())
            return;
        const result = converter.convert(files[n].path, bytes);
        const record = showResult(files[n].path, result);
        if (record !== null)
            addToSaveAll(record);
        if (performance.now() - sliceStart > SLICE_MILLISECONDS) {
            showSummary();
            await nextTask();
            if (!current())
                return;
            sliceStart = performance.now();
        }
    }
    finishResults();
    await finishSaveAll();
    if (!current())
        return;
    await search(searchField.value);
    document.body.dataset.collections = collection;
    delete document.body.dataset.busy;
}

// A label that works as a button from the keyboard too.
function pressWithKeys(element, input) {
    element.addEventListener("keydown", (event) => {
        if (event.key === "Enter" || event.key === " ") {
            event.preventDefault();
            input.click();
        }
    });
}

async function start() {
    converter = await startConverter(createMacrolist, { wasmBinary: bytesOfHex(MODULE_WASM_HEX) });
    setKeyNames(converter.keyNames);

    fileInput.addEventListener("change", () => convertCollection(filesOfChosen(Array.from(fileInput.files))));
    folderInput.addEventListener("change", () => convertCollection(filesOfChosen(Array.from(folderInput.files))));
    pressWithKeys(drop, fileInput);
    pressWithKeys(folderButton, folderInput);
    drop.addEventListener("dragover", (event) => {
        event.preventDefault();
        drop.classList.add("over");
    });
    drop.addEventListener("dragleave", () => drop.classList.remove("over"));
    drop.addEventListener("drop", (event) => {
        event.preventDefault();
        drop.classList.remove("over");
        convertCollection(filesOfDrop(droppedItems(event.dataTransfer)));
    });
    const codePage = document.getElementById("codepage");
    codePage.addEventListener("change", () => {
        chooseCodePage(codePage.value);
        redrawListings();
        search(searchField.value);
    });
    document.getElementById("example").addEventListener("click", () => {
        const example = bytesOfHex(EXAMPLE_HEX);
        convertCollection(Promise.resolve([{ path: "KEYS.BIN", read: () => Promise.resolve(example) }]));
    });
    document.body.dataset.ready = "true";
}

start();
