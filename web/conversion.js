// One conversion as the command does it, by the converter's own code compiled to
// WebAssembly: the file is put in a folder of the module's memory under its name,
// converted, and the listing read back, or the message line the command writes
// taken instead. The page uses it, and so do the tests in node.
"use strict";

// Starts the module that createMacrolist makes; resolves to convert(name, bytes),
// which gives { listingName, listing, message }: the listing's bytes, or null and
// the message line without its line end.
async function startConverter(createMacrolist) {
    let lines = [];
    const module = await createMacrolist({
        print: (line) => lines.push(line),
        printErr: (line) => lines.push(line),
    });
    const { FS, ccall } = module;
    FS.mkdir("/files");
    FS.chdir("/files");

    return function convert(name, bytes) {
        lines = [];
        FS.writeFile(name, bytes);
        ccall("macrolist_convert", null, ["string"], [name]);
        const listingName = ccall("macrolist_listing_name", "string", ["string"], [name]);
        const message = lines.join("\n");
        const listing = message === "" ? FS.readFile(listingName) : null;
        for (const file of new Set([name, listingName])) {
            try {
                FS.unlink(file);
            } catch (missing) {
                // no listing was written
            }
        }
        return { listingName, listing, message };
    };
}

if (typeof module === "object" && module.exports)
    module.exports = { startConverter };
