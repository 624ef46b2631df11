// How a path is shown where it may not fit: the file's name whole, and its
// folder whole, or cut from its start at a slash so that its end stays
// ("…/DISK12/"), so that files of one name in folders that differ only at their
// ends are told apart at any width. Widths are measured with the font the folder
// is drawn in, and kept, so that drawing thousands of rows measures each folder
// name once.

// A measure of text in the font of the element.
function measureIn(element) {
    const context = document.createElement("canvas").getContext("2d");
    context.font = getComputedStyle(element).font;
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
// and the room the path has, which changes with the page's width. fit(path)
// gives { folder, name }, the folder as shown; changed() tells it the width may
// have changed.
export function pathFitter(probeFolder, probeName, probePath) {
    let folderWidth = null, nameWidth = null, room = null;
    const measureNow = () => {
        folderWidth = folderWidth ?? measureIn(probeFolder);
        nameWidth = nameWidth ?? measureIn(probeName);
        room = probePath.getBoundingClientRect().width;
    };
    return {
        fit(path) {
            const slash = path.lastIndexOf("/") + 1;
            const folder = path.slice(0, slash), name = path.slice(slash);
            if (room === null || room === 0)
                measureNow();
            if (room === 0)
                return { folder, name };
            return { folder: fittedFolder(folder, room - nameWidth(name) - 2, folderWidth), name };
        },
        changed() {
            room = null;
        },
    };
}
