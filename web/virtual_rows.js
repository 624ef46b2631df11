// A list of any length of which only the rows in and near the view exist in the
// page: every row has the same height, set by the style sheet, so that where a
// row stands is its number times that height, and the list's height is known
// before any row is drawn. The list scrolls inside its scroller; the rows are
// placed in it by their number. A row that is kept (the active one) is drawn
// wherever it stands, so that focus never points at a row that is gone.

// Rows drawn beyond each edge of the view.
const OVERSCAN = 8;

// scroller: the element that scrolls; list: the element inside it that holds the
// rows; probe: an element of the rows' class, out of the list, whose height is a
// row's; draw(element, index): fills a row element for the row at index, given an
// element it drew before for another row or a new one; id(index): the element id
// of the row at index.
export function virtualRows({ scroller, list, probe, draw, id }) {
    let count = 0, rowHeight = 0, kept = -1, stale = false;
    const drawn = new Map();  // index -> element
    const spare = [];
    let pending = false;

    // A row's height, once the list is shown: hidden, it has none yet.
    function measure() {
        rowHeight = probe.getBoundingClientRect().height;
        list.style.height = count * rowHeight + "px";
        return rowHeight > 0;
    }

    function place(element, index) {
        element.style.transform = "translateY(" + index * rowHeight + "px)";
    }

    // Draws the rows in and near the view, and the kept one; all of them again
    // when redrawAll says their content changed.
    function render(redrawAll = false) {
        pending = false;
        // Hidden, the list draws nothing; shown again, it draws every row anew.
        stale = stale || redrawAll;
        if (rowHeight === 0 && !measure())
            return;
        redrawAll = stale;
        stale = false;
        const top = scroller.scrollTop - list.offsetTop;
        const first = Math.max(0, Math.floor(top / rowHeight) - OVERSCAN);
        const last = Math.min(count - 1, Math.ceil((top + scroller.clientHeight) / rowHeight) + OVERSCAN);
        const wanted = (index) => (index >= first && index <= last) || index === kept;
        for (const [index, element] of drawn) {
            if (!wanted(index) || index >= count) {
                drawn.delete(index);
                element.remove();
                spare.push(element);
            }
        }
        const show = (index) => {
            let element = drawn.get(index);
            if (element === undefined || redrawAll) {
                if (element === undefined) {
                    element = spare.pop() ?? document.createElement("div");
                    drawn.set(index, element);
                }
                element.id = id(index);
                draw(element, index);
                place(element, index);
                if (!element.isConnected)
                    list.append(element);
            }
        };
        for (let index = first; index <= last; ++index)
            show(index);
        if (kept >= 0 && kept < count)
            show(kept);
    }

    function later() {
        if (!pending) {
            pending = true;
            requestAnimationFrame(() => render());
        }
    }
    scroller.addEventListener("scroll", later, { passive: true });
    new ResizeObserver(() => {
        const before = rowHeight;
        if (!measure())
            return;
        if (rowHeight !== before) {
            for (const [index, element] of drawn)
                place(element, index);
        }
        later();
    }).observe(scroller);

    return {
        // The list now has count rows, all of which may have changed.
        reset(newCount) {
            count = newCount;
            if (kept >= count)
                kept = -1;
            list.style.height = count * rowHeight + "px";
            render(true);
        },
        // The row at index is kept drawn (-1: none).
        keep(index) {
            kept = index;
        },
        // Scrolls the least needed to show the row at index whole, and draws it.
        reveal(index) {
            if (rowHeight === 0 && !measure())
                return;
            const rowTop = list.offsetTop + index * rowHeight;
            if (rowTop < scroller.scrollTop)
                scroller.scrollTop = rowTop;
            else if (rowTop + rowHeight > scroller.scrollTop + scroller.clientHeight)
                scroller.scrollTop = rowTop + rowHeight - scroller.clientHeight;
            render();
        },
        // The first row whole in the view.
        firstInView() {
            if (rowHeight === 0)
                return 0;
            return Math.min(Math.max(count - 1, 0),
                            Math.ceil((scroller.scrollTop - list.offsetTop) / rowHeight));
        },
        // The rows that fit in the view.
        rowsInView() {
            return Math.max(1, Math.floor(scroller.clientHeight / (rowHeight || 1)));
        },
        element(index) {
            return drawn.get(index) ?? null;
        },
        redraw() {
            render(true);
        },
    };
}
