// The page: the collection's intake (the file inputs, the folder, drops, the
// example, Clear), wired to the converter, the table, the open file, the search,
// the summary, the buttons that save and the layout. Once it holds files, the
// intake folds, so that the table starts within the first screen.
import { clearCollection, collectionFiles, onCollectionChange } from "./collection.js";
import { DEFAULT_CODE_PAGE, fillCodePageChoice } from "./code_pages.js";
import { droppedItems, exampleFile, filesOfChosen, filesOfDrop, filesOfPicked } from "./collect.js";
import { startConverter } from "./conversion.js";
import { startDiskImages } from "./disk_image.js";
import { startFileView } from "./file_view.js";
import { keyboardMap } from "./keyboard.js";
import { startLayout } from "./layout.js";
import { startLoading } from "./load.js";
import { startRemnants } from "./remnants.js";
import { startSaveLinks } from "./save_links.js";
import { startSearch } from "./search_view.js";
import { startSummary } from "./summary.js";
import { startTable } from "./table.js";

// The narrowest screen that shows the open file beside the table, as the style
// sheet has it.
const WIDE = window.matchMedia("(min-width: 64rem)");

// Gives the focus back to a list, its active row in view: on a narrow screen the
// list was hidden while a file stood in its place, and comes back scrolled to its
// top.
function focusList(listbox) {
    listbox.focus();
    const id = listbox.getAttribute("aria-activedescendant");
    if (id)
        document.getElementById(id)?.scrollIntoView({ block: "nearest" });
}

// The page's module, its WebAssembly and the example: createMacrolist, the
// WebAssembly's bytes and the example's bytes, as the build put them in.
export async function startPage(createMacrolist, wasmBinary, example, tool) {
    const converter = await startConverter(createMacrolist, { wasmBinary });
    startLayout();
    const summary = startSummary();
    const loading = startLoading({ converter, summary });
    const saves = startSaveLinks({ settled: loading.settled, tool, converter });
    startRemnants(converter);
    startDiskImages(converter);
    const codePage = document.getElementById("codepage");
    fillCodePageChoice(codePage, DEFAULT_CODE_PAGE);

    let fileView = null, search = null;
    const opened = (file, byKeyboard, at = { from: null }) => {
        const toFile = byKeyboard || !WIDE.matches;
        fileView.show(file, { ...at, focus: toFile ? "file-heading" : undefined });
    };
    const table = startTable(opened, () => fileView.tableChanged());
    // The search's matches, as the open file steps through them.
    const matches = {
        neighbour: (match, step) => search.neighbour(match, step),
        placeOf: (match) => search.placeOf(match),
        select: (match) => search.select(match),
    };
    fileView = startFileView({
        places: keyboardMap(converter.keyNames),
        converter,
        tool,
        table,
        matches,
        defaultCodePage: () => codePage.value,
        closed: (fromMatches) => focusList(document.getElementById(
            fromMatches && search.searching() ? "search-results" : "collection")),
        codePageChanged: () => {
            if (search.searching())
                search.again();
        },
    });
    search = startSearch({
        opened: (match, term) => opened(match.file, true, { line: match.line, term, from: match }),
        codePageOf: (file) => fileView.codePageOf(file),
        keyNames: converter.keyNames,
        shown(searching) {
            document.getElementById("table-view").hidden = searching;
            document.getElementById("search-view").hidden = !searching;
            fileView.matchesChanged();
            if (!searching)
                table.revealActive();
        },
    });
    codePage.addEventListener("change", () => {
        fileView.refresh();
        if (search.searching())
            search.again();
    });
    onCollectionChange(({ replaced }) => {
        fileView.collectionChanged(replaced);
        saves.changed();
        document.body.classList.toggle("has-files", collectionFiles().length > 0);
    });
    // On a narrow screen the open file stands in the list's place: typing a
    // term closes it, so that the matches show as they come. Emptying the field
    // leaves it open, the table behind it.
    document.getElementById("search").addEventListener("input", (event) => {
        if (!WIDE.matches && event.target.value !== "")
            fileView.close(false);
    });

    const fileInput = document.getElementById("files");
    const folderInput = document.getElementById("folder");
    document.getElementById("choose-files").addEventListener("click", () => fileInput.click());
    // A folder is chosen through the directory picker where the browser has one:
    // the page then lists its files itself, a slice at a time, with their count
    // shown. Elsewhere the folder input hands them all over in one long task of
    // the browser's, which the page can only announce.
    document.getElementById("choose-folder").addEventListener("click", async () => {
        if (typeof window.showDirectoryPicker !== "function") {
            summary.listing(null);
            folderInput.click();
            return;
        }
        let folder;
        try {
            folder = await window.showDirectoryPicker({ id: "macrolist", mode: "read" });
        } catch (notChosen) {
            return;
        }
        summary.listing(0);
        addAndSearch(filesOfPicked(folder, (found) => summary.listing(found)));
    });
    // The folder input's dialog closed with nothing chosen.
    folderInput.addEventListener("cancel", () => summary.empty());
    const addAndSearch = (gathering) => loading.add(gathering).then(() => {
        if (search.searching())
            search.again();
    });
    // The files chosen are taken out of the input at once: the same folder can
    // then be chosen again (a choice the input holds already makes no change
    // event), and the browser, which saves what a page's inputs hold in its
    // history, does not copy thousands of names there in one long task.
    const taken = (input) => {
        const files = Array.from(input.files);
        input.value = "";
        return files;
    };
    fileInput.addEventListener("change", () => addAndSearch(filesOfChosen(taken(fileInput))));
    folderInput.addEventListener("change", () => addAndSearch(filesOfChosen(taken(folderInput))));
    // Files dropped anywhere on the page are added to the collection: the
    // browser would otherwise open a file dropped in the page's place, and the
    // collection would be gone. Other drops (text into the search field) are
    // the browser's.
    const drop = document.getElementById("drop");
    const bringsFiles = (event) => Array.from(event.dataTransfer?.types ?? []).includes("Files");
    document.addEventListener("dragover", (event) => {
        if (!bringsFiles(event))
            return;
        event.preventDefault();
        drop.classList.add("over");
    });
    document.addEventListener("dragleave", (event) => {
        if (event.relatedTarget === null)
            drop.classList.remove("over");
    });
    document.addEventListener("drop", (event) => {
        if (!bringsFiles(event))
            return;
        event.preventDefault();
        drop.classList.remove("over");
        addAndSearch(filesOfDrop(droppedItems(event.dataTransfer)));
    });
    document.getElementById("example").addEventListener("click", () =>
        addAndSearch(Promise.resolve(exampleFile(example))));
    // Clear keeps the focus: the lists it would go back to are emptied.
    document.getElementById("clear").addEventListener("click", () => {
        loading.clear();
        fileView.close(false);
        clearCollection();
        search.clear();
        saves.clear();
        summary.empty();
    });
    saves.clear();
    // The skip link puts the focus in the table, not only the view.
    document.querySelector(".skip").addEventListener("click", (event) => {
        event.preventDefault();
        document.getElementById("collection").focus();
    });
    summary.empty();
    document.body.dataset.ready = "true";
}
