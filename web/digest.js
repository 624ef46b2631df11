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
