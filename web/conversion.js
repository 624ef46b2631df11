// One conversion as the command does it, by the converter's own code compiled to
// WebAssembly: the file is put in a folder of the module's memory under its path,
// converted, and the listing it wrote taken from the module's memory, with its
// SHA-256 and where its typed text stands, or the message line the command
// writes taken instead, with the reason for a refusal. A table that converts is
// kept, its first TABLE_BYTES bytes, so that its remnants and its record can be
// had again from the converter when asked for. The page uses it, and so do the
// tests in node.
import { startDigests } from "./digest.js";

// The bytes of a file that a conversion reads: its table. No more is ever needed.
export const TABLE_BYTES = 4608;
// The nodes of a table.
const NODES = 1024;

// The name a path is converted under in the module's memory: of the same length
// and with the same last part, so that the converter names the listing, and
// refuses a file, as the command would for that path; but kept inside the working
// folder, as a path from a ZIP file may point anywhere: a leading slash, and a
// ".." folder before the last part, become underscores, and so does a zero byte.
export function nameInMemory(path) {
    const parts = path.replace(/\0/g, "_").replace(/^\/+/, (slashes) => "_".repeat(slashes.length)).split("/");
    for (let i = 0; i + 1 < parts.length; ++i) {
        if (parts[i] === "..")
            parts[i] = "__";
    }
    return parts.join("/");
}

// The bytes the conversions keep (listings, their lines, where their typed text
// stands) are copied into blocks of a few megabytes, each shared by thousands of
// files, not into an array buffer of their own each: the browser then tracks a
// few buffers for a collection, not tens of thousands, and collects its garbage
// in short pauses.
const BLOCK_BYTES = 4 * 1024 * 1024;
let block = new ArrayBuffer(BLOCK_BYTES), blockUsed = 0;

// A copy of the view's bytes, as a view of the same kind into a block.
function kept(view) {
    const size = view.byteLength;
    const aligned = (blockUsed + 7) & ~7;
    if (aligned + size > block.byteLength) {
        block = new ArrayBuffer(Math.max(BLOCK_BYTES, size));
        blockUsed = 0;
    }
    const at = (blockUsed + 7) & ~7;
    const copy = new view.constructor(block, at, view.length);
    copy.set(view);
    blockUsed = at + size;
    return copy;
}

// What macrolist_refusal says of a refused file.
const REFUSALS = [null, "too-short", "table"];

// Starts the module that createMacrolist makes, with the settings given (the
// page hands it its WebAssembly); resolves to { convert, startBatch, keyNames,
// digests }: digests, as digest.js makes them, by the module's SHA-256.
//
// startBatch() gives the conversions that follow a fresh folder, so that the
// folders made for one collection's paths play no part in the next one's.
//
// convert(path, bytes) converts the file of that path and bytes (null: a file that
// could not be read, which the converter cannot open), and gives { listingName
// (for a listing, or a message that names it; else ""), listing, message,
// refusal, detail, listingSha256, lineEnds, lineKeys, typedRuns, table,
// remnantNodes }: the listing's
// bytes, or null and the message line without its line end; for an "Invalid
// macro file" message, why the converter refused the file ("too-short": fewer
// bytes than a table; "table": a whole table, damaged), else null, and in the
// words every view gives (detail, else ""); and for a listing, its SHA-256 in
// lower-case hexadecimal, where each of its lines ends (before its line end),
// the key code it is for, and where its typed text stands: pairs of offsets,
// the start and end of what stands between the quotes of each run of typed
// characters; for a listing, or a refusal of a whole table ("table"), the
// table's bytes, and how many nodes its remnants hold.
//
// remnantsOf(table) gives the remnants of a table, one that converted or a
// damaged one: { bytes,
// lineEnds, firsts, nodesOf(n), notShown }, the lines that show them as the
// listing shows macros ("node 2 Macro "pass""), each line's first node and all
// its nodes, and how many remnants of NUL bytes alone were counted, not shown.
// recordOf(table) gives the members "macros" and "remnants" of its JSON record,
// as macrolist-check writes them, as UTF-8 bytes in pieces.
//
// keyNames[k] is the converter's own name of key code k: a text, "" for an empty
// name, or null for a slot with no entry (printed "(null)").
export async function startConverter(createMacrolist, settings = {}) {
    let lines = [], recordPieces = [];
    const module = await createMacrolist(Object.assign({
        print: (line) => lines.push(line),
        printErr: (line) => lines.push(line),
        recordPiece: (at, length) => recordPieces.push(module.HEAPU8.slice(at, at + length)),
    }, settings));
    const { FS, ccall } = module;
    FS.mkdir("/files");
    let batches = 0, folders = new Set();
    const startBatch = () => {
        const folder = "/files/" + ++batches;
        FS.mkdir(folder);
        FS.chdir(folder);
        folders = new Set();
    };
    startBatch();
    const listingNameOf = (name) => ccall("macrolist_listing_name", "string", ["string"], [name]);

    const keyNames = [];
    for (let k = 0; k < 256; ++k) {
        const name = module._macrolist_key_name(k);
        keyNames.push(name === 0 ? null : module.UTF8ToString(name));
    }

    function convert(path, bytes) {
        const name = nameInMemory(path);
        let placed = false;
        if (bytes !== null) {
            try {
                const folder = name.slice(0, Math.max(name.lastIndexOf("/"), 0));
                if (folder !== "" && !folders.has(folder)) {
                    FS.mkdirTree(FS.cwd() + "/" + folder);
                    folders.add(folder);
                }
                FS.writeFile(name, bytes);
                placed = true;
            } catch (cannotPlace) {
                // the converter finds no file there, and says so
            }
        }
        lines = [];
        ccall("macrolist_convert", null, ["string"], [name]);
        let message = lines.join("\n");
        // A message that names the listing, and a listing, need its name; the
        // message names the file, or its listing, by the path given.
        const listed = message === "" || /^Unable to (create|write) /.test(message);
        const listingName = listed ? listingNameOf(path) : "";
        const memoryListingName = !listed ? "" : name === path ? listingName : listingNameOf(name);
        for (const [inMemory, given] of [[name, path], [memoryListingName, listingName]]) {
            if (inMemory !== "" && message.endsWith('"' + inMemory + '"')) {
                message = message.slice(0, message.length - inMemory.length - 1) + given + '"';
                break;
            }
        }
        const result = { listingName, listing: null, message, refusal: null, detail: "", listingSha256: null,
                         lineEnds: null, lineKeys: null, typedRuns: null, table: null, remnantNodes: null };
        if (message.startsWith("Invalid macro file ")) {
            result.refusal = REFUSALS[ccall("macrolist_refusal", "number", ["string"], [name])];
            result.detail = ccall("macrolist_refusal_detail", "string", ["string"], [name]);
            // A whole table, damaged: it is kept too, for its remnants and its
            // record, which a damaged key macro file has as a listed one does.
            if (result.refusal === "table") {
                result.table = kept(bytes.subarray(0, TABLE_BYTES));
                result.remnantNodes = module._macrolist_remnant_nodes();
            }
        } else if (message.startsWith("Unable to create ")) {
            // In the module's memory a listing is refused only where it would be
            // the file itself (KEYS.kbl).
            result.detail = module.UTF8ToString(module._macrolist_listing_is_the_file());
        } else if (message === "") {
            const listing = module._macrolist_listing_bytes();
            result.listing = kept(module.HEAPU8.subarray(listing, listing + module._macrolist_listing_length()));
            result.listingSha256 = module.UTF8ToString(module._macrolist_listing_sha256());
            const count = module._macrolist_line_count();
            const ends = module._macrolist_line_ends(), keys = module._macrolist_line_keys();
            result.lineEnds = kept(module.HEAPU32.subarray(ends / 4, ends / 4 + count));
            result.lineKeys = kept(module.HEAPU8.subarray(keys, keys + count));
            const runs = module._macrolist_typed_runs() / 4;
            result.typedRuns = kept(module.HEAPU32.subarray(runs, runs + 2 * module._macrolist_typed_run_count()));
            result.table = kept(bytes.subarray(0, TABLE_BYTES));
            result.remnantNodes = module._macrolist_remnant_nodes();
        }
        // The file placed, and the listing when one was written, go again.
        const written = message === "" || message.startsWith("Unable to write ");
        for (const file of new Set([placed ? name : "", written ? memoryListingName : ""])) {
            try {
                if (file !== "")
                    FS.unlink(file);
            } catch (missing) {
                // gone already
            }
        }
        return result;
    }

    // Loads the table again, a damaged one too.
    function load(table) {
        module.HEAPU8.set(table, module._macrolist_table_buffer());
        module._macrolist_load_table();
    }

    function remnantsOf(table) {
        load(table);
        module._macrolist_write_remnant_lines();
        const bytes = module._macrolist_remnant_bytes(), count = module._macrolist_remnant_line_count();
        const ends = module._macrolist_remnant_line_ends() / 4, firsts = module._macrolist_remnant_line_firsts() / 2;
        const afterAt = module._macrolist_remnant_after() / 2;
        const after = module.HEAP16.slice(afterAt, afterAt + NODES);
        const firstNodes = module.HEAP16.slice(firsts, firsts + count);
        return {
            bytes: module.HEAPU8.slice(bytes, bytes + module._macrolist_remnant_length()),
            lineEnds: module.HEAPU32.slice(ends, ends + count),
            firsts: firstNodes,
            nodesOf(n) {
                const nodes = [];
                for (let i = firstNodes[n]; i >= 0; i = after[i])
                    nodes.push(i);
                return nodes;
            },
            notShown: module._macrolist_remnants_not_written(),
        };
    }

    function recordOf(table) {
        load(table);
        recordPieces = [];
        module._macrolist_record();
        const pieces = recordPieces;
        recordPieces = [];
        return pieces;
    }
    return { convert, startBatch, keyNames, digests: startDigests(module), remnantsOf, recordOf,
             disk: diskCalls(module) };
}

// How the disk reader found a file, by the number the module hands over.
const FOUND = ["directory", "deleted", "free space", "metadata"];

// The module's disk reader (disk/disk_image.h), one image at a time:
// looksLikeImage(bytes) of a file's first bytes; start(size, found) starts an
// image of size bytes, found({ path, shortName, found, size, extents, readable,
// detail }) told of each file; next() gives the range to read next, { offset,
// length }, or null when done; give(bytes) hands over its bytes; then
// startFreeSpace() and next() and give() again search the free clusters, and
// freeSpaceProgress() says how far, { searched, total }; summary() what was
// found; unpacked() an ImageDisk image's sectors, a copy, or null.
function diskCalls(module) {
    const buffer = module._macrolist_disk_buffer();
    const room = module._macrolist_disk_buffer_size();
    const text = (at) => module.UTF8ToString(at);
    let told = null;
    module.diskFile = (path, shortName, found, size, extents, count, readable, detail) => {
        const list = [];
        for (let n = 0; n < count; ++n)
            list.push({ offset: module.HEAPF64[extents / 8 + 2 * n], length: module.HEAPF64[extents / 8 + 2 * n + 1] });
        told({ path: text(path), shortName: text(shortName), found: FOUND[found], size, extents: list,
               readable: readable !== 0, detail: text(detail) });
    };
    const put = (bytes) => {
        const length = Math.min(bytes.length, room);
        module.HEAPU8.set(bytes.subarray(0, length), buffer);
        return length;
    };
    return {
        looksLikeImage: (bytes) => module._macrolist_looks_like_disk_image(put(bytes)) === 1,
        start(size, found) {
            told = found;
            module._macrolist_disk_start(size);
        },
        next: () => module._macrolist_disk_next() === 0 ? null :
            { offset: module._macrolist_disk_request_offset(), length: module._macrolist_disk_request_length() },
        give: (bytes) => module._macrolist_disk_give(put(bytes)),
        startFreeSpace: () => module._macrolist_disk_start_free_space(),
        freeSpaceProgress: () => ({ searched: module._macrolist_disk_free_space_searched(),
                                    total: module._macrolist_disk_free_space_total() }),
        summary() {
            const at = module._macrolist_disk_summary() / 8;
            const [isImage, imageDisk, volumes, fatBits, files, deleted, freeSpace, unreadable] =
                module.HEAPF64.slice(at, at + 8);
            return { isImage: isImage === 1, imageDisk: imageDisk === 1, volumes, fatBits, files, deleted,
                     freeSpace, unreadable };
        },
        unpacked() {
            const length = module._macrolist_disk_unpacked_length();
            const at = module._macrolist_disk_unpacked();
            return length === 0 ? null : module.HEAPU8.slice(at, at + length);
        },
    };
}

