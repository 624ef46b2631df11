// Where each key code stands on a US PC enhanced keyboard (101 keys), worked out
// from the converter's own key names: a name's modifiers give the layer (none,
// Shift, Ctrl, Alt, Shift+Ctrl, Shift+Alt), its base name the key. The "grey"
// names stand on the cursor block, the grey keypad operators and the keypad
// Enter; the plain cursor names (home, up, ..., del) on the numeric keypad, and,
// in a layer where the cursor block has no names of its own (all but Alt), on the
// cursor block too, which gives the same codes there. A control character's name
// (c+@ to c+_) stands on the key that shows its sign. The page draws the keyboard
// from this; a test in node checks it against the key names.

export const KEYBOARD_LAYERS = [
    { prefix: "", name: "No modifier", short: "" },
    { prefix: "s+", name: "Shift", short: "Shift+" },
    { prefix: "c+", name: "Ctrl", short: "Ctrl+" },
    { prefix: "a+", name: "Alt", short: "Alt+" },
    { prefix: "s+c+", name: "Shift+Ctrl", short: "Shift+Ctrl+" },
    { prefix: "s+a+", name: "Shift+Alt", short: "Shift+Alt+" },
];

// The keyboard's three blocks, row by row: each key [label, base names, width,
// height, spoken name], widths and heights in keys; a number alone is a gap. A
// label is short enough for its key on a narrow screen ("Bksp"); the spoken name
// holds the label and the key's full name ("Bksp (Backspace)"), so that a voice
// that says what it sees finds the key.
export const KEYBOARD_BLOCKS = [
    {
        name: "main", width: 15, rows: [
            [["Esc", ["esc"]], 1, ["F1", ["f1"]], ["F2", ["f2"]], ["F3", ["f3"]], ["F4", ["f4"]], 0.5,
             ["F5", ["f5"]], ["F6", ["f6"]], ["F7", ["f7"]], ["F8", ["f8"]], 0.5,
             ["F9", ["f9"]], ["F10", ["f10"]], ["F11", ["f11"]], ["F12", ["f12"]]],
            [["`", ["~"], 1, 1, "` (Backquote)"], ["1", ["1"]], ["2", ["2", "@"]], ["3", ["3"]], ["4", ["4"]],
             ["5", ["5"]], ["6", ["6", "^"]], ["7", ["7"]], ["8", ["8"]], ["9", ["9"]], ["0", ["0"]],
             ["-", ["-", "_"], 1, 1, "- (Minus)"], ["=", ["="], 1, 1, "= (Equals)"], ["Bksp", ["backspace"], 2, 1, "Bksp (Backspace)"]],
            [["Tab", ["tab"], 1.5], ...Array.from("qwertyuiop", (c) => [c.toUpperCase(), [c]]),
             ["[", ["["], 1, 1, "[ (Left bracket)"], ["]", ["]"], 1, 1, "] (Right bracket)"],
             ["\\", ["\\"], 1.5, 1, "\\ (Backslash)"]],
            [["Caps", [], 1.75, 1, "Caps Lock"], ...Array.from("asdfghjkl", (c) => [c.toUpperCase(), [c]]),
             [";", [";"], 1, 1, "; (Semicolon)"], ["'", ["'"], 1, 1, "' (Quote)"], ["Enter", ["enter"], 2.25]],
            [["Shift", [], 2.25], ...Array.from("zxcvbnm", (c) => [c.toUpperCase(), [c]]),
             [",", ["<"], 1, 1, ", (Comma)"], [".", [">"], 1, 1, ". (Full stop)"], ["/", ["?"], 1, 1, "/ (Slash)"],
             ["Shift", [], 2.75]],
            [["Ctrl", [], 1.5], 1, ["Alt", [], 1.5], ["", [], 7, 1, "Space"],
             ["Alt", [], 1.5], 1, ["Ctrl", [], 1.5]],
        ],
    },
    {
        name: "cursor", width: 3, rows: [
            [["PrtSc", [], 1, 1, "Print Screen"], ["ScrLk", [], 1, 1, "Scroll Lock"], ["Pause", []]],
            [["Ins", ["greyins"], 1, 1, "Ins (Insert)"], ["Home", ["greyhome"]], ["PgUp", ["greypgup"], 1, 1, "PgUp (Page Up)"]],
            [["Del", ["greydel"], 1, 1, "Del (Delete)"], ["End", ["greyend"]], ["PgDn", ["greypgdn"], 1, 1, "PgDn (Page Down)"]],
            [],
            [1, ["↑", ["greyup"], 1, 1, "↑ (Up)"]],
            [["←", ["greyleft"], 1, 1, "← (Left)"], ["↓", ["greydown"], 1, 1, "↓ (Down)"],
             ["→", ["greyright"], 1, 1, "→ (Right)"]],
        ],
    },
    {
        name: "keypad", width: 4, rows: [
            [],
            [["Num", [], 1, 1, "Num Lock"], ["/", ["grey/"], 1, 1, "keypad /"],
             ["*", ["grey*"], 1, 1, "keypad *"], ["-", ["grey-"], 1, 1, "keypad -"]],
            [["7", ["home"], 1, 1, "keypad 7 (Home)"], ["8", ["up"], 1, 1, "keypad 8 (Up)"],
             ["9", ["pgup"], 1, 1, "keypad 9 (Page Up)"], ["+", ["grey+"], 1, 2, "keypad +"]],
            [["4", ["left"], 1, 1, "keypad 4 (Left)"], ["5", ["center"], 1, 1, "keypad 5 (Center)"],
             ["6", ["right"], 1, 1, "keypad 6 (Right)"]],
            [["1", ["end"], 1, 1, "keypad 1 (End)"], ["2", ["down"], 1, 1, "keypad 2 (Down)"],
             ["3", ["pgdn"], 1, 1, "keypad 3 (Page Down)"], ["Enter", ["greyenter"], 1, 2, "keypad Enter"]],
            [["0", ["ins"], 2, 1, "keypad 0 (Insert)"], [".", ["del"], 1, 1, "keypad . (Delete)"]],
        ],
    },
];

// The keys of every block, each { id, block, label, spoken, bases, column, row,
// width, height }: columns and widths in quarters of a key.
function keyboardKeys() {
    const keys = [];
    for (const block of KEYBOARD_BLOCKS) {
        block.rows.forEach((row, rowNumber) => {
            let column = 0;
            for (const key of row) {
                if (typeof key === "number") {
                    column += key * 4;
                    continue;
                }
                const [label, bases, width = 1, height = 1, spoken = label] = key;
                keys.push({ id: keys.length, block: block.name, label, spoken, bases, column, row: rowNumber,
                            width: width * 4, height });
                column += width * 4;
            }
        });
    }
    return keys;
}

export const KEYBOARD_KEYS = keyboardKeys();

// A key name as layer and base: the modifiers in front, each "s+", "c+" or "a+".
export function layerAndBase(name) {
    let rest = name;
    let prefix = "";
    while (/^[sca]\+./.test(rest)) {
        prefix += rest.slice(0, 2);
        rest = rest.slice(2);
    }
    return { layer: KEYBOARD_LAYERS.findIndex((layer) => layer.prefix === prefix), base: rest };
}

// Where every key code stands, from the key names: layers[n] maps a key's id to
// the code it stands for in layer n; layerOf[code] is the layer a code stands in,
// or -1 for a code of no key; unplaced holds the codes of no key (an empty name,
// or a slot with no entry); clashes, the codes that found their key taken by
// another in their layer, which the names never bring about.
export function keyboardMap(keyNames) {
    const layers = KEYBOARD_LAYERS.map(() => new Map());
    const layerOf = keyNames.map(() => -1);
    const unplaced = [], clashes = [];
    const cursorNames = new Set(["home", "up", "pgup", "left", "center", "right", "end", "down", "pgdn", "ins",
                                 "del"]);
    const parsed = keyNames.map((name) => name ? layerAndBase(name) : null);
    // The layers in which the cursor block has names of its own.
    const greyCursor = new Set(parsed.filter((p) => p !== null && p.base.startsWith("grey") &&
                                                    cursorNames.has(p.base.slice(4))).map((p) => p.layer));
    parsed.forEach((name, code) => {
        if (name === null || name.layer < 0) {
            unplaced.push(code);
            return;
        }
        const bases = [name.base];
        if (cursorNames.has(name.base) && !greyCursor.has(name.layer))
            bases.push("grey" + name.base);
        const keys = KEYBOARD_KEYS.filter((key) => bases.some((base) => key.bases.includes(base)));
        if (keys.length === 0)
            unplaced.push(code);
        else
            layerOf[code] = name.layer;
        for (const key of keys) {
            if (layers[name.layer].has(key.id))
                clashes.push(code);
            else
                layers[name.layer].set(key.id, code);
        }
    });
    return { layers, layerOf, unplaced, clashes };
}

