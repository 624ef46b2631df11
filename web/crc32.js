// CRC-32 as ZIP files carry it: the reflected IEEE polynomial, a byte at a time
// through a table of 256; whole, or a piece at a time.
const TABLE = new Uint32Array(256);
for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let bit = 0; bit < 8; ++bit)
        c = (c & 1) !== 0 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    TABLE[n] = c;
}

// A CRC-32 under way: start with CRC_START, add each piece, then end it.
export const CRC_START = 0xffffffff;

export function crc32Add(c, bytes) {
    for (let at = 0; at < bytes.length; ++at)
        c = TABLE[(c ^ bytes[at]) & 0xff] ^ (c >>> 8);
    return c;
}

export function crc32End(c) {
    return (c ^ 0xffffffff) >>> 0;
}

// The CRC-32 of the bytes, as an unsigned 32-bit number.
export function crc32(bytes) {
    return crc32End(crc32Add(CRC_START, bytes));
}
