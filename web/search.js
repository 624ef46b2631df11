// Search: as the user types, only the listing lines that hold the text stay shown,
// in every listing, and a listing with no such line is hidden. A line is a key's,
// however many lines a line feed in its macro makes it span; the match ignores
// case and is made on the text as shown. An empty field shows everything again.
"use strict";

const searchField = document.getElementById("search");
const searchCount = document.getElementById("search-count");

let searchText = "";

// The shown text of each of the record's lines, in lower case, made once.
function searchableLines(record) {
    if (record.lines === null) {
        const starts = lineStarts(record.lineEnds);
        record.lines = Array.from(record.lineEnds, (end, n) => shownText(record.bytes, starts[n], end).toLowerCase());
    }
    return record.lines;
}

// Hides the record's lines that do not hold the text searched for, and the record
// when none does; gives the number of its lines that do.
function applySearchTo(record) {
    const lines = searchText === "" ? null : searchableLines(record);
    const matching = lines === null ? null : lines.map((line) => line.includes(searchText));
    if (record.drawn) {
        for (const [n, line] of Array.from(record.text.children).entries())
            line.hidden = matching !== null && !matching[n];
    }
    const count = matching === null ? record.lineEnds.length : matching.filter(Boolean).length;
    record.element.hidden = count === 0;
    return count;
}

// Searches every listing shown, a slice at a time; the count shows when done.
async function search(text) {
    searchText = text.toLowerCase();
    const asked = searchText;
    let lines = 0, files = 0, sliceStart = performance.now();
    for (const record of shownListings) {
        const count = applySearchTo(record);
        lines += count;
        files += count > 0 ? 1 : 0;
        if (performance.now() - sliceStart > 30) {
            await nextTask();
            if (searchText !== asked)
                return;  // a newer search has taken over
            sliceStart = performance.now();
        }
    }
    searchCount.textContent = searchText === "" ? "" :
        lines + (lines === 1 ? " line" : " lines") + " in " + files + (files === 1 ? " file" : " files") + " match";
}

searchField.addEventListener("input", () => search(searchField.value));
