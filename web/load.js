// Adding to the collection what the user gave: each file read, 512 at a time
// ahead of the conversions, converted by the converter's own code, its digests
// made by Web Crypto, and put in the collection, a slice at a time; then the
// report and the ZIP of all made again for the whole collection. What is given
// while the page works waits its turn; "Clear" ends all of it.
import { addFile, collectionChanged, collectionFiles, kindOf } from "./collection.js";
import { TABLE_BYTES } from "./conversion.js";
import { dataUrlInSlices } from "./data_url.js";
import { digestQueue } from "./digest.js";
import { reportBytes } from "./report.js";
import { saveAllBytes } from "./save_all.js";
import { nextTask, sliceClock } from "./tasks.js";

// How many files are being read at once: enough to keep the browser's reads
// going; and how many read ahead of the conversions are held at most, few enough
// that memory does not grow with the collection.
const READ_AHEAD = 512, READ_KEPT = 2048;
// How often the table and the summary show the files converted so far, in
// milliseconds: often enough to see the work go on, seldom enough that drawing
// costs the work little.
const SHOW_EVERY = 250;

// converter: the started converter; summary: the summary; saves: { report,
// saveAll }, what shows the links; tool: what the report says converted them.
export function startLoading({ converter, summary, saves, tool }) {
    let collection = 0;           // the collection the work is for; Clear starts another
    let queue = Promise.resolve();
    let waiting = 0;              // additions given and not yet done

    // Converts the files given into the collection.
    async function convertAll(files, isCurrent) {
        converter.startBatch();
        const reads = new Array(files.length);
        const digests = digestQueue();
        const added = [], replaced = [];
        let replacedCount = 0, shownAt = performance.now();
        // Reads are started as others end, READ_AHEAD at once, in the order
        // given, whichever the conversions wait for; at most READ_KEPT files
        // read and not yet converted are held.
        let started = 0, reading = 0, converted = 0;
        const startReads = () => {
            for (; reading < READ_AHEAD && started < files.length && started - converted < READ_KEPT; ++started) {
                ++reading;
                reads[started] = files[started].read().finally(() => {
                    --reading;
                    startReads();
                });
            }
        };
        startReads();
        const clock = sliceClock();
        for (let n = 0; n < files.length; ++n) {
            const read = await reads[n];
            reads[n] = undefined;
            converted = n + 1;
            startReads();
            if (!isCurrent())
                return null;
            const given = files[n];
            const bytes = read === null ? null : read.bytes;
            const result = converter.convert(given.path, bytes);
            const size = read === null ? null : read.size;
            const { file, replaced: again } = addFile({
                path: given.path, kind: kindOf(result, size, TABLE_BYTES), message: result.message,
                listingName: result.listingName, listing: result.listing, lineEnds: result.lineEnds,
                lineKeys: result.lineKeys, size, sizeLater: size === null ? given.size : null, sha256: null,
                listingSha256: null, convertedAt: new Date().toISOString(),
            });
            (again ? replaced : added).push(file);
            replacedCount += again ? 1 : 0;
            // The bytes read go once their digest is made; the listing, which the
            // collection keeps, has its own made with the report.
            if (bytes !== null)
                digests.add(bytes, (digest) => { file.sha256 = digest; });
            if (clock.due()) {
                if (performance.now() - shownAt >= SHOW_EVERY) {
                    collectionChanged(added.splice(0), replaced.splice(0));
                    summary.working(n + 1, files.length);
                    shownAt = performance.now();
                }
                await clock.yield();
                if (!isCurrent())
                    return null;
            }
        }
        await clock.yield();
        if (!isCurrent())
            return null;
        collectionChanged(added.splice(0), replaced.splice(0));
        await digests.finished();
        return replacedCount;
    }

    // Makes the report and the ZIP of all again, for the whole collection. Each
    // step starts in a task of its own, as each slices its work afresh.
    async function makeSaves(isCurrent) {
        const files = collectionFiles();
        const digests = digestQueue();
        for (const file of files) {
            if (file.listing !== null && file.listingSha256 === null)
                digests.add(file.listing, (digest) => { file.listingSha256 = digest; });
        }
        await digests.finished();
        const step = async (work) => {
            await nextTask();
            return isCurrent() ? work() : null;
        };
        const report = await step(() => reportBytes(files, tool, isCurrent));
        const reportUrl = report && await step(() => dataUrlInSlices(report, "text/csv;charset=utf-8", isCurrent));
        if (reportUrl === null)
            return;
        const listings = files.filter((file) => file.listing !== null).length;
        let zipUrl = null;
        if (listings > 1) {
            const zip = await step(() => saveAllBytes(files, report, isCurrent));
            zipUrl = zip && await step(() => dataUrlInSlices(zip, "application/zip", isCurrent));
            if (zipUrl === null)
                return;
        }
        await step(() => saves.show(reportUrl, zipUrl, listings));
    }

    // Adds the files that gathering resolves to, after what was given before.
    function add(gathering) {
        const current = collection;
        const isCurrent = () => current === collection;
        document.body.dataset.busy = "";
        ++waiting;
        queue = queue.then(async () => {
            const files = await gathering.catch(() => []);
            if (isCurrent()) {
                const replaced = await convertAll(files, isCurrent);
                if (replaced !== null && isCurrent()) {
                    summary.done(replaced);
                    await makeSaves(isCurrent);
                }
            }
            if (--waiting === 0)
                delete document.body.dataset.busy;
            if (isCurrent())
                document.body.dataset.additions = Number(document.body.dataset.additions ?? 0) + 1;
        });
        return queue;
    }

    // Ends the work under way and what waits, for a new collection.
    function clear() {
        ++collection;
    }
    return { add, clear };
}
