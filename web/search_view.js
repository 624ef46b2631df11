// The search field, the choice of where to search, and the results
// (#search-results): a list of every match, each with its path (its folder cut
// from its start where it does not fit) and its key and its line, the term
// marked, a line or folder too long for the row cut around the term so that it
// stays whole in view; opening a match opens its file at that line, and the
// open file then steps through the matches. While the field holds a term, the
// results stand in the table's place; an empty field brings the table back. A
// newer term stops the older search; the counts show when the search ends. The
// files are searched in the order of their paths, which is kept as files come,
// not sorted anew for each term.
import { collectionFiles, grouped, onCollectionChange, plural } from "./collection.js";
import { highCharactersOf } from "./code_pages.js";
import { shownText } from "./display.js";
import { element } from "./elements.js";
import { virtualListbox } from "./listbox.js";
import { comparisonOf, mergeSorted } from "./order.js";
import { fittedAround, measureIn, pathFitter } from "./path_fit.js";
import { remnantLineText, remnantsOf } from "./remnants.js";
import { SCOPES, appendMarked, listingLinesOf, placesOf, searchEntry, searchFiles } from "./search.js";
import { nextTask } from "./tasks.js";

// The text with the term marked, in one element of its own, where every blank
// stands as it is: a blank in a macro is typed.
function markedText(text, term, className = "match-text") {
    const marked = element("span", className);
    appendMarked(marked, text, term);
    return marked;
}

// The text of line n of the file, as shown in the code page: a line of its
// listing, or past those, of its remnants.
export function lineText(file, n, codePage) {
    const listingLines = listingLinesOf(file);
    if (n >= listingLines)
        return remnantLineText(file, n - listingLines, highCharactersOf(codePage));
    const start = n === 0 ? 0 : file.lineEnds[n - 1] + 2;
    return shownText(file.listing, start, file.lineEnds[n], highCharactersOf(codePage));
}

// Where line n of the file is, in words: "line 3", or for a remnant's line,
// "remnant at node 700".
function placeText(file, n) {
    const listingLines = listingLinesOf(file);
    return n < listingLines ? "line " + (n + 1) : "remnant at node " + remnantsOf(file).firsts[n - listingLines];
}

// The counts of a search that ended, in words: the lines, with how many of them
// match in each of the listings' scopes searched, and the paths, each said when
// it found something, or when nothing was found at all.
function countsText(counts, scopes) {
    const parts = [];
    const inListings = scopes.includes("typed") || scopes.includes("keys") || scopes.includes("remnants");
    const inPaths = scopes.includes("paths");
    if (inListings && (counts.lines > 0 || !inPaths || counts.paths === 0)) {
        let lines = plural(counts.lines, "line", "lines") + " in " + plural(counts.files, "file", "files") +
            (counts.lines === 1 ? " matches" : " match");
        const within = [];
        if (scopes.includes("typed"))
            within.push(grouped(counts.typed) + " in typed text");
        if (scopes.includes("keys"))
            within.push(grouped(counts.keys) + " in key names");
        if (scopes.includes("remnants"))
            within.push(grouped(counts.remnants) + " in remnants");
        if (counts.lines > 0)
            lines += " (" + within.join(", ") + ")";
        parts.push(lines);
    }
    if (inPaths && (counts.paths > 0 || parts.length === 0))
        parts.push(plural(counts.paths, "path", "paths") + (counts.paths === 1 ? " matches" : " match"));
    return parts.join("; ");
}

// opened(match, term): opens a match { file, line }; codePageOf(file): the code
// page the file is shown in; keyNames: the converter's names of the key codes;
// shown(searching): the results stand in the table's place or not.
export function startSearch({ opened, codePageOf, keyNames, shown }) {
    const field = document.getElementById("search");
    const count = document.getElementById("search-count");
    const listbox = document.getElementById("search-results");
    const scopeChoices = Array.from(document.querySelectorAll("#scopes input[data-scope]"));
    let term = "", searches = 0, matches = [], refreshing = false;
    // The collection in the order of its paths, as it grows, each file with its
    // path in lower case.
    const byPath = comparisonOf("path", 1);
    const entriesByPath = (a, b) => byPath(a.file, b.file);
    let inPathOrder = [];

    // A match's row as the probe lays it out, for the room and the fonts of its
    // path and its line.
    const probe = document.getElementById("match-probe");
    const probeFolder = element("span", "match-folder"), probeName = element("span", "match-name", "M");
    const probePath = element("span", "match-path", probeFolder, probeName);
    const probeKey = element("span", "match-key", "M"), probeText = element("span", "match-text", "M");
    const probeLine = element("span", "match-line", probeKey, probeText);
    probe.append(probePath, probeLine);
    const fitter = pathFitter(probeFolder, probeName, probePath);
    // The line of a match, its key and what follows, fitted with the term whole.
    let lineRoom = null, keyWidth = null, textWidth = null;
    const fitLine = (key, text, place) => {
        if (lineRoom === null || lineRoom === 0) {
            keyWidth = keyWidth ?? measureIn(probeKey);
            textWidth = textWidth ?? measureIn(probeText, false);
            lineRoom = probeLine.getBoundingClientRect().width;
        }
        if (lineRoom === 0)
            return text;
        return fittedAround(text, place[0], place[1], lineRoom - keyWidth(key) - 2, textWidth);
    };

    const list = virtualListbox({
        listbox, scroller: document.getElementById("search-scroller"), probe,
        idOf: (match) => "match-" + match.id,
        opened: (match) => opened(match, term),
        draw(element, match) {
            element.className = "match";
            element.dataset.input = match.file.path;
            const path = document.createElement("span");
            path.className = "match-path";
            path.setAttribute("aria-hidden", "true");
            const pathTerm = match.line < 0 ? term : "";
            const fitted = fitter.fit(match.file.path, "", match.line < 0 ? placesOf(match.file.path, term)[0] : null);
            path.append(markedText(fitted.folder, pathTerm, "match-folder"),
                        markedText(fitted.name, pathTerm, "match-name"));
            const where = document.createElement("span");
            where.className = "match-line";
            if (match.line < 0) {
                delete element.dataset.line;
                element.title = match.file.path;
                where.textContent = "the path holds it";
            } else {
                element.dataset.line = match.line;
                element.dataset.scopes = match.scopes.join(" ");
                // The key, then the rest of the line, cut around the term's
                // first place where it does not fit; the whole line in the title.
                const text = lineText(match.file, match.line, codePageOf(match.file)).replace(/\n/g, " ");
                element.title = match.file.path + "\n" + text;
                const keyEnd = text.indexOf(" Macro ");
                const key = keyEnd >= 0 ? text.slice(0, keyEnd) : "", blank = keyEnd >= 0 ? " " : "";
                const rest = text.slice(key.length + blank.length);
                const place = placesOf(rest, term)[0] ?? [0, 0];
                where.append(markedText(key, term, "match-key"),
                             markedText(blank + fitLine(key + blank, rest, place), term));
            }
            // What a screen reader says: the whole path, in place of the path as
            // shown, then where the term is.
            const spoken = document.createElement("span");
            spoken.className = "out-of-sight";
            spoken.textContent = match.file.path + (match.line < 0 ? ", " : ", " + placeText(match.file, match.line) + ": ");
            element.replaceChildren(spoken, path, where);
        },
    });
    new ResizeObserver(() => {
        fitter.changed();
        lineRoom = null;
        list.redraw();
    }).observe(document.getElementById("search-scroller"));

    function refreshSoon() {
        if (!refreshing) {
            refreshing = true;
            requestAnimationFrame(() => {
                refreshing = false;
                list.show(matches);
            });
        }
    }

    const scopes = () => scopeChoices.filter((choice) => choice.checked).map((choice) => choice.dataset.scope);

    async function search(text) {
        const search = ++searches;
        term = text;
        matches = [];
        list.show(matches);
        shown(text !== "");
        delete count.dataset.term;
        if (text === "") {
            count.textContent = "";
            return;
        }
        const where = scopes();
        count.textContent = "Searching…";
        // The keystroke's own task only puts the matches in the table's place:
        // the files are searched in tasks of their own.
        await nextTask();
        if (search !== searches)
            return;
        let id = 0;
        const found = await searchFiles(inPathOrder, text, codePageOf, keyNames, where, (file, line, matchedIn) => {
            matches.push({ id: id++, file, line, scopes: matchedIn });
            refreshSoon();
        }, () => search === searches);
        if (found === null)
            return;
        list.show(matches);
        count.textContent = where.length === 0 ? "Choose where to search" : countsText(found, where);
        count.dataset.term = text;
    }

    field.addEventListener("input", () => search(field.value));
    for (const choice of scopeChoices)
        choice.addEventListener("change", () => search(field.value));
    onCollectionChange(({ added, replaced, cleared }) => {
        if (cleared) {
            field.value = "";
            inPathOrder = [];
        } else if (replaced.length > 0) {
            inPathOrder = collectionFiles().map(searchEntry).sort(entriesByPath);
        } else {
            inPathOrder = mergeSorted(inPathOrder, added.map(searchEntry), entriesByPath);
        }
    });
    return {
        // Searches again, as the collection or a code page changed.
        again: () => search(field.value),
        clear() {
            field.value = "";
            search("");
        },
        searching: () => field.value !== "",
        // The match before or after this one, or null; and where it stands.
        neighbour(match, step) {
            const at = list.items().indexOf(match);
            return at < 0 ? null : list.items()[at + step] ?? null;
        },
        placeOf(match) {
            return { index: list.items().indexOf(match), count: list.items().length };
        },
        select: (match) => list.select(match),
    };
}

export { SCOPES };
