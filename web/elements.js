// An element made in one call: its tag, its class (or none) and its children,
// elements or texts, as the views build what they draw.
export function element(tag, className, ...children) {
    const made = document.createElement(tag);
    if (className)
        made.className = className;
    made.append(...children);
    return made;
}
