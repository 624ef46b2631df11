// The summary of the collection: how many files it holds, and of each kind of
// result, and of those whose table holds remnants, in the labels of the table's
// filters; a progress bar while the page
// lists a folder, converts, or makes the checksums of long files; and a status
// line for screen readers that speaks at most once a second while the page
// works, and once at the end.
import { KINDS, collectionFiles, countDeleted, countOf, countText, countWithRemnants, grouped, plural }
    from "./collection.js";

const SPEAK_EVERY = 1000;  // milliseconds

export function startSummary() {
    const total = document.getElementById("summary");
    const progress = document.getElementById("progress");
    const status = document.getElementById("status");
    const labels = new Map(Array.from(document.querySelectorAll("#filters input[data-kind]"),
                                      (input) => [input.dataset.kind, input.parentElement.querySelector(".count")]));
    const remnantsLabel = document.getElementById("only-remnants").parentElement.querySelector(".count");
    const deletedLabel = document.getElementById("only-deleted").parentElement.querySelector(".count");
    let spoken = 0;

    function counts() {
        for (const kind of KINDS)
            labels.get(kind).textContent = "(" + grouped(countOf(kind)) + ")";
        remnantsLabel.textContent = "(" + grouped(countWithRemnants()) + ")";
        deletedLabel.textContent = "(" + grouped(countDeleted()) + ")";
        // The filter of deleted files is there once a disk image gave one.
        deletedLabel.parentElement.hidden = countDeleted() === 0;
        return plural(collectionFiles().length, "file", "files");
    }

    // The whole collection in words: "493 files: 38 listings, ...".
    function inWords() {
        return counts() + (collectionFiles().length === 0 ? "" : ": " +
            KINDS.map((kind) => countText(countOf(kind), kind)).join(", "));
    }

    // Shows the work under way, done of count, and says it now and then.
    function showWork(text, done, count, spokenText) {
        total.textContent = counts() + " · " + text;
        progress.hidden = false;
        progress.max = Math.max(count, 1);
        progress.value = done;
        const now = performance.now();
        if (now - spoken >= SPEAK_EVERY) {
            spoken = now;
            status.textContent = spokenText;
        }
    }

    return {
        // The browser or the page lists the files of a folder given: found so far,
        // or null before the browser hands them over.
        listing(found) {
            total.textContent = counts() + " · listing the folder…" + (found === null ? "" :
                " " + plural(found, "file", "files") + " found");
            progress.hidden = false;
            progress.removeAttribute("value");
            const now = performance.now();
            if (now - spoken >= SPEAK_EVERY) {
                spoken = now;
                status.textContent = "Listing the folder";
            }
        },
        // The page makes the SHA-256 of the files too long to digest at once: done
        // of count.
        digesting(done, count) {
            showWork("the SHA-256 of " + plural(count, "long file", "long files") + ": " + grouped(done) + " made…",
                     done, count, "Checksums made for " + grouped(done) + " of " +
                     plural(count, "long file", "long files"));
        },
        // The page searches the free space of the disk image at path for key
        // macro tables: searched of total clusters (0 of 0 as it starts).
        searching(path, searched, total) {
            showWork("searching the free space of " + path + " for key macro tables: " +
                     (total === 0 ? "starting…" : grouped(searched) + " of " + plural(total, "cluster", "clusters") +
                      "…"), searched, total, "Searching the free space of " + path);
        },
        // The page works: done of the count files given are converted.
        working(done, count) {
            const files = counts();
            total.textContent = files + " · converting " + grouped(done) + " of " +
                grouped(count) + " given…";
            progress.hidden = false;
            progress.max = Math.max(count, 1);
            progress.value = done;
            const now = performance.now();
            if (now - spoken >= SPEAK_EVERY) {
                spoken = now;
                status.textContent = "Converted " + grouped(done) + " of " + plural(count, "file", "files") +
                    " given";
            }
        },
        // The work is done; replaced files given again took an earlier one's place,
        // and listingsLeftOut listings below the folders and in the ZIP files given
        // were left out.
        done(replaced = 0, listingsLeftOut = 0) {
            progress.hidden = true;
            const words = inWords();
            total.textContent = counts();
            const again = (replaced === 0 ? "" : " " + grouped(replaced) +
                (replaced === 1 ? " path was given again: its newer file took the earlier one's place." :
                    " paths were given again: their newer files took the earlier ones' place.")) +
                (listingsLeftOut === 0 ? "" : " " + plural(listingsLeftOut, "listing", "listings") +
                    " (.kbl) in the folders and ZIP files given " + (listingsLeftOut === 1 ? "was" : "were") +
                    " left out, as they hold no table.");
            document.getElementById("again").textContent = again.trim();
            status.textContent = words + "." + again;
            spoken = 0;
        },
        // Nothing to count: the page is ready, or was cleared.
        empty() {
            progress.hidden = true;
            total.textContent = counts();
            document.getElementById("again").textContent = "";
            status.textContent = "";
        },
    };
}
