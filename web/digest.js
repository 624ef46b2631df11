// SHA-256 of what the page reads, by the converter's own code compiled into its
// module, the same as macrolist-check's, so that both reports give one checksum
// for one file: a file read whole at once, or a long one a piece at a time in
// bounded memory (Web Crypto has no digest that takes pieces).

// The module keeps a digest in each of its slots: one for a file whole at once,
// one for the long file whose pieces come over time, one after another.
const WHOLE = 0, PIECES = 1;

// Digests with the started module: of(chunks) gives the SHA-256 of the chunks,
// one after another, in lower-case hexadecimal; pieces() starts the digest of
// pieces that come over time, { add(bytes), finish() }, one such at a time.
export function startDigests(module) {
    const buffer = module._macrolist_digest_buffer();
    const room = module._macrolist_digest_buffer_size();
    const add = (slot, bytes) => {
        for (let at = 0; at < bytes.length; at += room) {
            const piece = bytes.subarray(at, at + room);
            module.HEAPU8.set(piece, buffer);
            module._macrolist_digest_add(slot, piece.length);
        }
    };
    const finish = (slot) => module.UTF8ToString(module._macrolist_digest_finish(slot));
    let piecesOpen = false;
    return {
        of(chunks) {
            module._macrolist_digest_start(WHOLE);
            for (const chunk of chunks)
                add(WHOLE, chunk);
            return finish(WHOLE);
        },
        pieces() {
            if (piecesOpen)
                throw new Error("one digest of pieces at a time");
            piecesOpen = true;
            module._macrolist_digest_start(PIECES);
            return {
                add: (bytes) => add(PIECES, bytes),
                finish() {
                    piecesOpen = false;
                    return finish(PIECES);
                },
                drop() {
                    piecesOpen = false;
                },
            };
        },
    };
}
