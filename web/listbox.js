// A virtual list worked as a WAI-ARIA listbox: it takes the focus itself and
// points at its active row (aria-activedescendant); the arrow keys, Home, End,
// Page Up and Page Down move the active row, Enter and a click open it. The
// active row is kept drawn, so the pointer never points at a row that is gone.
import { virtualRows } from "./virtual_rows.js";

// listbox, scroller, probe: as virtualRows takes them; itemAt(index): the item
// of row index; draw(element, item, index): fills a row for an item;
// idOf(item): its row's element id; opened(item, byKeyboard): opens it.
export function virtualListbox({ listbox, scroller, probe, draw, idOf, opened }) {
    let items = [];
    let active = null;  // the item of the active row

    const rows = virtualRows({
        scroller, list: listbox, probe,
        id: (index) => idOf(items[index]),
        draw(element, index) {
            const item = items[index];
            element.setAttribute("role", "option");
            element.dataset.index = index;
            element.setAttribute("aria-posinset", index + 1);
            element.setAttribute("aria-setsize", items.length);
            element.setAttribute("aria-selected", item === active ? "true" : "false");
            draw(element, item, index);
        },
    });

    function activeIndex() {
        return active === null ? -1 : items.indexOf(active);
    }

    function pointAtActive() {
        const index = activeIndex();
        rows.keep(index);
        if (index < 0)
            listbox.removeAttribute("aria-activedescendant");
        else
            listbox.setAttribute("aria-activedescendant", idOf(active));
    }

    function activate(index) {
        if (items.length === 0)
            return;
        rows.element(activeIndex())?.setAttribute("aria-selected", "false");
        active = items[Math.max(0, Math.min(index, items.length - 1))];
        const now = activeIndex();
        rows.keep(now);
        rows.reveal(now);
        rows.element(now)?.setAttribute("aria-selected", "true");
        pointAtActive();
    }

    listbox.addEventListener("keydown", (event) => {
        if (event.altKey || event.ctrlKey || event.metaKey)
            return;
        const index = activeIndex();
        const page = Math.max(rows.rowsInView() - 1, 1);
        const moves = { ArrowDown: index + 1, ArrowUp: index - 1, Home: 0, End: items.length - 1,
                        PageDown: index + page, PageUp: index - page };
        if (event.key in moves) {
            event.preventDefault();
            activate(Math.max(moves[event.key], 0));
        } else if (event.key === "Enter" && active !== null) {
            event.preventDefault();
            opened(active, true);
        }
    });
    // Taking the focus with no active row, the list makes the first row in view
    // active, so that nothing scrolls under the pointer of a click.
    listbox.addEventListener("focus", () => {
        if (activeIndex() < 0)
            activate(rows.firstInView());
    });
    listbox.addEventListener("click", (event) => {
        const row = event.target.closest("[role=option]");
        if (row === null)
            return;
        activate(Number(row.dataset.index));
        opened(active, false);
    });

    return {
        // The list now shows these items; the active one stays active if among them.
        show(newItems) {
            items = newItems;
            if (activeIndex() < 0)
                active = null;
            pointAtActive();
            rows.reset(items.length);
        },
        items: () => items,
        // Draws the rows again, as how they are drawn changed.
        redraw: () => rows.redraw(),
        // Brings the active row into view, as the list is shown again.
        revealActive() {
            const index = activeIndex();
            if (index >= 0)
                rows.reveal(index);
        },
        // Makes the item's row the active one, in view.
        select(item) {
            const index = items.indexOf(item);
            if (index >= 0)
                activate(index);
        },
    };
}
