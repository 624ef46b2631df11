// A listing's keyboard: which keys carry a macro, layer by layer, at a glance. A
// radio group picks the layer (no modifier, Shift, Ctrl, Alt, Shift+Ctrl,
// Shift+Alt), each with the number of macros it holds, the first that holds one
// shown first; in the layer shown, every key that has a macro is marked. Pointing
// at such a key or focusing it shows its macro, the listing's line; pressing it
// brings that line into view and marks it.
// The codes that have a macro but no key (empty names, and 253 to 255) are listed
// beside it. Drawn with the listing's text, when it comes near the screen.
"use strict";

// Where every key code stands, once the converter has given its key names.
let keyboardPlaces = null;

function setKeyNames(keyNames) {
    keyboardPlaces = keyboardMap(keyNames);
}

let keyboardsDrawn = 0;  // names each keyboard's layer switch apart

// The spoken name of key code k as a key: "Alt+W", "Ctrl+keypad 4 (Left)".
function spokenKey(layer, key) {
    return KEYBOARD_LAYERS[layer].short + key.spoken;
}

// The text of line n of the listing as shown, without its line break.
function lineTextOf(record, n) {
    return record.text.children[n].textContent.replace(/\n$/, "");
}

// Makes the element stand for line n: its title is the line, pointing at it or
// focusing it shows the line in the keyboard's place for it, pressing it marks
// the line.
function standForLine(element, record, area, n) {
    element.dataset.macro = "";
    element.title = lineTextOf(record, n);
    const show = () => {
        area.querySelector(".key-macro").textContent = lineTextOf(record, n);
    };
    element.addEventListener("mouseenter", show);
    element.addEventListener("focus", show);
    element.addEventListener("click", () => markLine(record, n));
}

// Brings line n of the listing into view, and marks it alone.
function markLine(record, n) {
    for (const marked of record.text.querySelectorAll(".line.marked"))
        marked.classList.remove("marked");
    const line = record.text.children[n];
    line.classList.add("marked");
    line.scrollIntoView({ block: "nearest" });
}

function drawKey(record, area, layer, key, code, lineOf) {
    const hasMacro = code !== undefined && lineOf.has(code);
    let element;
    if (code === undefined) {
        // A key that stands for no code in this layer is drawn, not worked.
        element = document.createElement("span");
        element.setAttribute("aria-hidden", "true");
    } else {
        element = document.createElement("button");
        element.type = "button";
        element.dataset.code = code;
        element.setAttribute("aria-label", spokenKey(layer, key) + (hasMacro ? ", has a macro" : ""));
        element.tabIndex = hasMacro ? 0 : -1;
    }
    element.className = "key";
    // The label in an element of its own, so that a label too long for a narrow
    // key ends in an ellipsis, not cut off at both sides.
    const label = document.createElement("span");
    label.textContent = key.label;
    element.append(label);
    element.style.gridColumn = key.column + 1 + " / span " + key.width;
    element.style.gridRow = key.row + 1 + " / span " + key.height;
    if (hasMacro)
        standForLine(element, record, area, lineOf.get(code));
    return element;
}

// Draws the keyboard of the record, whose lines are drawn, into a new element.
function drawKeyboard(record) {
    const lineOf = new Map(Array.from(record.lineKeys, (code, n) => [code, n]));
    const area = document.createElement("div");
    area.className = "keyboard-area";
    const group = "layer-" + ++keyboardsDrawn;

    const switcher = document.createElement("fieldset");
    switcher.className = "layers";
    const legend = document.createElement("legend");
    legend.textContent = "Keys with a macro, with the modifiers";
    switcher.append(legend);
    const keyboard = document.createElement("div");
    keyboard.className = "keyboard";
    const layers = [];
    // The macros of each layer; the first layer that holds one is shown first.
    const counts = keyboardPlaces.layers.map((places) =>
        new Set(Array.from(places.values()).filter((code) => lineOf.has(code))).size);
    const first = Math.max(counts.findIndex((count) => count > 0), 0);
    KEYBOARD_LAYERS.forEach((layer, n) => {
        const places = keyboardPlaces.layers[n];
        const count = counts[n];
        const label = document.createElement("label");
        const choice = document.createElement("input");
        choice.type = "radio";
        choice.name = group;
        choice.value = n;
        choice.checked = n === first;
        label.append(choice, " " + layer.name + " (" + count + ")");
        switcher.append(label);

        const drawn = document.createElement("div");
        drawn.className = "layer";
        drawn.dataset.layer = layer.name;
        drawn.hidden = n !== first;
        for (const block of KEYBOARD_BLOCKS) {
            const blockElement = document.createElement("div");
            blockElement.className = "block " + block.name;
            blockElement.style.gridTemplateColumns = "repeat(" + block.width * 4 + ", 1fr)";
            for (const key of KEYBOARD_KEYS.filter((key) => key.block === block.name))
                blockElement.append(drawKey(record, area, n, key, places.get(key.id), lineOf));
            drawn.append(blockElement);
        }
        layers.push(drawn);
        keyboard.append(drawn);
    });
    switcher.addEventListener("change", (event) => {
        layers.forEach((drawn, n) => {
            drawn.hidden = String(n) !== event.target.value;
        });
    });

    const keyless = document.createElement("div");
    keyless.className = "keyless";
    const codes = keyboardPlaces.unplaced.filter((code) => lineOf.has(code));
    if (codes.length > 0) {
        const heading = document.createElement("p");
        heading.textContent = "Macros of codes with no key:";
        const list = document.createElement("ul");
        for (const code of codes) {
            const item = document.createElement("li");
            const button = document.createElement("button");
            button.type = "button";
            button.dataset.code = code;
            button.textContent = "code " + code;
            button.setAttribute("aria-label", "code " + code + ", has a macro");
            standForLine(button, record, area, lineOf.get(code));
            item.append(button);
            list.append(item);
        }
        keyless.append(heading, list);
    }
    const macro = document.createElement("p");
    macro.className = "key-macro";
    macro.setAttribute("aria-live", "polite");
    area.append(switcher, keyboard, keyless, macro);
    return area;
}
