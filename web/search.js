// Search over the collection, in what the reader chooses: the typed text of the
// macros, the names of their keys (each line's key and its keystrokes), the
// files' paths, and the remnants of deleted macros; each listing line as shown in
// its file's code page, ignoring case. A line is a key's, however many lines a
// line feed in its macro makes it span; a remnant's line follows the listing's
// lines, and is searched whole after its node number. Each listing's texts are
// made searchable once per code page, and each file's path once; a search goes a
// slice at a time, the clock read after each listing and every 64 other files.
import { highCharactersOf } from "./code_pages.js";
import { lowerCaseOf } from "./display.js";
import { remnantLineText, remnantsOf } from "./remnants.js";
import { sliceClock } from "./tasks.js";

// Where a search can look; the first three are chosen at first, the remnants
// when the reader asks for them.
export const SCOPES = ["typed", "keys", "paths", "remnants"];

const searchable = new WeakMap();  // file -> { codePage, listing, typed, keys, remnants }

// A text of lines joined by line feeds, in lower case, and where each line
// starts in it.
function joinedLines(lines) {
    const starts = new Uint32Array(lines.length);
    let at = 0;
    for (let n = 0; n < lines.length; ++n) {
        starts[n] = at;
        at += lines[n].length + 1;
    }
    return { text: lowerCaseOf(lines.join("\n")), starts };
}

const UTF16 = new TextDecoder("utf-16le");
const CARET = 94, LINE_FEED = 10;

// The buffers the texts are built in, one for each text built at once, kept
// from file to file and grown as a longer listing needs.
const buffers = [new Uint16Array(1 << 14), new Uint16Array(1 << 14)];

// A text made a character code at a time, as a listing is shown (display.js),
// into buffer n, and made a string once, in lower case, with where each line
// starts in it: a listing's thousands of pieces make no string each.
function textBuilder(n, size, lines) {
    if (buffers[n].length < size)
        buffers[n] = new Uint16Array(size);
    const codes = buffers[n];
    const starts = new Uint32Array(lines);
    let length = 0;
    return {
        line(n) {
            if (n > 0)
                codes[length++] = LINE_FEED;
            starts[n] = length;
        },
        // A line feed parts two pieces of one line.
        part() {
            codes[length++] = LINE_FEED;
        },
        name(text) {
            for (let i = 0; i < text.length; ++i)
                codes[length++] = text.charCodeAt(i);
        },
        // The bytes [start, end) as shown: CR LF as a line feed, other control
        // bytes in caret notation, the bytes above 127 as the code page's (high,
        // their character codes).
        shown(bytes, start, end, high) {
            for (let i = start; i < end; ++i) {
                const byte = bytes[i];
                if (byte === 13 && bytes[i + 1] === 10 && i + 1 < end) {
                    codes[length++] = LINE_FEED;
                    ++i;
                } else if (byte < 32 || byte === 127) {
                    codes[length++] = CARET;
                    codes[length++] = byte ^ 0x40;
                } else {
                    codes[length++] = byte < 128 ? byte : high[byte - 128];
                }
            }
        },
        made: () => ({ text: lowerCaseOf(UTF16.decode(codes.subarray(0, length))), starts }),
    };
}

const highCodes = new Map();  // code page -> the character codes of its bytes 128 to 255

function highCodesOf(codePage) {
    if (!highCodes.has(codePage)) {
        const high = highCharactersOf(codePage);
        highCodes.set(codePage, Uint16Array.from(high, (character) => character.charCodeAt(0)));
    }
    return highCodes.get(codePage);
}

// The file's listing as shown in the code page, in lower case, split into what
// its macros type and the names of their keys, each line by line. Within a line
// the parts are joined by a line feed, which no term holds, so that no match
// runs from one part into the next.
function searchableOf(file, codePage, keyNames) {
    let made = searchable.get(file);
    if (made === undefined || made.codePage !== codePage || made.listing !== file.listing) {
        const high = highCodesOf(codePage);
        const bytes = file.listing, lineEnds = file.lineEnds, count = lineEnds.length;
        const runs = file.typedRuns;
        // A shown byte takes two codes at most, and every line and part a line feed.
        const typed = textBuilder(0, 2 * bytes.length + count, count);
        const keys = textBuilder(1, 2 * bytes.length + count, count);
        let run = 0;
        for (let n = 0; n < count; ++n) {
            const start = n === 0 ? 0 : lineEnds[n - 1] + 2, end = lineEnds[n];
            const name = keyNames[file.lineKeys[n]] ?? "(null)";
            typed.line(n);
            keys.line(n);
            keys.name(name);
            // Between the key's name and its end, the line is " Macro ", then runs of
            // typed text between quotes and keystrokes, a blank and a name each.
            let outside = start + name.length + 7, first = true;
            for (; run < runs.length / 2 && runs[2 * run] < end + 2; ++run) {
                const from = runs[2 * run], to = runs[2 * run + 1];
                if (from - 1 > outside) {
                    keys.part();
                    keys.shown(bytes, outside, from - 1, high);
                }
                if (!first)
                    typed.part();
                typed.shown(bytes, from, to, high);
                first = false;
                outside = to + 1;
            }
            if (end > outside) {
                keys.part();
                keys.shown(bytes, outside, end, high);
            }
        }
        made = { codePage, listing: file.listing, typed: typed.made(), keys: keys.made(), remnants: null };
        searchable.set(file, made);
    }
    return made;
}

// A file's listing's lines, none for a damaged table: its remnants' lines come
// after them.
export function listingLinesOf(file) {
    return file.lineEnds === null ? 0 : file.lineEnds.length;
}

// What a damaged table gives a search: its remnants alone, in the code page.
function remnantsAlone(file, codePage) {
    let made = searchable.get(file);
    if (made === undefined || made.codePage !== codePage) {
        made = { codePage, listing: null, typed: { text: "", starts: new Uint32Array(0) },
                 keys: { text: "", starts: new Uint32Array(0) }, remnants: null };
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
    if (term === "" || (file.listing === null && !(scopes.includes("remnants") && file.remnantNodes > 0)))
        return found;
    // A damaged table has no listing, but its remnants.
    const texts = file.listing !== null ? searchableOf(file, codePage, keyNames) : remnantsAlone(file, codePage);
    for (const scope of ["typed", "keys"]) {
        if (scopes.includes(scope))
            found[scope] = linesHolding(texts[scope], term);
    }
    if (scopes.includes("remnants") && file.remnantNodes > 0) {
        const listingLines = listingLinesOf(file);
        found.remnants = linesHolding(searchableRemnants(file, texts), term).map((r) => listingLines + r);
    }
    return found;
}

// The scopes a match is in, one array for each: no match holds an array of its own.
const IN_PATHS = ["paths"], IN_TYPED = ["typed"], IN_KEYS = ["keys"], IN_BOTH = ["typed", "keys"];
const IN_REMNANTS = ["remnants"];

// A file to search, as the search keeps it: { file, path }, its path in lower
// case, made once.
export function searchEntry(file) {
    return { file, path: lowerCaseOf(file.path) };
}

// Searches the files, each a searchEntry, in the order given, for the term in
// the scopes given, a slice at a time; each slice's matches go to found(file,
// line, scopes) (line -1: the file's path holds the term), a line once, with the
// scopes it matched in. Gives the counts { lines, files, typed, keys, remnants,
// paths }: the lines that match, the files they are in, of those lines the ones
// that match in typed text, in key names and in remnants, and the paths that
// match; or null when isCurrent says a newer search took over.
export async function searchFiles(entries, text, codePageOf, keyNames, scopes, found, isCurrent) {
    const term = lowerCaseOf(text);
    const clock = sliceClock();
    const counts = { lines: 0, files: 0, typed: 0, keys: 0, remnants: 0, paths: 0 };
    const inPaths = scopes.includes("paths");
    for (let n = 0; n < entries.length; ++n) {
        const { file, path } = entries[n];
        if (inPaths && path.includes(term)) {
            found(file, -1, IN_PATHS);
            ++counts.paths;
        }
        // A listing, or a damaged table's remnants when they are searched.
        const searched = file.listing !== null || (file.remnantNodes > 0 && scopes.includes("remnants"));
        if (searched) {
            const { typed, keys, remnants } = matchingLines(file, codePageOf(file), term, keyNames, scopes);
            counts.typed += typed.length;
            counts.keys += keys.length;
            counts.remnants += remnants.length;
            // The lines of both scopes, each in order: merged, a line once.
            let lines = remnants.length, t = 0, k = 0;
            while (t < typed.length || k < keys.length) {
                const line = Math.min(typed[t] ?? Infinity, keys[k] ?? Infinity);
                const inTyped = typed[t] === line, inKeys = keys[k] === line;
                found(file, line, inTyped && inKeys ? IN_BOTH : inTyped ? IN_TYPED : IN_KEYS);
                t += inTyped ? 1 : 0;
                k += inKeys ? 1 : 0;
                ++lines;
            }
            for (const line of remnants)
                found(file, line, IN_REMNANTS);
            counts.lines += lines;
            counts.files += lines > 0 ? 1 : 0;
        }
        if ((searched || n % 64 === 63) && clock.due()) {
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
