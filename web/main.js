// The page's entry, as the build bundles it: the converter's module, its
// WebAssembly and the example file come in with the page's own modules.
import createMacrolist from "macrolist-build/macrolist.js";
import wasmBinary from "macrolist-build/macrolist.wasm";
import example from "macrolist-build/KEYS.BIN";

import { startPage } from "./page.js";

startPage(createMacrolist, wasmBinary, example, "macrolist " + MACROLIST_VERSION + " (web page)");
