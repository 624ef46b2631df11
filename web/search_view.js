// The search field and its results (#search-results): a list of every match,
// each with its path, its key and its line, the term marked; opening a match
// opens its file at that line. While the field holds a term, the results stand
// in the table's place; an empty field brings the table back. A newer term stops
// the older search; the count of lines and files shows when the search ends.
import { collectionFiles, grouped, onCollectionChange } from "./collection.js";
import { highCharactersOf } from "./code_pages.js";
import { shownText } from "./display.js";
import { virtualListbox } from "./listbox.js";
import { appendMarked, searchFiles } from "./search.js";

// How much of a long line is shown before the term's first place.
const BEFORE_TERM = 30;

function plural(count, one, many) {
    return grouped(count) + " " + (count === 1 ? one : many);
}

// The text with the term marked, in one element of its own, where every blank
// stands as it is: a blank in a macro is typed.
function markedText(text, term) {
    const element = document.createElement("span");
    element.className = "match-text";
    appendMarked(element, text, term);
    return element;
}

// The text of line n of the file, as shown in the code page.
export function lineText(file, n, codePage) {
    const start = n === 0 ? 0 : file.lineEnds[n - 1] + 2;
    return shownText(file.listing, start, file.lineEnds[n], highCharactersOf(codePage));
}

// opened(file, line, term): opens a match; codePageOf(file): the code page the
// file is shown in; shown(searching): the results stand in the table's place or
// not.
export function startSearch({ opened, codePageOf, shown }) {
    const field = document.getElementById("search");
    const count = document.getElementById("search-count");
    const listbox = document.getElementById("search-results");
    let term = "", searches = 0, matches = [], refreshing = false;

    const list = virtualListbox({
        listbox, scroller: document.getElementById("search-scroller"), probe: document.getElementById("match-probe"),
        idOf: (match) => "match-" + match.id,
        opened: (match) => opened(match.file, match.line, term),
        draw(element, match) {
            element.className = "match";
            element.dataset.input = match.file.path;
            const path = document.createElement("span");
            path.className = "match-path";
            path.append(markedText(match.file.path, match.line < 0 ? term : ""));
            const where = document.createElement("span");
            where.className = "match-line";
            if (match.line < 0) {
                delete element.dataset.line;
                where.textContent = "the path holds it";
            } else {
                element.dataset.line = match.line;
                const text = lineText(match.file, match.line, codePageOf(match.file)).replace(/\n/g, " ");
                const keyEnd = text.indexOf(" Macro ");
                const key = document.createElement("span");
                key.className = "match-key";
                key.textContent = keyEnd > 0 ? text.slice(0, keyEnd) : "";
                const first = text.toLowerCase().indexOf(term.toLowerCase());
                const from = first > BEFORE_TERM + keyEnd + 7 ? first - BEFORE_TERM : Math.max(keyEnd, 0);
                where.append(key, markedText((from > keyEnd + 7 ? " …" : "") + text.slice(from), term));
            }
            element.replaceChildren(path, where);
            element.setAttribute("aria-label", match.file.path + (match.line < 0 ? ", its path" :
                ", line " + (match.line + 1) + ": " + where.textContent));
        },
    });

    function refreshSoon() {
        if (!refreshing) {
            refreshing = true;
            requestAnimationFrame(() => {
                refreshing = false;
                list.show(matches);
            });
        }
    }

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
        count.textContent = "Searching…";
        const files = collectionFiles().slice().sort((a, b) => a.pathKey < b.pathKey ? -1 : 1);
        let id = 0;
        const found = await searchFiles(files, text, codePageOf, (file, line) => {
            matches.push({ id: id++, file, line });
            refreshSoon();
        }, () => search === searches);
        if (found === null)
            return;
        list.show(matches);
        const parts = [];
        if (found.lines > 0 || found.paths === 0)
            parts.push(plural(found.lines, "line", "lines") + " in " + plural(found.files, "file", "files") + " match");
        if (found.paths > 0)
            parts.push(plural(found.paths, "path", "paths") + " match");
        count.textContent = parts.join("; ");
        count.dataset.term = text;
    }

    field.addEventListener("input", () => search(field.value));
    onCollectionChange(({ cleared }) => {
        if (cleared)
            field.value = "";
    });
    return {
        // Searches again, as the collection or a code page changed.
        again: () => search(field.value),
        clear() {
            field.value = "";
            search("");
        },
        searching: () => field.value !== "",
    };
}
