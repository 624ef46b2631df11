#!/usr/bin/env node
// Makes the one HTML file of the page: esbuild bundles the page's modules, from
// main.js, with the libraries npm installed (fflate, the code page tables of
// iconv-lite), the converter's module, its WebAssembly and the example file; the
// bundle and the style sheet go into the template, with the libraries' licences,
// so that the page loads from file:// and from any host with nothing to fetch.
//
//     build_page.mjs NPM_DIR MODULE_JS MODULE_WASM EXAMPLE VERSION OUT
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";

if (process.argv.length !== 8) {
    console.error("usage: build_page.mjs NPM_DIR MODULE_JS MODULE_WASM EXAMPLE VERSION OUT");
    process.exit(2);
}
const [npmDir, moduleJs, moduleWasm, example, version, out] = process.argv.slice(2);
const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, "..");
const modules = join(npmDir, "node_modules");
const esbuild = createRequire(join(npmDir, "package.json"))("esbuild");

// What main.js takes from the build: "macrolist-build/NAME".
const built = { "macrolist.js": moduleJs, "macrolist.wasm": moduleWasm, "KEYS.BIN": example };
const fromBuild = {
    name: "macrolist-build",
    setup(build) {
        build.onResolve({ filter: /^macrolist-build\// }, (args) => ({ path: built[args.path.split("/")[1]] }));
    },
};

const bundle = await esbuild.build({
    entryPoints: [join(here, "main.js")],
    bundle: true,
    write: false,
    format: "iife",
    platform: "browser",
    target: "es2022",
    charset: "utf8",
    legalComments: "none",
    nodePaths: [modules],
    plugins: [fromBuild],
    loader: { ".wasm": "binary", ".BIN": "binary" },
    // The converter's module asks for these only when it runs in node.
    external: ["fs", "path", "crypto"],
    define: { MACROLIST_VERSION: JSON.stringify(version) },
    logLevel: "warning",
    // The bundle names each module in a comment by its path from here.
    absWorkingDir: root,
});

// The bundle names what the build folder holds (the converter's module, npm's
// libraries) by their paths from the sources, in its comments and in the keys
// of the modules it wraps, and those differ from one build folder to another:
// they are named by what they are instead, so that every build of the page
// gives the same bytes.
const inBuild = [[relative(root, resolve(npmDir)), "npm"], [relative(root, dirname(resolve(moduleJs))), "build"]];
function withoutBuildFolder(text) {
    for (const [folder, name] of inBuild) {
        const escaped = (folder + "/").replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
        text = text.replace(new RegExp("(// |\")" + escaped, "g"), "$1" + name + "/");
    }
    return text;
}

function licence(name) {
    const { version } = JSON.parse(readFileSync(join(modules, name, "package.json"), "utf8"));
    // Inside a comment, "--" would end it early.
    return { version, text: readFileSync(join(modules, name, "LICENSE"), "utf8").replace(/--/g, "- -") };
}
const fflate = licence("fflate"), iconv = licence("iconv-lite");
// Inside a script element, "</script" would end it early.
const script = withoutBuildFolder(bundle.outputFiles[0].text).replace(/<\/script/gi, "<\\/script");
const parts = {
    // The project's version, which the page shows under its name.
    VERSION: version,
    STYLE: readFileSync(join(here, "page.css"), "utf8"),
    SCRIPT: script,
    FFLATE_VERSION: fflate.version, FFLATE_LICENCE: fflate.text,
    ICONV_VERSION: iconv.version, ICONV_LICENCE: iconv.text,
};
const page = readFileSync(join(here, "page.html"), "utf8").replace(/@([A-Z_]+)@/g, (whole, part) => {
    if (!(part in parts))
        throw new Error("page.html: no part " + whole);
    return parts[part];
});
writeFileSync(out, page);
