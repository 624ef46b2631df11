// Search over the collection: the files whose path holds the term, and every
// listing line that holds it, as shown in its file's code page, ignoring case. A
// line is a key's, however many lines a line feed in its macro makes it span.
// Each listing's text is made searchable once per code page.
import { highCharactersOf } from "./code_pages.js";
import { lineStarts, lowerCaseOf, shownText } from "./display.js";
import { sliceClock } from "./tasks.js";

const searchable = new WeakMap();  // file -> { codePage, text, starts }

// The file's listing as shown in the code page, in lower case, its lines joined
// by line feeds, and where each line starts in that text.
function searchableOf(file, codePage) {
    let made = searchable.get(file);
    if (made === undefined || made.codePage !== codePage || made.listing !== file.listing) {
        const high = highCharactersOf(codePage);
        const byteStarts = lineStarts(file.lineEnds);
        const starts = new Uint32Array(file.lineEnds.length);
        const lines = [];
        let at = 0;
        for (let n = 0; n < file.lineEnds.length; ++n) {
            const line = lowerCaseOf(shownText(file.listing, byteStarts[n], file.lineEnds[n], high));
            starts[n] = at;
            at += line.length + 1;
            lines.push(line);
        }
        made = { codePage, listing: file.listing, text: lines.join("\n"), starts };
        searchable.set(file, made);
    }
    return made;
}

// The numbers of the lines of the file that hold the term, in lower case.
export function matchingLines(file, codePage, term) {
    const found = [];
    if (file.listing === null || term === "")
        return found;
    const { text, starts } = searchableOf(file, codePage);
    let line = 0;
    for (let at = text.indexOf(term); at >= 0;) {
        while (line + 1 < starts.length && starts[line + 1] <= at)
            ++line;
        found.push(line);
        if (line + 1 >= starts.length)
            break;
        at = text.indexOf(term, starts[line + 1]);
    }
    return found;
}

// Searches the files, in the order given, for the term, a slice at a time; each
// slice's matches go to found(file, line) (line -1: the file's path holds the
// term). Gives the lines that hold it, the files they are in and the paths that
// hold it, { lines, files, paths }, or null when isCurrent says a
// newer search took over.
export async function searchFiles(files, text, codePageOf, found, isCurrent) {
    const term = lowerCaseOf(text);
    const clock = sliceClock();
    let lines = 0, matchedFiles = 0, paths = 0;
    for (const file of files) {
        const inPath = lowerCaseOf(file.path).includes(term);
        if (inPath) {
            found(file, -1);
            ++paths;
        }
        const matched = matchingLines(file, codePageOf(file), term);
        for (const line of matched)
            found(file, line);
        lines += matched.length;
        if (matched.length > 0)
            ++matchedFiles;
        if (clock.due()) {
            await clock.yield();
            if (!isCurrent())
                return null;
        }
    }
    return { lines, files: matchedFiles, paths };
}

// The places of the term in the text, ignoring case: [start, end) pairs.
export function placesOf(text, term) {
    const lower = lowerCaseOf(text), wanted = lowerCaseOf(term);
    const places = [];
    if (wanted === "")
        return places;
    for (let at = lower.indexOf(wanted); at >= 0; at = lower.indexOf(wanted, at + wanted.length))
        places.push([at, at + wanted.length]);
    return places;
}

// Marks each place of the term in the element's text, whatever elements it
// holds: the part of each of its text nodes that a place covers goes in a mark
// element. Gives the first mark, or null.
export function markTerm(element, term) {
    const places = placesOf(element.textContent, term);
    const texts = [];
    const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
    for (let at = 0, node = walker.nextNode(); node !== null; node = walker.nextNode()) {
        texts.push({ node, at });
        at += node.data.length;
    }
    let first = null;
    // From the last place back, so that the places before stay where they are.
    for (const [start, end] of places.reverse()) {
        for (const { node, at } of texts.slice().reverse()) {
            const from = Math.max(start, at), to = Math.min(end, at + node.data.length);
            if (from >= to)
                continue;
            const covered = from > at ? node.splitText(from - at) : node;
            if (to - from < covered.data.length)
                covered.splitText(to - from);
            const mark = document.createElement("mark");
            covered.replaceWith(mark);
            mark.append(covered);
            first = mark;
        }
    }
    return first;
}

// Appends the text to the element with each place of the term in a mark element.
export function appendMarked(element, text, term) {
    let from = 0;
    for (const [start, end] of placesOf(text, term)) {
        element.append(text.slice(from, start));
        const mark = document.createElement("mark");
        mark.textContent = text.slice(start, end);
        element.append(mark);
        from = end;
    }
    element.append(text.slice(from));
}
