// SHA-256 digests by the browser's own Web Crypto, as a report ties each listing
// to the bytes it was made from.

// Resolves to the SHA-256 digest of the bytes, 32 bytes.
export async function sha256(bytes) {
    return new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
}

const HEX = Array.from({ length: 256 }, (_, byte) => byte.toString(16).padStart(2, "0"));

// A digest in lower-case hexadecimal, as sha256sum prints it.
export function hexOf(digest) {
    let text = "";
    for (const byte of digest)
        text += HEX[byte];
    return text;
}

// How many digests are made at once: their results come back a few at a time,
// and never all in one task.
const AT_ONCE = 32;

// Digests made one after another, AT_ONCE at a time: add(bytes, done) has the
// digest of the bytes made, then done(digest) called; finished() resolves once
// every digest added is made.
export function digestQueue() {
    const waiting = [];
    let making = 0, whenIdle = null;
    const next = () => {
        while (making < AT_ONCE && waiting.length > 0) {
            const [bytes, done] = waiting.shift();
            ++making;
            sha256(bytes).then(done).finally(() => {
                --making;
                next();
            });
        }
        if (making === 0 && whenIdle !== null) {
            whenIdle();
            whenIdle = null;
        }
    };
    return {
        add(bytes, done) {
            waiting.push([bytes, done]);
            next();
        },
        finished: () => making === 0 && waiting.length === 0 ? Promise.resolve() :
            new Promise((resolve) => { whenIdle = resolve; }),
    };
}
