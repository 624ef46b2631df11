// A resolve hook for node: a bare specifier ("fflate", "iconv-lite/...") that a
// page module imports is looked up in the node_modules folder the build installed
// (build-web/web/npm/node_modules), as esbuild finds it when it bundles the page,
// so that a node test runs the page's modules with the pinned libraries and no
// install of its own. Relative and absolute specifiers and node's own modules
// resolve as usual.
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

export function resolve(specifier, context, nextResolve) {
    if (parentURL !== null && BARE.test(specifier) && !specifier.startsWith("#"))
        return nextResolve(specifier, { ...context, parentURL });
    return nextResolve(specifier, context);
}
