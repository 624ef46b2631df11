// The links that save the whole collection: the report (#report), and "Save all"
// (#save-all), the ZIP file of every listing and the report, when there is more
// than one listing.
import { grouped } from "./collection.js";

export function startSaveLinks() {
    const report = document.getElementById("report");
    const saveAll = document.getElementById("save-all");
    return {
        show(reportUrl, zipUrl, listings) {
            report.href = reportUrl;
            report.hidden = false;
            saveAll.replaceChildren();
            if (zipUrl !== null) {
                const link = document.createElement("a");
                link.download = "listings.zip";
                link.href = zipUrl;
                link.textContent = "Save all " + grouped(listings) + " listings and the report as one ZIP file";
                saveAll.append(link);
            }
        },
        clear() {
            report.removeAttribute("href");
            report.hidden = true;
            saveAll.replaceChildren();
        },
    };
}
