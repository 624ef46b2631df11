// A resolve hook for node: a package that a page module imports by its bare name
// ("fflate", "iconv-lite/...") is looked up in the node_modules folder the build
// installed (build-web/web/npm/node_modules), as esbuild finds it when it bundles
// the page, so that a node test runs the page's modules with the pinned libraries
// and no install of its own. Relative and absolute paths, URLs and node's own
// modules resolve as usual.
//
//     module.register("./npm_resolve.mjs", import.meta.url, { data: { nodeModules } })
import path from "node:path";
import { pathToFileURL } from "node:url";

let parentURL = null;

export function initialize({ nodeModules }) {
    // Resolved as though imported by a file beside the folder, which node's own
    // lookup then finds.
    parentURL = pathToFileURL(path.join(path.dirname(path.resolve(nodeModules)), "npm_resolve")).href;
}

const BARE = /^(?![./]|[a-z][a-z0-9+.-]*:)/i;

export function resolve(name, context, nextResolve) {
    if (parentURL !== null && BARE.test(name) && !name.startsWith("#"))
        return nextResolve(name, { ...context, parentURL });
    return nextResolve(name, context);
}
