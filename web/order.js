// The orders the table can show the collection in: by path, as macrolist-check
// orders its rows (ASCII letters in either case alike, every run of digits by
// its number, so DISK2 before DISK10, a folder's files right after the folder's
// name, and paths that this leaves equal by their bytes in UTF-8); by result,
// keys or size, the path deciding ties. Each file's path key is made once, so
// that sorting thousands of files compares plain strings. Sizes must be known
// (sizeOf) before they sort.

// A string whose order as JavaScript compares strings, by UTF-16 units, is that
// of the text's characters by their code points, as UTF-8's bytes order them:
// the units of characters from U+E000 to U+FFFF move below the surrogates,
// which stand for the characters past U+FFFF.
function inCodePointOrder(text) {
    return /[\ud800-\uffff]/.test(text) ? text.replace(/[\ud800-\uffff]/g, (unit) =>
        String.fromCharCode(unit.charCodeAt(0) + (unit >= "\ue000" ? -0x800 : 0x2000))) : text;
}

// The key of a path: ASCII letters in lower case, every run of digits as a
// character that says how many digits its number has (leading zeros left out,
// 40 at most) and then those digits, and a slash as the lowest character.
export function pathKey(path) {
    return inCodePointOrder(path.replace(/[A-Z]+/g, (letters) => letters.toLowerCase())
        .replace(/\d+/g, (digits) => {
            const number = digits.replace(/^0+(?=\d)/, "");
            return String.fromCharCode(0x30 + Math.min(number.length, 40)) + number;
        })
        .replace(/\//g, "\u0001"));
}

// Two paths by their bytes in UTF-8, as the last word of the order: below 0, 0 or
// above 0.
export function comparePathBytes(a, b) {
    const first = inCodePointOrder(a), second = inCodePointOrder(b);
    return first < second ? -1 : first > second ? 1 : 0;
}

// Two files in path order: below 0, 0 or above 0.
export function comparePaths(a, b) {
    if (a.pathKey !== b.pathKey)
        return a.pathKey < b.pathKey ? -1 : 1;
    return comparePathBytes(a.path, b.path);
}

// The kinds of result, in the order the result column sorts them.
const KIND_ORDER = { "listing": 0, "damaged": 1, "not-key-macro-file": 2, "unreadable": 3 };

// How two files compare in a column (path, result, keys, size), ascending: a
// number below 0, 0, or above. Files with no number in the column come first.
const COLUMNS = {
    path: () => 0,
    result: (a, b) => KIND_ORDER[a.kind] - KIND_ORDER[b.kind],
    keys: (a, b) => (a.keys ?? -1) - (b.keys ?? -1),
    size: (a, b) => (a.size ?? -1) - (b.size ?? -1),
};

export const SORT_COLUMNS = Object.keys(COLUMNS);

// The comparison of a column, in the direction given (1 ascending, -1
// descending); equal files by path, then by the order given.
export function comparisonOf(column, direction) {
    const first = COLUMNS[column];
    return (a, b) => {
        const by = first(a, b) || comparePaths(a, b);
        return direction * (by !== 0 ? by : a.id - b.id);
    };
}

// The sorted array with the files added, themselves in any order, merged in.
export function mergeSorted(sorted, added, compare) {
    const adding = added.slice().sort(compare);
    const merged = new Array(sorted.length + adding.length);
    let i = 0, j = 0, k = 0;
    while (i < sorted.length && j < adding.length)
        merged[k++] = compare(adding[j], sorted[i]) < 0 ? adding[j++] : sorted[i++];
    while (i < sorted.length)
        merged[k++] = sorted[i++];
    while (j < adding.length)
        merged[k++] = adding[j++];
    return merged;
}
