#!/usr/bin/env node
// The node tests of the web page, as Stryker's command runner runs them on a
// mutant, in its sandbox (a copy of web/): only the tests that import the module
// the mutant is in, directly or through other modules, the quickest first, the
// first to fail ending the run. A test that cannot reach the mutant would pass
// whatever it does, and module_test.js alone takes seconds. With no mutant
// active, as in Stryker's first run, every test runs.
//
//     node bench/stryker/node_tests.mjs    (in the sandbox; MACROLIST_BUILD_WEB and MACROLIST_NATIVE_BUILD set)
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

// The tests, the quickest first, each with its arguments: the builds as the
// environment names them, and the examples beside this folder.
export function nodeTests() {
    const buildWeb = process.env.MACROLIST_BUILD_WEB ?? "", native = process.env.MACROLIST_NATIVE_BUILD ?? "";
    const examples = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../examples");
    return [
        ["collection_test.js"],
        ["keyboard_test.js", buildWeb],
        ["zip_test.js", buildWeb],
        ["module_test.js", buildWeb, path.join(native, "macrolist"), examples],
    ];
}

// The page's modules (web/*.js) that a file imports, and those they import in
// turn, as paths from the folder that holds web/.
export function importedModules(root, file) {
    const found = new Set();
    const visit = (from) => {
        for (const [, relative] of fs.readFileSync(from, "utf8").matchAll(/(?:from|import\()\s*"(\.\.?\/[^"]+)"/g)) {
            const imported = path.resolve(path.dirname(from), relative);
            if (!found.has(imported)) {
                found.add(imported);
                visit(imported);
            }
        }
    };
    visit(path.join(root, file));
    return [...found].map((imported) => path.relative(root, imported)).filter((name) => /^web\/[^/]+\.js$/.test(name));
}

// The module that holds the mutant, in the sandbox's instrumented copies: the
// one that asks whether the mutant is active.
function moduleOfMutant(root, id) {
    const asked = new RegExp("stryMutAct_\\w+\\(\"" + id + "\"\\)");
    const modules = fs.readdirSync(path.join(root, "web")).filter((name) => name.endsWith(".js"));
    const found = modules.find((name) => asked.test(fs.readFileSync(path.join(root, "web", name), "utf8")));
    return found === undefined ? null : "web/" + found;
}

function main() {
    const root = process.cwd();
    const tests = nodeTests();
    const mutant = process.env.__STRYKER_ACTIVE_MUTANT__;
    const mutated = mutant === undefined ? null : moduleOfMutant(root, mutant);
    for (const [test, ...args] of tests) {
        const file = "web/tests/" + test;
        if (mutated !== null && !importedModules(root, file).includes(mutated))
            continue;
        const run = spawnSync(process.execPath, [file, ...args], { cwd: root, stdio: "inherit" });
        if (run.status !== 0)
            process.exit(run.status ?? 1);
    }
}

if (process.argv[1] === fileURLToPath(import.meta.url))
    main();
