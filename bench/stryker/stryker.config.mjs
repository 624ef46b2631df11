// Stryker over the page's modules: each mutant of a module that the node tests
// import is run against those of the tests that reach it (node_tests.mjs), the
// tests that need no browser. Stryker copies web/ alone into its sandbox, so the
// tests find the converter built for the page and the native executable by the
// absolute paths that bench/stryker/run gives in the environment.
//
//     bench/stryker/run BUILD_WEB NATIVE_BUILD
import path from "node:path";

import { importedModules, nodeTests } from "./node_tests.mjs";

const root = path.resolve(import.meta.dirname, "../..");
const here = path.relative(root, import.meta.dirname);

for (const name of ["MACROLIST_BUILD_WEB", "MACROLIST_NATIVE_BUILD"]) {
    if (!process.env[name])
        throw new Error(name + " is not set: run bench/stryker/run BUILD_WEB NATIVE_BUILD");
}

// The page's modules that the tests import, and those that they import in turn:
// the other modules are reached by the browser tests alone, and every mutant of
// theirs would survive here.
const mutate = [...new Set(nodeTests().flatMap(([test]) => importedModules(root, "web/tests/" + test)))].sort();

export default {
    // The command runner knows only whether the command passed: every mutant is
    // run, so none is reported as without coverage.
    testRunner: "command",
    commandRunner: { command: "node " + JSON.stringify(path.join(import.meta.dirname, "node_tests.mjs")) },
    coverageAnalysis: "off",
    mutate,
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
