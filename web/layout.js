// The page's layout at any width. On a narrow screen, once the page holds files,
// the intake, the filters, the saves and the search's options fold, each behind
// a button that shows it again (a disclosure: aria-expanded, aria-controls), so
// that the table starts within the first screen; on a wide one they all stand
// open, and the style sheet draws no such button. And each list's scroller takes
// the room left in the window below its top, a few rows at least, so that the
// whole of the list's view is in sight and a row the keys make active is seen.

// Where the scroller's top stands in the page, scrolled to its start. The panel
// that holds it may stick to the window's top as the page scrolls, so its place
// is had from the grid that holds the panel, which does not move.
function topInPage(scroller, panel, grid) {
    const inPanel = scroller.getBoundingClientRect().top - panel.getBoundingClientRect().top;
    return grid.getBoundingClientRect().top + window.scrollY + inPanel;
}

// Sizes the scrollers shown to the room below them, down to the page's own
// padding; the style sheet's min-height keeps a few rows whatever the room.
function fitScrollers(scrollers, panel, grid) {
    const bottom = parseFloat(getComputedStyle(document.body).paddingBottom) || 0;
    for (const scroller of scrollers) {
        if (scroller.getClientRects().length === 0)
            continue;
        const height = Math.floor(window.innerHeight - topInPage(scroller, panel, grid) - bottom) + "px";
        if (scroller.style.height !== height)
            scroller.style.height = height;
    }
}

export function startLayout() {
    for (const button of document.querySelectorAll("button.fold")) {
        const folding = document.getElementById(button.getAttribute("aria-controls"));
        const unfold = (open) => {
            button.setAttribute("aria-expanded", open ? "true" : "false");
            folding.classList.toggle("folded", !open);
        };
        unfold(false);
        button.addEventListener("click", () => unfold(button.getAttribute("aria-expanded") !== "true"));
    }

    const scrollers = [document.getElementById("table-scroller"), document.getElementById("search-scroller")];
    const panel = document.getElementById("files-panel");
    const grid = document.querySelector(".browser");
    let pending = false;
    const fitSoon = () => {
        if (!pending) {
            pending = true;
            requestAnimationFrame(() => {
                pending = false;
                fitScrollers(scrollers, panel, grid);
            });
        }
    };
    // What stands above a scroller moves it as it grows or shrinks: the header,
    // the intake, the overview as it folds, counts or wraps, the sort buttons or
    // the count of matches; and a list shown again, or the window, changes too.
    const above = new ResizeObserver(fitSoon);
    for (const selector of ["header", ".intake", ".overview", "#sort", "#search-count", "#table-view", "#search-view"])
        above.observe(document.querySelector(selector));
    window.addEventListener("resize", fitSoon);
    fitScrollers(scrollers, panel, grid);
}
