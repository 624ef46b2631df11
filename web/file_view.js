// The open file (#file): one at a time, beside the table on a wide screen and in
// its place on a narrow one. It shows the path and the result, and why a file
// was refused; for a listing, the listing in the file's code page (or that it is
// empty), the links that save its exact bytes and the text as shown in UTF-8,
// the file's own code page choice, which starts at the collection's and can be
// given to every file of its folder, a control that wraps long lines, and the
// keyboard, in the layer of the line it was opened at; under the listing, the
// remnants its table holds in no macro, drawn as its lines are, which its result
// line names and links to; and a button that saves the file's JSON record, the
// same as macrolist-check's line for it. Opened from the table, Previous and Next
// move through the table's order, and follow it as it is sorted or filtered;
// opened from the matches of a search, through the matches, and "Back" goes back
// to them. The focus stays inside the view while it is drawn anew.
import { collectionFiles, grouped, plural, sizeOf, zipPathOf } from "./collection.js";
import { fillCodePageChoice, highCharactersOf } from "./code_pages.js";
import { appendShown, lineStarts, shownAsUtf8 } from "./display.js";
import { element } from "./elements.js";
import { focusableAt, placeIn } from "./focus_place.js";
import { drawKeyboard } from "./keyboard_view.js";
import { recordLine } from "./record.js";
import { remnantsSection } from "./remnants_view.js";
import { saveBytes } from "./save_links.js";
import { markTerm } from "./search.js";
import { bytesText } from "./table.js";

const RESULTS = { "listing": "Listing", "damaged": "Damaged key macro file",
                  "not-key-macro-file": "Not a key macro file", "unreadable": "Could not be read" };

let wrapping = false;  // the reader's choice, kept from file to file

// The path as a heading's text, each part in an element of its own, so that it
// breaks only after a slash.
function pathParts(path) {
    return path.split(/(?<=\/)/).map((part) => {
        const span = document.createElement("span");
        span.className = "path-part";
        span.textContent = part;
        return span;
    });
}

// The name of the listing's text as shown, in UTF-8, which nobody would take for
// the listing itself: KEYS-cp866-utf8.txt.
function shownNameOf(saveName, codePage) {
    const dot = saveName.lastIndexOf(".");
    return saveName.slice(0, dot < 0 ? saveName.length : dot) + "-cp" + codePage + "-utf8.txt";
}

// The folder of a path, with its slash: "" for a file at the top.
function folderOf(path) {
    return path.slice(0, path.lastIndexOf("/") + 1);
}

// places: where every key code stands on the keyboard; table: the table, for the
// neighbours and the place of a file; matches: the search's matches, likewise;
// defaultCodePage(): the collection's code page; closed(fromMatches): the file
// view was closed by its reader, and the focus goes back to the list it was
// opened from; codePageChanged(): a file's own code page changed; converter: the
// started converter, and tool, what the records say made them.
export function startFileView({ places, table, matches, defaultCodePage, closed, codePageChanged, converter, tool }) {
    const view = document.getElementById("file");
    const heading = document.getElementById("file-heading");
    const body = document.getElementById("file-body");
    const back = document.getElementById("file-back");
    const previous = document.getElementById("file-previous");
    const next = document.getElementById("file-next");
    const place = document.getElementById("file-place");
    let open = null;
    let match = null;  // the match it was opened at, when opened from the matches
    let urls = [];     // the saving links' URLs, let go of when the view changes

    const codePageOf = (file) => file.codePage ?? defaultCodePage();

    // A link that saves the bytes under the name, through a Blob's URL.
    function savingLink(text, bytes, name, type) {
        const link = element("a", "", text);
        link.download = name;
        link.href = URL.createObjectURL(new Blob([bytes], { type }));
        urls.push(link.href);
        return link;
    }

    // The button that saves the file's JSON record, made when it is pressed.
    function recordButton(file) {
        const button = element("button", "", "Save as JSON");
        button.type = "button";
        button.id = "file-record";
        button.addEventListener("click", async () => {
            if (button.dataset.working !== undefined)
                return;
            button.dataset.working = "";
            const pieces = await recordLine(file, tool, converter);
            delete button.dataset.working;
            saveBytes(pieces, file.path.split("/").pop() + ".json", "application/json");
        });
        return button;
    }

    // The link to the file's remnants: it brings their heading into view and
    // gives it the focus, so that reading, or Tab, goes on from there.
    function remnantsLink(file, remnantsHeading) {
        const link = element("a", "remnants-link", "remnants: " + plural(file.remnantNodes, "node", "nodes") +
                             " in no macro");
        link.href = "#" + remnantsHeading.id;
        link.id = "file-remnants-link";
        link.addEventListener("click", (event) => {
            event.preventDefault();
            remnantsHeading.tabIndex = -1;
            remnantsHeading.scrollIntoView({ block: "start" });
            remnantsHeading.focus({ preventScroll: true });
        });
        return link;
    }

    function letUrlsGo() {
        for (const url of urls)
            URL.revokeObjectURL(url);
        urls = [];
    }

    // The choice of the file's code page, and the button that gives it to every
    // file of its folder.
    function codePageChoices(file, codePage) {
        const choice = element("select", "");
        choice.id = "file-codepage";
        fillCodePageChoice(choice, codePage);
        choice.addEventListener("change", () => {
            file.codePage = choice.value;
            codePageChanged();
            show(file, { focus: choice.id, line: match?.line, term: match?.term });
        });
        const folder = folderOf(file.path);
        const inFolder = collectionFiles().filter((other) => other.listing !== null && folderOf(other.path) === folder);
        const toFolder = element("button", "", "Use code page " + codePage + " for " +
                                 (inFolder.length === 1 ? "the " : "all ") + plural(inFolder.length, "listing", "listings") +
                                 " in " + (folder === "" ? "the top folder" : folder));
        toFolder.type = "button";
        toFolder.id = "file-codepage-folder";
        toFolder.disabled = inFolder.length < 2 || inFolder.every((other) => codePageOf(other) === codePage);
        toFolder.addEventListener("click", () => {
            for (const other of inFolder)
                other.codePage = codePage;
            codePageChanged();
            show(file, { focus: choice.id, line: match?.line, term: match?.term });
        });
        return { choice, toFolder };
    }

    function drawListing(file, line, term) {
        const codePage = codePageOf(file);
        const high = highCharactersOf(codePage);
        const saveName = zipPathOf(file).split("/").pop();
        const exact = savingLink("Save " + saveName, file.listing, saveName, "application/octet-stream");
        const shown = savingLink("Save as shown (code page " + codePage + ", UTF-8)", shownAsUtf8(file.listing, high),
                                 shownNameOf(saveName, codePage), "text/plain;charset=utf-8");
        shown.dataset.encoding = "utf-8";
        const { choice, toFolder } = codePageChoices(file, codePage);
        const wrap = element("input", "");
        wrap.type = "checkbox";
        wrap.id = "file-wrap";
        wrap.checked = wrapping;
        const choiceLabel = element("label", "", "Code page ");
        choiceLabel.htmlFor = choice.id;
        const wrapLabel = element("label", "", wrap, " Wrap long lines");
        const remnantLines = [];

        const listing = element("pre", "listing");
        listing.tabIndex = 0;  // scrolled from the keyboard too
        listing.setAttribute("role", "region");
        listing.setAttribute("aria-label", "Listing of " + file.path);
        listing.classList.toggle("wrapped", wrapping);
        wrap.addEventListener("change", () => {
            wrapping = wrap.checked;
            for (const wrapped of body.querySelectorAll("pre.listing"))
                wrapped.classList.toggle("wrapped", wrapping);
        });
        const starts = lineStarts(file.lineEnds);
        for (let n = 0; n < file.lineEnds.length; ++n) {
            const lineElement = element("span", "line");
            lineElement.dataset.code = file.lineKeys[n];
            appendShown(lineElement, file.listing, starts[n], file.lineEnds[n] + 2, high);
            listing.append(lineElement);
        }
        // Line n of the file: of its listing, or past those, of its remnants.
        const lineAt = (n) => n < file.lineEnds.length ? listing.children[n] : remnantLines[n - file.lineEnds.length];
        const lines = {
            textOf: (n) => listing.children[n].textContent.replace(/\n$/, ""),
            mark(n) {
                for (const marked of body.querySelectorAll(".line.marked"))
                    marked.classList.remove("marked");
                const lineElement = lineAt(n);
                const scroller = lineElement.parentElement;
                lineElement.classList.add("marked");
                scroller.scrollTop = lineElement.offsetTop - scroller.offsetTop - scroller.clientHeight / 3;
                if (scroller !== listing)
                    scroller.scrollIntoView({ block: "nearest" });
            },
        };
        body.append(
            element("p", "file-saves", exact, " (" + bytesText(file.listing.length) + ") · ", shown, " · ",
                    recordButton(file)),
            element("p", "file-options", element("span", "", choiceLabel, choice), toFolder, wrapLabel));
        if (file.lineEnds.length === 0)
            body.append(element("p", "empty-listing", "No key has a macro in this file: its listing is empty."));
        else
            body.append(listing, drawKeyboard(file.lineKeys, places, lines,
                                              line >= 0 && line < file.lineEnds.length ? file.lineKeys[line] : undefined));
        const remnants = remnantsSection(file, high, wrapping);
        if (remnants !== null) {
            body.append(remnants.section);
            remnantLines.push(...remnants.lines);
        }
        if (line !== undefined && line >= 0 && lineAt(line) !== undefined) {
            lines.mark(line);
            markTerm(lineAt(line), term);
        }
    }

    // A refused file: the converter's message, its record, and, for a damaged
    // table, its remnants, which a search may have opened it at.
    function drawRefused(file, line, term) {
        body.append(element("p", "message", file.message), element("p", "file-saves", recordButton(file)));
        const remnants = remnantsSection(file, highCharactersOf(codePageOf(file)), wrapping);
        if (remnants === null)
            return;
        body.append(remnants.section);
        const marked = line !== undefined && line >= 0 ? remnants.lines[line] : undefined;
        if (marked !== undefined) {
            marked.classList.add("marked");
            const scroller = marked.parentElement;
            scroller.scrollTop = marked.offsetTop - scroller.offsetTop - scroller.clientHeight / 3;
            scroller.scrollIntoView({ block: "nearest" });
            markTerm(marked, term);
        }
    }

    // What Previous and Next step through: the matches the file was opened from,
    // or the table.
    const steps = () => match !== null ? { of: match, list: matches } : { of: open, list: table };

    // The open file's place in the table, or in the matches, and its neighbours
    // there. A file the filters hide has no place in the table; its neighbours
    // are the nearest files shown.
    function showPlace() {
        const { of, list } = steps();
        const where = list.placeOf(of);
        place.textContent = where.index < 0 ? (match !== null ? "no longer among the matches" :
                                                                "hidden by the filters") :
            (match !== null ? "match " : "") + grouped(where.index + 1) + " of " + grouped(where.count);
        const focused = document.activeElement;
        previous.disabled = list.neighbour(of, -1) === null;
        next.disabled = list.neighbour(of, 1) === null;
        // A button that can no longer be pressed gives the focus to the other.
        if ((focused === previous || focused === next) && focused.disabled)
            (previous.disabled ? (next.disabled ? heading : next) : previous).focus();
    }

    // Shows the file; opened at line with the term marked, when given, and from
    // a match of the search when given; the focus then goes to the element of
    // that id, if any, or stays in the same place of the view, drawn anew.
    function show(file, { line, term, focus, from } = {}) {
        const focused = document.activeElement;
        const focusedAt = placeIn(body, focused);
        if (from !== undefined)
            match = from === null ? null : Object.assign(from, { term });
        open = file;
        letUrlsGo();
        back.textContent = match !== null ? "Back to the matches" : "Back to the table";
        view.hidden = false;
        view.dataset.input = file.path;
        view.dataset.result = file.kind;
        document.body.classList.add("file-open");
        heading.replaceChildren(...pathParts(file.path));
        const badge = element("span", "badge", RESULTS[file.kind]);
        badge.dataset.kind = file.kind;
        const facts = [file.keys === null ? "" : file.keys + (file.keys === 1 ? " key" : " keys") + " with a macro",
                       bytesText(sizeOf(file))].filter((fact) => fact !== "").join(", ");
        const result = element("p", "file-result", badge, facts === "" ? "" : " " + facts);
        body.replaceChildren(result);
        if (file.detail)
            body.append(element("p", "detail", element("strong", "", file.listing === null ? "Why: " : "Note: "),
                                file.detail));
        if (file.listing === null)
            drawRefused(file, line, term);
        else
            drawListing(file, line, term);
        // The remnants stand under the listing and the keyboard, below the first
        // screen: the result line says the file holds some, and leads there.
        const remnantsHeading = body.querySelector("#remnants-heading");
        if (remnantsHeading !== null)
            result.append(" · ", remnantsLink(file, remnantsHeading));
        showPlace();
        if (match !== null)
            matches.select(match);
        else
            table.select(file);
        if (focus)
            document.getElementById(focus)?.focus();
        else if (focusedAt !== null)
            (focusableAt(body, focusedAt, focused.tagName) ?? heading).focus();
    }

    // Closes the file; backToList: its reader closed it, and the focus goes back
    // to the list. The page closing it for its own reasons leaves the focus be.
    function close(backToList = true) {
        if (open === null)
            return;
        const fromMatches = match !== null;
        open = null;
        match = null;
        letUrlsGo();
        view.hidden = true;
        delete view.dataset.input;
        body.replaceChildren();
        document.body.classList.remove("file-open");
        if (backToList)
            closed(fromMatches);
    }

    // Steps to the file, or the match, before or after.
    function step(by) {
        if (open === null)
            return;
        const { of, list } = steps();
        const neighbour = list.neighbour(of, by);
        if (neighbour !== null && match !== null)
            show(neighbour.file, { line: neighbour.line, term: match.term, from: neighbour });
        else if (neighbour !== null)
            show(neighbour);
    }
    previous.addEventListener("click", () => step(-1));
    next.addEventListener("click", () => step(1));
    document.getElementById("file-back").addEventListener("click", () => close());
    view.addEventListener("keydown", (event) => {
        if (event.key === "Escape") {
            event.preventDefault();
            close();
        }
    });

    return {
        show,
        close,
        current: () => open,
        // Draws the open file again, as the collection's code page changed and
        // it has none of its own.
        refresh() {
            if (open !== null && open.codePage === null)
                show(open);
        },
        // Draws the open file again when a newer file of its path took its place.
        collectionChanged(replaced) {
            if (open !== null && replaced.includes(open))
                show(open);
        },
        // Follows the table, sorted, filtered or grown anew, and the matches.
        tableChanged() {
            if (open !== null)
                showPlace();
        },
        // The matches were searched anew: a file opened from them now steps through
        // the table.
        matchesChanged() {
            if (open !== null && match !== null) {
                match = null;
                back.textContent = "Back to the table";
                showPlace();
            }
        },
        fromMatches: () => match !== null,
        codePageOf,
    };
}
