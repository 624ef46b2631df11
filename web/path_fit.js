// How a path, or a line with a term in it, is shown where it may not fit. A
// path: the file's name whole, and its folder whole, or cut from its start at a
// slash so that its end stays ("…/DISK12/"), so that files of one name in
// folders that differ only at their ends are told apart at any width. A line:
// whole, or cut before and after the term, so that the term stays whole in view.
// Widths are measured with the font the text is drawn in, and a path's parts are
// kept, so that drawing thousands of rows measures each folder name once.

// A measure of text in the font of the element; with kept, each width is kept
// for the next time the same text is measured.
export function measureIn(element, kept = true) {
    const context = document.createElement("canvas").getContext("2d");
    context.font = getComputedStyle(element).font;
    if (!kept)
        return (text) => context.measureText(text).width;
    const widths = new Map();
    return (text) => {
        let width = widths.get(text);
        if (width === undefined) {
            width = context.measureText(text).width;
            if (widths.size > 20000)
                widths.clear();
            widths.set(text, width);
        }
        return width;
    };
}

const ELLIPSIS = "…";

// The longest start of the text, or with fromEnd its longest end, no wider than width.
function longestWithin(text, width, measure, fromEnd) {
    const cut = (length) => fromEnd ? text.slice(text.length - length) : text.slice(0, length);
    let fits = 0, wider = text.length + 1;
    while (wider - fits > 1) {
        const length = (fits + wider) >> 1;
        if (measure(cut(length)) <= width)
            fits = length;
        else
            wider = length;
    }
    return cut(fits);
}

// The text as it fits in width with its part [start, end) whole: the text
// whole where it fits, else cut before the part, after it or both, each cut
// shown by "…". What leads to the part has a third of the room, or what follows
// it leaves, if more; what follows has the rest. A part wider than the room is
// shown from its start, for the style sheet to cut.
export function fittedAround(text, start, end, width, measure) {
    if (measure(text) <= width)
        return text;
    const part = text.slice(start, end), before = text.slice(0, start), after = text.slice(end);
    const ellipsis = measure(ELLIPSIS);
    const room = width - measure(part);
    if (room < 2 * ellipsis)
        return (start > 0 ? ELLIPSIS : "") + part + after;
    const beforeWidth = measure(before), afterWidth = measure(after);
    const leadRoom = Math.max(room / 3, room - afterWidth);
    const lead = beforeWidth <= leadRoom ? before : ELLIPSIS + longestWithin(before, leadRoom - ellipsis, measure, true);
    const followRoom = room - measure(lead);
    const follow = afterWidth <= followRoom ? after :
        longestWithin(after, followRoom - ellipsis, measure, false) + ELLIPSIS;
    return lead + part + follow;
}

// The folder as it fits in width: whole, or its last parts after "…/", as many as
// fit, or "…/" and its last part alone, which the style sheet then cuts.
export function fittedFolder(folder, width, measure) {
    if (folder === "" || measure(folder) <= width)
        return folder;
    const parts = folder.split(/(?<=\/)/);
    let shown = "…/" + parts[parts.length - 1];
    for (let n = parts.length - 2; n >= 1; --n) {
        const longer = "…/" + parts.slice(n).join("");
        if (measure(longer) > width)
            break;
        shown = longer;
    }
    return shown;
}

// A fitter for rows like the probe: its folder and name elements give the fonts,
// and its path element the room a path has, which changes with the page's width
// and may differ between the kinds of row: dress(kind) lays the probe out as a
// row of that kind before its room is measured. fit(path, kind, place) gives {
// folder, name }, the folder as shown, and with place, [start, end) in the path,
// that place whole in view where the folder holds it; changed() tells it the
// width may have changed.
export function pathFitter(probeFolder, probeName, probePath, dress = () => {}) {
    let folderWidth = null, folderWidthOnce = null, nameWidth = null, slashWidth = 0;
    const rooms = new Map();
    const roomOf = (kind) => {
        let room = rooms.get(kind);
        if (room === undefined || room === 0) {
            folderWidth = folderWidth ?? measureIn(probeFolder);
            folderWidthOnce = folderWidthOnce ?? measureIn(probeFolder, false);
            nameWidth = nameWidth ?? measureIn(probeName);
            slashWidth = folderWidth("/");
            dress(kind);
            room = probePath.getBoundingClientRect().width;
            rooms.set(kind, room);
        }
        return room;
    };
    return {
        fit(path, kind = "", place = null) {
            const slash = path.lastIndexOf("/") + 1;
            const folder = path.slice(0, slash), name = path.slice(slash);
            const room = roomOf(kind);
            if (room === 0)
                return { folder, name };
            const folderRoom = room - nameWidth(name) - 2;
            const shown = fittedFolder(folder, folderRoom, folderWidth);
            // The folder as fitted keeps its end, from keptFrom on: a place that
            // starts before that is kept whole by cutting around it instead.
            const keptFrom = shown === folder ? 0 : folder.length - (shown.length - 2);
            if (place === null || place[0] >= keptFrom || place[0] >= slash)
                return { folder: shown, name };
            const around = fittedAround(folder, place[0], Math.min(place[1], slash), folderRoom - slashWidth,
                                        folderWidthOnce);
            return { folder: around.endsWith("/") ? around : around + "/", name };
        },
        changed() {
            rooms.clear();
        },
    };
}
