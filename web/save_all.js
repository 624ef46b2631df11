// The ZIP file of "Save all": every listing of the collection at the path that
// save_names.js gave it, and the report beside them. Each entry is stored as it
// is: compressing thousands of small files would cost the page more than the few
// kilobytes each would save.
import { Zip, ZipPassThrough } from "fflate";

import { REPORT_NAME } from "./save_names.js";
import { sliceClock } from "./tasks.js";

// The ZIP file's bytes, made a slice at a time; null when isCurrent says the work
// is no longer wanted.
export async function saveAllBytes(files, report, isCurrent) {
    const chunks = [];
    let failed = false;
    const zip = new Zip((error, chunk) => {
        if (error)
            failed = true;
        else
            chunks.push(chunk);
    });
    const store = (name, bytes) => {
        const entry = new ZipPassThrough(name);
        zip.add(entry);
        entry.push(bytes, true);
    };
    const clock = sliceClock();
    for (const file of files) {
        if (file.listing !== null)
            store(file.zipPath, file.listing);
        if (clock.due()) {
            await clock.yield();
            if (!isCurrent())
                return null;
        }
    }
    store(REPORT_NAME, report);
    zip.end();
    if (failed)
        return null;
    const bytes = new Uint8Array(chunks.reduce((total, chunk) => total + chunk.length, 0));
    let at = 0;
    for (const chunk of chunks) {
        bytes.set(chunk, at);
        at += chunk.length;
    }
    return bytes;
}
