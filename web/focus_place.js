// Where the focus stands inside a part of the page that is drawn anew, so that it
// can go to the element in the same place of the new drawing: an element taken
// out of the page takes the focus with it, to the page's body, where the keys its
// view handles (Escape) no longer reach it.

// The place of the element inside root: the numbers of the children that lead
// to it, or null when root does not hold it.
export function placeIn(root, element) {
    const steps = [];
    for (let at = element; at !== root; at = at.parentElement) {
        if (at === null || at.parentElement === null)
            return null;
        steps.unshift(Array.prototype.indexOf.call(at.parentElement.children, at));
    }
    return steps;
}

// The element at that place inside root, when it is of the same tag and takes
// the focus from the keyboard; or null.
export function focusableAt(root, steps, tagName) {
    let at = root;
    for (const step of steps) {
        at = at.children[step];
        if (at === undefined)
            return null;
    }
    const takes = at.tagName === tagName && at.tabIndex >= 0 && !at.disabled && at.getClientRects().length > 0;
    return takes ? at : null;
}
