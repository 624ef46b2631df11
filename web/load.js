// Adding to the collection what the user gave: each file read, 512 at a time
// ahead of the conversions, converted by the converter's own code, its digests
// made by Web Crypto, and put in the collection, a slice at a time; then the
// report and the ZIP of all made again for the whole collection. What is given
// while the page works waits its turn; "Clear" ends all of it.
import { addFile, collectionChanged, collectionFiles, kindOf } from "./collection.js";
import { TABLE_BYTES } from "./conversion.js";
import { dataUrlInSlices } from "./data_url.js";
import { sha256 } from "./digest.js";
import { reportBytes } from "./report.js";
import { saveAllBytes } from "./save_all.js";
import { sliceClock } from "./tasks.js";

// How many files are being read ahead of the conversions: enough to keep the
// browser's reads going, few enough that memory does not grow with the collection.
const READ_AHEAD = 512;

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
        const digests = [];
        const added = [], replaced = [];
        let read = 0, replacedCount = 0;
        const clock = sliceClock();
        for (let n = 0; n < files.length; ++n) {
            for (; read < files.length && read < n + READ_AHEAD; ++read)
                reads[read] = files[read].read();
            const bytes = await reads[n];
            reads[n] = undefined;
            if (!isCurrent())
                return null;
            const given = files[n];
            const result = converter.convert(given.path, bytes);
            const size = given.size ?? (bytes !== null && bytes.length < TABLE_BYTES ? bytes.length : null);
            const { file, replaced: again } = addFile({
                path: given.path, kind: kindOf(result, size, TABLE_BYTES), message: result.message,
                listingName: result.listingName, listing: result.listing, lineEnds: result.lineEnds,
                lineKeys: result.lineKeys, size, sha256: null, listingSha256: null,
                convertedAt: new Date().toISOString(),
            });
            (again ? replaced : added).push(file);
            replacedCount += again ? 1 : 0;
            if (bytes !== null)
                digests.push(sha256(bytes).then((digest) => { file.sha256 = digest; }));
            if (result.listing !== null)
                digests.push(sha256(result.listing).then((digest) => { file.listingSha256 = digest; }));
            if (clock.due()) {
                collectionChanged(added.splice(0), replaced.splice(0));
                summary.working(n + 1, files.length);
                await clock.yield();
                if (!isCurrent())
                    return null;
            }
        }
        collectionChanged(added.splice(0), replaced.splice(0));
        await Promise.all(digests);
        return replacedCount;
    }

    // Makes the report and the ZIP of all again, for the whole collection.
    async function makeSaves(isCurrent) {
        const files = collectionFiles();
        const report = await reportBytes(files, tool, isCurrent);
        if (report === null)
            return;
        const reportUrl = await dataUrlInSlices(report, "text/csv;charset=utf-8", isCurrent);
        if (reportUrl === null)
            return;
        const listings = files.filter((file) => file.listing !== null).length;
        let zipUrl = null;
        if (listings > 1) {
            const zip = await saveAllBytes(files, report, isCurrent);
            zipUrl = zip && await dataUrlInSlices(zip, "application/zip", isCurrent);
            if (zipUrl === null)
                return;
        }
        saves.show(reportUrl, zipUrl, listings);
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
