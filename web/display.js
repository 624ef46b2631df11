// How a listing is shown: its bytes as text to read. CR LF is a line break, the
// bytes above 127 are the characters the chosen code page draws for them (high,
// a string of 128), and the other control bytes are shown in caret notation (^A
// for byte 1, ^[ for 27, ^? for 127), marked, which every font can draw. The
// saved listings keep their bytes.

function isControl(byte) {
    return byte < 32 || byte === 127;
}

function caretOf(byte) {
    return "^" + String.fromCharCode(byte ^ 0x40);
}

// The shown text of bytes[start, end), as one string.
export function shownText(bytes, start, end, high) {
    let text = "";
    for (let i = start; i < end; ++i) {
        const byte = bytes[i];
        if (byte === 13 && bytes[i + 1] === 10 && i + 1 < end) {
            text += "\n";
            ++i;
        } else if (isControl(byte)) {
            text += caretOf(byte);
        } else {
            text += byte < 128 ? String.fromCharCode(byte) : high[byte - 128];
        }
    }
    return text;
}

// Appends the shown text of bytes[start, end) to the element, each control byte in
// an element of its own, marked, its byte in its title.
export function appendShown(element, bytes, start, end, high) {
    let runStart = start;
    const flush = (upTo) => {
        if (upTo > runStart)
            element.append(shownText(bytes, runStart, upTo, high));
    };
    for (let i = start; i < end; ++i) {
        const byte = bytes[i];
        if (byte === 13 && bytes[i + 1] === 10 && i + 1 < end) {
            ++i;
        } else if (isControl(byte)) {
            flush(i);
            const mark = document.createElement("span");
            mark.className = "control";
            mark.title = "byte " + byte;
            mark.textContent = caretOf(byte);
            element.append(mark);
            runStart = i + 1;
        }
    }
    flush(end);
}

// Where each line of a listing starts in its bytes: line n runs from starts[n] to
// lineEnds[n], then its CR LF.
export function lineStarts(lineEnds) {
    const starts = new Uint32Array(lineEnds.length);
    for (let n = 1; n < lineEnds.length; ++n)
        starts[n] = lineEnds[n - 1] + 2;
    return starts;
}

// The listing's text as shown, in UTF-8: its bytes above 127 as the code page's
// characters, every other byte as it is, CR LF and control bytes included.
export function shownAsUtf8(bytes, high) {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x4000) {
        const piece = bytes.subarray(i, i + 0x4000);
        text += Array.from(piece, (byte) => byte < 128 ? String.fromCharCode(byte) : high[byte - 128]).join("");
    }
    return new TextEncoder().encode(text);
}

// The text in lower case, of the same length, so that a place found in it is the
// same place in the text: a character whose lower case is longer stays as it is.
export function lowerCaseOf(text) {
    const lower = text.toLowerCase();
    if (lower.length === text.length)
        return lower;
    return Array.from(text, (character) => {
        const one = character.toLowerCase();
        return one.length === character.length ? one : character;
    }).join("");
}
