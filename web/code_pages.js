// The DOS code page a listing's text is shown in: how it draws the bytes 128 to
// 255, from the tables of iconv-lite, built into the page. Below 128 every code
// page is ASCII. The saved listings keep their bytes whatever the choice.
"use strict";

// The code pages offered, by number, 437 (US) first.
const CODE_PAGES = ["437", "737", "775", "850", "852", "855", "857", "860", "861", "862", "863", "865", "866",
                    "869"];

// The characters of the code page for the bytes 128 to 255, a string of 128.
function highCharactersOf(number) {
    let table = CODE_PAGE_TABLES[number];
    while (typeof table === "string")
        table = CODE_PAGE_TABLES[table];
    return table.chars;
}

let shownCodePage = "437";
let shownHighCharacters = highCharactersOf(shownCodePage);

function chooseCodePage(number) {
    shownCodePage = number;
    shownHighCharacters = highCharactersOf(number);
}

// The listing's text as shown, in UTF-8: its bytes above 127 as the code page's
// characters, every other byte as it is, CR LF and control bytes included.
function shownAsUtf8(bytes) {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x4000) {
        const piece = bytes.subarray(i, i + 0x4000);
        text += Array.from(piece, (byte) => byte < 128 ? String.fromCharCode(byte) : shownHighCharacters[byte - 128])
            .join("");
    }
    return new TextEncoder().encode(text);
}
