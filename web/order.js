// The orders the table can show the collection in: by path, ignoring case, with
// the numbers in names in their order (DISK2 before DISK10), and a folder's files
// right after the folder's name; by result, keys or size, the path deciding ties.
// Each file's path key is made once, so that sorting thousands of files compares
// plain strings. Sizes must be known (sizeOf) before they sort.

// The key of a path: in lower case, every run of digits as its number, written
// with as many digits as any, and a slash before every other character.
export function pathKey(path) {
    return path.toLowerCase()
        .replace(/\d+/g, (digits) => {
            const number = digits.replace(/^0+(?=\d)/, "");
            return String.fromCharCode(0x30 + Math.min(number.length, 40)) + number;
        })
        .replace(/\//g, "\u0001");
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
        const by = first(a, b);
        if (by !== 0)
            return direction * by;
        if (a.pathKey !== b.pathKey)
            return direction * (a.pathKey < b.pathKey ? -1 : 1);
        return direction * (a.id - b.id);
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
