// The remnants of a file's table, for the open file and the search: the nodes no
// key reaches that still hold something, each chain shown as a listing line
// ("node 2 Macro "pass""). They are had from the converter, from the table the
// page kept, when first asked for, and kept while the file is.
import { hasRemnants } from "./collection.js";
import { shownText } from "./display.js";

let converter = null;
const made = new WeakMap();  // file -> its remnants, as the converter gives them

// The started converter, which finds them.
export function startRemnants(started) {
    converter = started;
}

// The file's remnants { bytes, lineEnds, firsts, nodesOf(n), notShown }, or null
// for a file whose table holds none.
export function remnantsOf(file) {
    if (!hasRemnants(file) || converter === null)
        return null;
    let remnants = made.get(file);
    if (remnants === undefined || remnants.table !== file.table) {
        remnants = Object.assign(converter.remnantsOf(file.table), { table: file.table });
        made.set(file, remnants);
    }
    return remnants;
}

// The number of lines a file shows: its listing's, then its remnants'; a line
// past the listing's is a remnant's.
export function remnantLineCount(file) {
    return remnantsOf(file)?.lineEnds.length ?? 0;
}

// Where remnant line r starts in the remnants' bytes.
export function remnantLineStart(remnants, r) {
    return r === 0 ? 0 : remnants.lineEnds[r - 1] + 2;
}

// The text of the file's remnant line r as shown in the code page's characters
// (high, as display.js takes them).
export function remnantLineText(file, r, high) {
    const remnants = remnantsOf(file);
    return shownText(remnants.bytes, remnantLineStart(remnants, r), remnants.lineEnds[r], high);
}
