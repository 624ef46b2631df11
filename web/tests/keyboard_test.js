#!/usr/bin/env node
// Where the page's keyboard draws each key code, against the converter's own key
// names, as the module built for the page gives them: every named code is drawn
// in exactly the layer its name gives, on the key its base name names; no two
// codes share a key in a layer; the codes with an empty name or none have no key.
//
//     keyboard_test.js BUILD_WEB
import assert from "node:assert/strict";
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

import { startConverter } from "../conversion.js";
import { KEYBOARD_KEYS, KEYBOARD_LAYERS, keyboardMap } from "../keyboard.js";

if (process.argv.length !== 3) {
    console.error("usage: keyboard_test.js BUILD_WEB");
    process.exit(2);
}
const buildWeb = path.resolve(process.argv[2]);
const createMacrolist = createRequire(import.meta.url)(path.join(buildWeb, "web", "macrolist.js"));

// The layer a name's modifiers give, told apart here on their own.
const LAYER_OF_PREFIX = { "": "No modifier", "s+": "Shift", "c+": "Ctrl", "a+": "Alt", "s+c+": "Shift+Ctrl",
                          "s+a+": "Shift+Alt" };

function prefixOf(name) {
    const prefix = /^((?:s\+)?(?:[ca]\+)?)(.+)$/.exec(name);
    return prefix === null ? "" : prefix[1];
}

// Keys every user can name, as they should come out.
const LANDMARKS = [
    ["a+w", "Alt", ["W"]], ["f1", "No modifier", ["F1"]], ["s+f10", "Shift", ["F10"]],
    ["c+@", "Ctrl", ["2"]], ["c+^", "Ctrl", ["6"]], ["c+_", "Ctrl", ["-"]], ["c+\\", "Ctrl", ["\\"]],
    ["c+m", "Ctrl", ["M"]], ["c+enter", "Ctrl", ["Enter"]], ["greyenter", "No modifier", ["Enter"]],
    ["a+<", "Alt", [","]], ["s+a+~", "Shift+Alt", ["`"]], ["a+?", "Alt", ["/"]],
    ["home", "No modifier", ["7", "Home"]], ["c+left", "Ctrl", ["4", "←"]], ["s+c+right", "Shift+Ctrl", ["6", "→"]],
    ["a+greyhome", "Alt", ["Home"]], ["center", "No modifier", ["5"]], ["grey-", "No modifier", ["-"]],
    ["c+grey/", "Ctrl", ["/"]], ["a+tab", "Alt", ["Tab"]],
];

async function main() {
    const wasmBinary = fs.readFileSync(path.join(buildWeb, "web", "macrolist.wasm"));
    const { keyNames } = await startConverter(createMacrolist, { wasmBinary });
    assert.equal(keyNames.length, 256);
    const { layers, layerOf, unplaced, clashes } = keyboardMap(keyNames);
    assert.deepEqual(clashes, [], "no two codes share a key in a layer");
    const keyById = new Map(KEYBOARD_KEYS.map((key) => [key.id, key]));

    let placed = 0;
    keyNames.forEach((name, code) => {
        const where = [];
        layers.forEach((places, layer) => {
            for (const [id, placedCode] of places)
                if (placedCode === code)
                    where.push({ layer: KEYBOARD_LAYERS[layer].name, key: keyById.get(id) });
        });
        // The layer an open file shows for a line of the code: the one it is drawn in.
        assert.equal(layerOf[code], where.length === 0 ? -1 : KEYBOARD_LAYERS.findIndex((l) => l.name === where[0].layer),
                     "code " + code + "'s layer");
        if (!name) {
            assert.deepEqual(where, [], "code " + code + " has no name and no key");
            assert.ok(unplaced.includes(code), "code " + code + " is listed beside the keyboard");
            return;
        }
        assert.ok(where.length >= 1, name + " is drawn");
        assert.ok(where.length <= 2, name + " is drawn on a key, or on a key of each of two blocks");
        for (const { layer } of where)
            assert.equal(layer, LAYER_OF_PREFIX[prefixOf(name)], name + " is drawn in the layer of its name");
        assert.ok(!unplaced.includes(code), name + " is not beside the keyboard");
        ++placed;
    });
    assert.equal(placed, 232, "every name of the table is drawn");
    assert.deepEqual(unplaced, keyNames.flatMap((name, code) => name ? [] : [code]));

    for (const [name, layer, labels] of LANDMARKS) {
        const code = keyNames.indexOf(name);
        assert.ok(code >= 0, name);
        const n = KEYBOARD_LAYERS.findIndex((l) => l.name === layer);
        const shown = Array.from(layers[n]).filter(([, c]) => c === code).map(([id]) => keyById.get(id).label);
        assert.deepEqual(shown.sort(), [...labels].sort(), name + " stands on " + labels.join(" and "));
    }
    console.log("keyboard test: the 232 names drawn, each in its layer, no key with two codes, " +
                unplaced.length + " codes beside the keyboard");
}

main().catch((error) => {
    console.error(error);
    process.exit(1);
});
