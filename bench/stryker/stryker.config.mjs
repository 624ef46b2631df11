// Stryker over the page's modules: each mutant of a module that the node tests
// import is run against those tests, the ones that need no browser. Stryker
// copies web/ alone into its sandbox, so the tests find the converter built for
// the page, the native executable and the examples by absolute paths, given by
// bench/stryker/run in the environment.
//
//     bench/stryker/run BUILD_WEB NATIVE_BUILD
import fs from "node:fs";
import path from "node:path";

const root = path.resolve(import.meta.dirname, "../..");
const here = path.relative(root, import.meta.dirname);
const TESTS = ["collection_test.js", "keyboard_test.js", "zip_test.js", "module_test.js"];

function given(name) {
    const value = process.env[name];
    if (!value)
        throw new Error(name + " is not set: run bench/stryker/run BUILD_WEB NATIVE_BUILD");
    return path.resolve(value);
}
const buildWeb = given("MACROLIST_BUILD_WEB"), native = given("MACROLIST_NATIVE_BUILD");
const examples = path.join(root, "examples");

// The page's modules that the tests import, and those that they import in turn:
// the other modules are reached by the browser tests alone, and every mutant of
// theirs would survive here.
function importedModules() {
    const found = new Set();
    const visit = (file) => {
        for (const [, relative] of fs.readFileSync(file, "utf8").matchAll(/(?:from|import\()\s*"(\.\.?\/[^"]+)"/g)) {
            const imported = path.resolve(path.dirname(file), relative);
            if (!found.has(imported)) {
                found.add(imported);
                visit(imported);
            }
        }
    };
    for (const test of TESTS)
        visit(path.join(root, "web", "tests", test));
    return [...found].map((file) => path.relative(root, file)).filter((file) => /^web\/[^/]+\.js$/.test(file)).sort();
}

// The quick tests first: the first to fail ends the run of a mutant.
const run = {
    "collection_test.js": [],
    "keyboard_test.js": [buildWeb],
    "zip_test.js": [buildWeb],
    "module_test.js": [buildWeb, path.join(native, "macrolist"), examples],
};
const command = TESTS.map((test) => ["node", "web/tests/" + test, ...run[test]].map((word) => JSON.stringify(word))
                                                                                .join(" ")).join(" && ");

export default {
    // The command runner knows only whether the command passed: every mutant is
    // run, so none is reported as without coverage.
    testRunner: "command",
    commandRunner: { command },
    coverageAnalysis: "off",
    mutate: importedModules(),
    // Only web/ goes into the sandbox: not the builds, nor the rest of the tree.
    ignorePatterns: ["/*", "!/web"],
    // Plain JavaScript: no type checks to turn off (web/page.html is no script).
    disableTypeChecks: false,
    concurrency: 4,
    // A mutant's run is taken for one that never ends half a minute past the
    // first run's time (twice that): on a machine that other work loads, a run
    // takes many times as long as on an idle one.
    timeoutFactor: 2,
    timeoutMS: 30000,
    tempDirName: here + "/.stryker-tmp",
    reporters: ["clear-text", "progress", "html", "json"],
    clearTextReporter: { allowColor: false, reportMutants: true, reportScoreTable: true },
    htmlReporter: { fileName: here + "/reports/mutation.html" },
    jsonReporter: { fileName: here + "/reports/mutation.json" },
};
