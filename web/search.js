// Search over the collection, in what the reader chooses: the typed text of the
// macros, the names of their keys (each line's key and its keystrokes), the
// files' paths, and the remnants of deleted macros; each listing line as shown in
// its file's code page, ignoring case. A line is a key's, however many lines a
// line feed in its macro makes it span; a remnant's line follows the listing's
// lines, and is searched whole after its node number. Each listing's texts are
// made searchable once per code page.
import { highCharactersOf } from "./code_pages.js";
import { lineStarts, lowerCaseOf, shownText } from "./display.js";
import { remnantLineText, remnantsOf } from "./remnants.js";
import { sliceClock } from "./tasks.js";

// Where a search can look; the first three are chosen at first, the remnants
// when the reader asks for them.
export const SCOPES = ["typed", "keys", "paths", "remnants"];

const searchable = new WeakMap();  // file -> { codePage, listing, typed, keys, remnants }

// A text of lines joined by line feeds, and where each line starts in it.
function joinedLines(lines) {
    const starts = new Uint32Array(lines.length);
    let at = 0;
    for (let n = 0; n < lines.length; ++n) {
        starts[n] = at;
        at += lines[n].length + 1;
    }
    return { text: lines.join("\n"), starts };
}

// The file's listing as shown in the code page, in lower case, split into what
// its macros type and the names of their keys, each line by line. Within a line
// the parts are joined by a line feed, which no term holds, so that no match
// runs from one part into the next.
function searchableOf(file, codePage, keyNames) {
    let made = searchable.get(file);
    if (made === undefined || made.codePage !== codePage || made.listing !== file.listing) {
        const high = highCharactersOf(codePage);
        const starts = lineStarts(file.lineEnds);
        const runs = file.typedRuns;
        const typedLines = [], keyLines = [];
        let run = 0;
        for (let n = 0; n < file.lineEnds.length; ++n) {
            const end = file.lineEnds[n];
            const name = keyNames[file.lineKeys[n]] ?? "(null)";
            const typed = [], keys = [lowerCaseOf(name)];
            // Between the key's name and its end, the line is " Macro ", then runs of
            // typed text between quotes and keystrokes, a blank and a name each.
            let outside = starts[n] + name.length + 7;
            for (; run < runs.length / 2 && runs[2 * run] < end + 2; ++run) {
                const [from, to] = [runs[2 * run], runs[2 * run + 1]];
                if (from - 1 > outside)
                    keys.push(lowerCaseOf(shownText(file.listing, outside, from - 1, high)));
                typed.push(lowerCaseOf(shownText(file.listing, from, to, high)));
                outside = to + 1;
            }
            if (end > outside)
                keys.push(lowerCaseOf(shownText(file.listing, outside, end, high)));
            typedLines.push(typed.join("\n"));
            keyLines.push(keys.join("\n"));
        }
        made = { codePage, listing: file.listing, typed: joinedLines(typedLines), keys: joinedLines(keyLines),
                 remnants: null };
        searchable.set(file, made);
    }
    return made;
}

// The file's remnant lines as shown in the code page, in lower case, each
// without its "node N Macro " start; made when a search first looks there.
function searchableRemnants(file, made) {
    if (made.remnants === null) {
        const high = highCharactersOf(made.codePage);
        const lines = [];
        const count = remnantsOf(file)?.lineEnds.length ?? 0;
        for (let r = 0; r < count; ++r) {
            const text = remnantLineText(file, r, high);
            lines.push(lowerCaseOf(text.slice(text.indexOf(" Macro ") + 7)));
        }
        made.remnants = joinedLines(lines);
    }
    return made.remnants;
}

// The numbers of the lines of the text that hold the term, in lower case.
function linesHolding({ text, starts }, term) {
    const found = [];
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

// The lines of the file that hold the term, in lower case, in each of the scopes
// asked for: { typed, keys, remnants }, each the numbers of such lines; a
// remnant's line numbered after the listing's lines.
export function matchingLines(file, codePage, term, keyNames, scopes = SCOPES) {
    const found = { typed: [], keys: [], remnants: [] };
    if (file.listing === null || term === "")
        return found;
    const texts = searchableOf(file, codePage, keyNames);
    for (const scope of ["typed", "keys"]) {
        if (scopes.includes(scope))
            found[scope] = linesHolding(texts[scope], term);
    }
    if (scopes.includes("remnants") && file.remnantNodes > 0) {
        const listingLines = file.lineEnds.length;
        found.remnants = linesHolding(searchableRemnants(file, texts), term).map((r) => listingLines + r);
    }
    return found;
}

// Searches the files, in the order given, for the term in the scopes given, a
// slice at a time; each slice's matches go to found(file, line, scopes) (line
// -1: the file's path holds the term), a line once, with the scopes it matched
// in. Gives the counts { lines, files, typed, keys, remnants, paths }: the lines
// that match, the files they are in, of those lines the ones that match in typed
// text, in key names and in remnants, and the paths that match; or null when
// isCurrent says a newer search took over.
export async function searchFiles(files, text, codePageOf, keyNames, scopes, found, isCurrent) {
    const term = lowerCaseOf(text);
    const clock = sliceClock();
    const counts = { lines: 0, files: 0, typed: 0, keys: 0, remnants: 0, paths: 0 };
    for (const file of files) {
        if (scopes.includes("paths") && lowerCaseOf(file.path).includes(term)) {
            found(file, -1, ["paths"]);
            ++counts.paths;
        }
        const matched = matchingLines(file, codePageOf(file), term, keyNames, scopes);
        counts.typed += matched.typed.length;
        counts.keys += matched.keys.length;
        counts.remnants += matched.remnants.length;
        const lines = [...new Set([...matched.typed, ...matched.keys])].sort((a, b) => a - b)
            .concat(matched.remnants);
        for (const line of lines) {
            found(file, line, ["typed", "keys", "remnants"].filter((scope) => matched[scope].includes(line)));
        }
        counts.lines += lines.length;
        if (lines.length > 0)
            ++counts.files;
        if (clock.due()) {
            await clock.yield();
            if (!isCurrent())
                return null;
        }
    }
    return counts;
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
