// The bytes of a saved file as the data: URL of a download link: the page makes
// no request, so what a link saves is in the link itself.
import { sliceClock } from "./tasks.js";

// The bytes in base64, a piece of 32 KiB at a time into the string btoa takes.
export function base64Of(bytes) {
    let binary = "";
    for (let i = 0; i < bytes.length; i += 0x8000)
        binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(binary);
}

export function dataUrlOf(bytes, type) {
    return "data:" + type + ";base64," + base64Of(bytes);
}

// The same, for many megabytes, a slice at a time: pieces of a multiple of 3
// bytes encode to base64 that joins up.
export async function dataUrlInSlices(bytes, type, isCurrent) {
    const clock = sliceClock();
    let encoded = "";
    for (let start = 0; start < bytes.length; start += 3 * 0x10000) {
        encoded += base64Of(bytes.subarray(start, start + 3 * 0x10000));
        if (clock.due()) {
            await clock.yield();
            if (!isCurrent())
                return null;
        }
    }
    return "data:" + type + ";base64," + encoded;
}
