// The DOS code pages a listing's text can be shown in: how each draws the bytes
// 128 to 255, from the tables of iconv-lite, built into the page. Below 128 every
// code page is ASCII. The saved listings keep their bytes whatever the choice.
import tables from "iconv-lite/encodings/sbcs-data-generated.js";

// The code pages offered, by number, 437 (US) first, each with where it served.
export const CODE_PAGES = [
    ["437", "United States"], ["737", "Greek"], ["775", "Baltic"], ["850", "Western Europe"],
    ["852", "Central Europe"], ["855", "Cyrillic"], ["857", "Turkish"], ["860", "Portuguese"],
    ["861", "Icelandic"], ["862", "Hebrew"], ["863", "French Canadian"], ["865", "Nordic"], ["866", "Russian"],
    ["869", "Greek"],
];

export const DEFAULT_CODE_PAGE = "437";

const highCharacters = new Map();

// The characters of the code page for the bytes 128 to 255, a string of 128.
export function highCharactersOf(number) {
    if (!highCharacters.has(number)) {
        let table = tables[number];
        while (typeof table === "string")
            table = tables[table];
        highCharacters.set(number, table.chars);
    }
    return highCharacters.get(number);
}

// Fills a select element with the code pages, the one given chosen.
export function fillCodePageChoice(select, chosen) {
    select.replaceChildren(...CODE_PAGES.map(([number, where]) => {
        const option = document.createElement("option");
        option.value = number;
        option.textContent = number + " (" + where + ")";
        option.selected = number === chosen;
        return option;
    }));
}
