// The page's layout at any width. On a narrow screen, once the page holds files,
// the intake, the filters, the saves and the search's options fold, each behind
// a button that shows it again (a disclosure: aria-expanded, aria-controls), so
// that the table starts within the first screen; on a wide one they all stand
// open, and the style sheet draws no such button.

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
}
