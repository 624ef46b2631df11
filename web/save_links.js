// Saving the whole collection: the report (#report) and "Save all" (#save-all),
// the ZIP file of every listing, the report and the files' JSON records, when
// there is more than one listing. Each is made only when asked for, a slice at a time with its progress
// shown on its button, and saved through a Blob's URL, which holds the bytes out
// of the page's script: no file of megabytes stands in the page.
import { collectionFiles, countOf, filesInPathOrder, grouped, plural } from "./collection.js";
import { recordPieces } from "./record.js";
import { reportPieces } from "./report.js";
import { saveAllPieces } from "./save_all.js";
import { nextTask } from "./tasks.js";

// Saves the bytes (a Uint8Array, or a list of them) under the name, as the
// browser saves a link's download. The URL is let go of a minute later, once the
// browser has taken the bytes.
export function saveBytes(bytes, name, type) {
    const url = URL.createObjectURL(new Blob(Array.isArray(bytes) ? bytes : [bytes], { type }));
    const link = document.createElement("a");
    link.download = name;
    link.href = url;
    link.hidden = true;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// settled(): resolves once the work on the collection is done, its checksums
// made; tool: what the report says converted the files; converter: the started
// converter, which gives the records' macros and remnants.
export function startSaveLinks({ settled, tool, converter }) {
    const report = document.getElementById("report");
    const saveAll = document.getElementById("save-all");
    let collection = 0;

    // Runs the work that makes the file on the button, its progress on it, and
    // saves what it gives.
    function working(button, label, make) {
        button.addEventListener("click", async () => {
            if (button.dataset.working !== undefined)
                return;
            const current = collection;
            const isCurrent = () => current === collection;
            button.dataset.working = "";
            button.setAttribute("aria-disabled", "true");
            const say = (text) => {
                button.textContent = text;
            };
            say("Waiting for the checksums…");
            await settled();
            await nextTask();
            if (isCurrent())
                await make(isCurrent, say);
            delete button.dataset.working;
            button.removeAttribute("aria-disabled");
            if (isCurrent())
                say(label());
            else
                button.textContent = label();
        });
    }

    const reportLabel = () => "Save the report (CSV)";
    // The reports: the CSV report and the records, macrolist-report.csv and .jsonl.
    const zipLabel = () => (countOf("listing") === 1 ? "Save the " : "Save all ") +
        plural(countOf("listing"), "listing", "listings") + " and the reports as one ZIP file";
    const makeReport = async (isCurrent, say) => {
        const files = filesInPathOrder();
        say("Making the report… 0 of " + grouped(files.length));
        return reportPieces(files, tool, isCurrent, (rows) => say("Making the report… " + grouped(rows) + " of " +
                                                                  grouped(files.length)));
    };
    working(report, reportLabel, async (isCurrent, say) => {
        const pieces = await makeReport(isCurrent, say);
        if (pieces !== null && isCurrent())
            saveBytes(pieces, "macrolist-report.csv", "text/csv;charset=utf-8");
    });
    working(saveAll, zipLabel, async (isCurrent, say) => {
        const report = await makeReport(isCurrent, say);
        if (report === null || !isCurrent())
            return;
        const files = filesInPathOrder();
        say("Making the records… 0 of " + grouped(files.length));
        const records = await recordPieces(files, tool, converter, isCurrent, (made) =>
            say("Making the records… " + grouped(made) + " of " + grouped(files.length)));
        if (records === null || !isCurrent())
            return;
        const listings = countOf("listing");
        const pieces = await saveAllPieces(files, report, records, isCurrent, (stored) =>
            say("Making the ZIP file… " + grouped(stored) + " of " + grouped(listings) + " listings"));
        if (pieces !== null && isCurrent())
            saveBytes(pieces, "listings.zip", "application/zip");
    });

    return {
        // The collection changed: the buttons show what they save now.
        changed() {
            report.hidden = collectionFiles().length === 0;
            saveAll.hidden = countOf("listing") < 2;
            if (report.dataset.working === undefined)
                report.textContent = reportLabel();
            if (saveAll.dataset.working === undefined)
                saveAll.textContent = zipLabel();
        },
        clear() {
            ++collection;
            report.hidden = true;
            saveAll.hidden = true;
        },
    };
}
