// The link that saves every listing of a collection in one ZIP file, each at its
// input's path under its listing's name (DISKS/DISK1/KEYS.kbl), so that a tree
// comes back as a tree; an entry of a ZIP file given lies in a folder named after
// that ZIP file (old.zip/DISK1/KEYS.kbl). The ZIP is written as the listings come,
// each stored as it is: compressing thousands of small files would cost the page
// more than the few kilobytes each would save.
"use strict";

const saveAll = document.getElementById("save-all");

let zipChunks = [], zipWriter = null, zipListings = 0;

function startSaveAll() {
    saveAll.replaceChildren();
    zipChunks = [];
    zipListings = 0;
    zipWriter = new fflate.Zip((error, chunk) => {
        if (!error)
            zipChunks.push(chunk);
    });
}

function addToSaveAll(record) {
    const entry = new fflate.ZipPassThrough(record.zipPath);
    zipWriter.add(entry);
    entry.push(record.bytes, true);
    ++zipListings;
}

// Ends the ZIP and shows its link, with more than one listing; the bytes are
// encoded a slice at a time.
async function finishSaveAll() {
    zipWriter.end();
    if (zipListings < 2)
        return;
    const size = zipChunks.reduce((total, chunk) => total + chunk.length, 0);
    const bytes = new Uint8Array(size);
    let at = 0;
    for (const chunk of zipChunks) {
        bytes.set(chunk, at);
        at += chunk.length;
    }
    zipChunks = [];
    // Slices of a multiple of 3 bytes encode to base64 that joins up.
    let encoded = "";
    for (let start = 0; start < size; start += 3 * 0x40000) {
        encoded += base64Of(bytes.subarray(start, start + 3 * 0x40000));
        await nextTask();
    }
    const link = document.createElement("a");
    link.download = "listings.zip";
    link.href = "data:application/zip;base64," + encoded;
    link.textContent = "Save all " + zipListings + " listings as one ZIP file";
    saveAll.append(link);
}
