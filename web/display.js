// How a listing is shown: its bytes as text to read. CR LF is a line break, the
// bytes above 127 are the characters the chosen code page draws for them, and the
// other control bytes are shown in caret notation (^A for byte 1, ^[ for 27, ^?
// for 127), marked, which every font can draw. The saved listings keep their bytes.
"use strict";

function isControl(byte) {
    return byte < 32 || byte === 127;
}

function caretOf(byte) {
    return "^" + String.fromCharCode(byte ^ 0x40);
}

// The shown text of bytes[start, end), as one string.
function shownText(bytes, start, end) {
    let text = "";
    for (let i = start; i < end; ++i) {
        const byte = bytes[i];
        if (byte === 13 && bytes[i + 1] === 10 && i + 1 < end) {
            text += "\n";
            ++i;
        } else if (isControl(byte)) {
            text += caretOf(byte);
        } else {
            text += byte < 128 ? String.fromCharCode(byte) : shownHighCharacters[byte - 128];
        }
    }
    return text;
}

// Appends the shown text of bytes[start, end) to the element, each control byte in
// an element of its own, marked, its byte in its title.
function appendShown(element, bytes, start, end) {
    let runStart = start;
    const flush = (upTo) => {
        if (upTo > runStart)
            element.append(shownText(bytes, runStart, upTo));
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

// Where each line of a listing starts and ends in its bytes: line n runs from
// starts[n] to ends[n], then its CR LF.
function lineStarts(lineEnds) {
    const starts = new Uint32Array(lineEnds.length);
    for (let n = 1; n < lineEnds.length; ++n)
        starts[n] = lineEnds[n - 1] + 2;
    return starts;
}
