// The table of the collection (#collection): one row per file, its path (its
// name whole, its folder cut from its start where it does not fit, the whole
// path in its title and in what a screen reader says), its result (the listing's
// name, or why the converter refused the file, which its title says too, and for
// which a narrow row keeps its whole second line), its keys with a macro and its
// size; a file whose table holds remnants is marked so, and a file of a disk
// image found deleted or in free space; sorted by any column, path first;
// filtered by kind of result, to the files with remnants, and to the deleted
// ones. It is a
// listbox, worked from the keyboard (arrows, Home, End, Page Up, Page Down,
// Enter to open) as well as the mouse; only the rows in and near the view exist.
import { KINDS, collectionFiles, grouped, hasRemnants, isDeleted, onCollectionChange, plural, sizeOf, zipPathOf }
    from "./collection.js";
import { comparisonOf, mergeSorted } from "./order.js";
import { virtualListbox } from "./listbox.js";
import { pathFitter } from "./path_fit.js";
import { sliceClock } from "./tasks.js";

const RESULT_BADGES = { "listing": "Listing", "damaged": "Damaged", "not-key-macro-file": "Not a key macro file",
                        "unreadable": "Could not be read" };

export function bytesText(size) {
    return size === null ? "" : grouped(size) + (size === 1 ? " byte" : " bytes");
}

function keysText(keys) {
    return keys === null ? "" : keys + (keys === 1 ? " key" : " keys");
}

// The row's children, made once per row element and filled for each file. The
// row's text is its name for a screen reader: the whole path, which only a
// screen reader meets, for the path as shown, then each part after it beginning
// with a comma, so that the name reads as a sentence.
export function rowParts(element) {
    if (element.firstChild === null) {
        element.classList.add("row");
        const part = (name) => '<span class="' + name + '"><span class="out-of-sight"></span><span></span></span>';
        element.innerHTML = '<span class="out-of-sight"></span>' +
            '<span class="row-path" aria-hidden="true"><span class="folder"></span><span class="name"></span></span>' +
            '<span class="row-result"><span class="out-of-sight">, </span><span class="badge"></span> ' +
            '<span class="remnant-mark"></span><span class="deleted-mark"></span><span class="row-message"></span></span>' +
            part("row-keys") +
            part("row-size");
    }
    const [spoken, path, result, keys, size] = element.children;
    return { spoken, path, folder: path.firstChild, name: path.lastChild, badge: result.children[1],
             remnants: result.children[2], deleted: result.children[3], message: result.lastChild, keys, size };
}

// What a row says of its file's result: the listing's name, or why the file was
// refused, in the words every view gives, or the converter's message.
export function resultText(file) {
    if (file.listing !== null)
        return zipPathOf(file).split("/").pop();
    return file.detail || file.message;
}

// Fills a part that may be empty, with its comma when it is not.
function fillPart(part, text) {
    part.firstChild.textContent = text === "" ? "" : ", ";
    part.lastChild.textContent = text;
}

// Learns the size of every file, a slice at a time, before the table sorts by it.
async function everySize() {
    const clock = sliceClock();
    for (const file of collectionFiles()) {
        sizeOf(file);
        if (clock.due())
            await clock.yield();
    }
}

// opened(file, byKeyboard): opens the file the user chose; shownChanged(): the
// files shown, or their order, changed.
export function startTable(opened, shownChanged) {
    const listbox = document.getElementById("collection");
    const sortButtons = Array.from(document.querySelectorAll("#sort button[data-column]"));
    const filters = Array.from(document.querySelectorAll("#filters input[data-kind]"));
    const onlyRemnants = document.getElementById("only-remnants");
    const onlyDeleted = document.getElementById("only-deleted");
    const shownCount = document.getElementById("shown-count");
    let column = "path", direction = 1, compare = comparisonOf(column, direction);
    let sorted = [];
    const scroller = document.getElementById("table-scroller");
    const probe = document.getElementById("row-probe");
    const probeParts = rowParts(probe);
    probeParts.name.textContent = "M";
    // A refused file's row lays out its path beside its badge where the row is
    // narrow: the probe is dressed as a row of each kind to measure its room.
    const fitter = pathFitter(probeParts.folder, probeParts.name, probeParts.path, (kind) => {
        probe.dataset.result = kind;
        probeParts.badge.textContent = RESULT_BADGES[kind];
    });

    const list = virtualListbox({
        listbox, scroller, probe,
        idOf: (file) => "row-" + file.id,
        opened,
        draw(element, file) {
            const parts = rowParts(element);
            const shown = fitter.fit(file.path, file.kind);
            parts.spoken.textContent = file.path;
            parts.folder.textContent = shown.folder;
            parts.name.textContent = shown.name;
            element.title = file.listing === null ? file.path + "\n" + resultText(file) : file.path;
            fillPart(parts.keys, keysText(file.keys));
            fillPart(parts.size, bytesText(sizeOf(file)));
            parts.badge.textContent = RESULT_BADGES[file.kind];
            parts.badge.dataset.kind = file.kind;
            parts.message.textContent = resultText(file);
            parts.remnants.textContent = hasRemnants(file) ? "remnants" : "";
            parts.remnants.title = hasRemnants(file) ? "Its table holds " +
                plural(file.remnantNodes, "node", "nodes") + " in no macro" : "";
            parts.deleted.textContent = isDeleted(file) ? "deleted" : "";
            parts.deleted.title = !isDeleted(file) ? "" : file.found === "deleted" ?
                "A deleted entry of the disk image" : "A table in the disk image's free space, no entry naming it";
            element.dataset.input = file.path;
            element.dataset.result = file.kind;
        },
    });
    // The room a path has changes with the page's width: the rows are drawn again.
    new ResizeObserver(() => {
        fitter.changed();
        list.redraw();
    }).observe(scroller);

    let chosen = new Set(KINDS), remnantsOnly = false, deletedOnly = false;
    const isShown = (file) => chosen.has(file.kind) && (!remnantsOnly || hasRemnants(file)) &&
        (!deletedOnly || isDeleted(file));

    // Shows the files of the kinds chosen, in the order chosen.
    function showFiles() {
        chosen = new Set(filters.filter((filter) => filter.checked).map((filter) => filter.dataset.kind));
        remnantsOnly = onlyRemnants.checked;
        deletedOnly = onlyDeleted.checked;
        const shown = chosen.size === KINDS.length && !remnantsOnly && !deletedOnly ? sorted : sorted.filter(isShown);
        listbox.dataset.count = sorted.length;
        listbox.dataset.shown = shown.length;
        // The button that shows the filters on a narrow screen says what they show.
        shownCount.textContent = shown.length === sorted.length ? "all" :
            grouped(shown.length) + " of " + grouped(sorted.length);
        list.show(shown);
        shownChanged();
    }

    // As the reader sorts or filters, the active row stays in view.
    function showFilesAgain() {
        showFiles();
        list.revealActive();
    }

    onCollectionChange(({ added, replaced, cleared }) => {
        // Sorted by size, the files that come in must know theirs.
        if (column === "size")
            added.concat(replaced).forEach(sizeOf);
        if (cleared)
            sorted = [];
        else if (replaced.length > 0)
            sorted = collectionFiles().slice().sort(compare);
        else
            sorted = mergeSorted(sorted, added, compare);
        showFiles();
    });

    for (const filter of [...filters, onlyRemnants, onlyDeleted])
        filter.addEventListener("change", showFilesAgain);

    function showSort() {
        for (const button of sortButtons) {
            const on = button.dataset.column === column;
            button.setAttribute("aria-pressed", on ? "true" : "false");
            button.querySelector(".sort-mark").textContent = on ? (direction > 0 ? "▲" : "▼") : "";
        }
        listbox.setAttribute("aria-label", "Files, sorted by " + column +
            (direction > 0 ? ", ascending" : ", descending"));
    }
    for (const button of sortButtons) {
        button.addEventListener("click", async () => {
            if (button.dataset.column === "size")
                await everySize();
            direction = button.dataset.column === column ? -direction : 1;
            column = button.dataset.column;
            compare = comparisonOf(column, direction);
            sorted = sorted.slice().sort(compare);
            showSort();
            showFilesAgain();
        });
    }
    showSort();

    return {
        // The file before or after this one in the table's order, or null; for a
        // file the filters hide, the nearest one shown on that side.
        neighbour(file, step) {
            const shown = list.items();
            const index = shown.indexOf(file);
            if (index >= 0)
                return shown[index + step] ?? null;
            const at = sorted.indexOf(file);
            if (at < 0)
                return null;
            for (let n = at + step; n >= 0 && n < sorted.length; n += step) {
                if (isShown(sorted[n]))
                    return sorted[n];
            }
            return null;
        },
        // Where the file stands in the table: { index, count }.
        placeOf(file) {
            return { index: list.items().indexOf(file), count: list.items().length };
        },
        // Makes the file's row the active one, in view.
        select: (file) => list.select(file),
        revealActive: () => list.revealActive(),
    };
}
