// An open file's keyboard: which keys carry a macro, at a glance. A radio group
// picks the layer (no modifier, Shift, Ctrl, Alt, Shift+Ctrl, Shift+Alt), each
// with the number of macros it holds, the first that holds one chosen first;
// only the chosen layer's keys are drawn, and every key that has a macro there is
// marked. Pointing at such a key or focusing it shows its macro, the listing's
// line; pressing it brings that line into view and marks it, and the key stands
// out as the marked line's. A file opened at a line (a match of a search) shows
// the layer of that line's key, the key marked. The codes that have a macro but
// no key (empty names, and 253 to 255) are listed beside it.
import { KEYBOARD_BLOCKS, KEYBOARD_KEYS, KEYBOARD_LAYERS } from "./keyboard.js";

let keyboardsDrawn = 0;  // names each keyboard's layer switch apart

// The spoken name of a key in a layer: "Alt+W", "Ctrl+keypad 4 (Left)".
function spokenKey(layer, key) {
    return KEYBOARD_LAYERS[layer].short + key.spoken;
}

// Makes the element stand for line n: its title is the line; pointing at it or
// focusing it shows the line in the keyboard's place for it; pressing it marks
// the line, and marked(), the element.
function standForLine(element, lines, macroShown, n, marked) {
    element.dataset.macro = "";
    element.title = lines.textOf(n);
    const show = () => {
        macroShown.textContent = lines.textOf(n);
    };
    element.addEventListener("mouseenter", show);
    element.addEventListener("focus", show);
    element.addEventListener("click", () => {
        lines.mark(n);
        marked();
    });
}

// The keys of the marked line's code stand out, as the line does.
function markCode(area, code) {
    for (const key of area.querySelectorAll("[data-code]"))
        key.classList.toggle("marked", code !== undefined && key.dataset.code === String(code));
}

function drawKey(layer, key, code, lineOf, lines, macroShown, marked) {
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
    element.textContent = key.label;
    element.style.gridColumn = key.column + 1 + " / span " + key.width;
    element.style.gridRow = key.row + 1 + " / span " + key.height;
    if (hasMacro)
        standForLine(element, lines, macroShown, lineOf.get(code), () => marked(code));
    return element;
}

// Draws the keys of one layer into the keyboard element.
function drawLayer(keyboard, places, n, lineOf, lines, macroShown, marked) {
    keyboard.dataset.layer = KEYBOARD_LAYERS[n].name;
    keyboard.replaceChildren(...KEYBOARD_BLOCKS.map((block) => {
        const blockElement = document.createElement("div");
        blockElement.className = "block " + block.name;
        blockElement.style.gridTemplateColumns = "repeat(" + block.width * 4 + ", 1fr)";
        for (const key of KEYBOARD_KEYS) {
            if (key.block === block.name)
                blockElement.append(drawKey(n, key, places.layers[n].get(key.id), lineOf, lines, macroShown, marked));
        }
        return blockElement;
    }));
}

// Draws the keyboard of a listing whose line n is for key code lineKeys[n], with
// places, where every code stands (keyboardMap), and lines: { textOf(n), the
// text of line n as shown; mark(n), which brings it into view and marks it };
// shownCode, when given, is the code of the line the file was opened at, whose
// layer is shown first and whose key is marked.
export function drawKeyboard(lineKeys, places, lines, shownCode) {
    const lineOf = new Map(Array.from(lineKeys, (code, n) => [code, n]));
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
    const macroShown = document.createElement("p");
    macroShown.className = "key-macro";
    macroShown.setAttribute("aria-live", "polite");

    // The macros of each layer; the layer of the line opened at is shown first,
    // else the first layer that holds one.
    const counts = places.layers.map((layerPlaces) =>
        new Set(Array.from(layerPlaces.values()).filter((code) => lineOf.has(code))).size);
    const shownLayer = shownCode === undefined ? -1 : places.layerOf[shownCode] ?? -1;
    const first = shownLayer >= 0 ? shownLayer : Math.max(counts.findIndex((count) => count > 0), 0);
    let markedCode = shownCode;
    const marked = (code) => {
        markedCode = code;
        markCode(area, code);
    };
    KEYBOARD_LAYERS.forEach((layer, n) => {
        const label = document.createElement("label");
        const choice = document.createElement("input");
        choice.type = "radio";
        choice.name = group;
        choice.value = n;
        choice.checked = n === first;
        label.append(choice, " " + layer.name + " (" + counts[n] + ")");
        switcher.append(label);
    });
    drawLayer(keyboard, places, first, lineOf, lines, macroShown, marked);
    switcher.addEventListener("change", (event) => {
        drawLayer(keyboard, places, Number(event.target.value), lineOf, lines, macroShown, marked);
        markCode(area, markedCode);
    });

    const keyless = document.createElement("div");
    keyless.className = "keyless";
    const codes = places.unplaced.filter((code) => lineOf.has(code));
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
            standForLine(button, lines, macroShown, lineOf.get(code), () => marked(code));
            item.append(button);
            list.append(item);
        }
        keyless.append(heading, list);
    }
    area.append(switcher, keyboard, keyless, macroShown);
    markCode(area, markedCode);
    return area;
}
