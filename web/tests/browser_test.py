#!/usr/bin/python3
"""The page in a real browser, opened from file:// with no network: loose files,
a folder and a ZIP file of our own given through its inputs and by a drop, added
to one collection; each file's row, its open view and its saved bytes checked
against the native executable; the report's rows, the tree and bytes of the
save-all ZIP; sorting, filters, search over paths and listings, the example
button, Clear; the keyboard of an open file (worked with the keyboard alone),
the code pages and the UTF-8 copies; where the focus goes as the open file
changes or closes, and its place as the filters change, at 1280 and 400 pixels;
a dump of 200 files at 400 by 800 pixels, with ten rows in the first screen and
what folds there, and at 1280 by 900, the table inside the window; refused rows'
reasons, a match's term whole in view and its key's layer; the counts of one;
the open file's link to its remnants; axe-core's checks at 1280 and 400 pixels
with 500 files loaded and a listing of long lines open; a status line that
speaks at most once a second; a clean console, and that no request left the
page.

    browser_test.py MACROLIST_HTML NATIVE_MACROLIST EXAMPLES_DIR

Uses Debian's chromium and chromium-driver through python3-selenium, and so
Debian's own Python, /usr/bin/python3.
"""

import base64
import collections
import csv
import datetime
import hashlib
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

import disk_fixture
from chromium import start_chromium
from fixtures import mixed_folder
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

if len(sys.argv) != 4:
    sys.exit("usage: browser_test.py MACROLIST_HTML NATIVE_MACROLIST EXAMPLES_DIR")
PAGE, NATIVE, EXAMPLES = (os.path.abspath(arg) for arg in sys.argv[1:4])
CHECK = os.path.join(os.path.dirname(NATIVE), "macrolist-check")
CP437_HIGH = bytes(range(128, 256)).decode("cp437")
TABLE_BYTES = 4608
REPORT_HEADER = "path,result,message,detail,listing,keys,bytes,sha256,listing_sha256,converted_at,tool,remnant_nodes"
NUMBER_FIELDS = ("keys", "bytes", "remnant_nodes")
TOOL = "macrolist 1.0.0 (web page)"

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def table(macros, left=None):
    """A key macro file image: macros maps key codes to lists of node values; left
    maps node indexes to (value, next), what deleted macros left there."""
    heads = [1025] * 256
    nodes = [(0, 0)] * 1024
    used = 0
    for key, values in macros.items():
        heads[key] = used if values else -1
        for n, value in enumerate(values):
            nodes[used + n] = (value, used + n + 1 if n + 1 < len(values) else -1)
        used += len(values)
    for index, node in (left or {}).items():
        nodes[index] = node
    image = b"".join(head.to_bytes(2, "little", signed=True) for head in heads)
    return image + b"".join(v.to_bytes(2, "little", signed=True) + n.to_bytes(2, "little", signed=True)
                            for v, n in nodes)


def text(characters):
    return [ord(c) for c in characters]


def native_result(work, name, image):
    """The listing the native executable writes for the bytes under the name, or
    its message's first words (the message names the file by its own path), the
    detail macrolist-check gives of it, and its JSON record, parsed."""
    native = os.path.join(work, "native")
    shutil.rmtree(native, ignore_errors=True)
    os.makedirs(native)
    with open(os.path.join(native, name), "wb") as file:
        file.write(image)
    run = subprocess.run([NATIVE, name], cwd=native, capture_output=True, check=True)
    message = run.stdout.decode("utf-8").rstrip("\n")
    checked = subprocess.run([CHECK, "--", name], cwd=native, capture_output=True)
    detail = list(csv.DictReader(io.StringIO(checked.stdout.decode("utf-8"), newline="")))[0]["detail"]
    record = json.loads(subprocess.run([CHECK, "--format=json", "--", name], cwd=native, capture_output=True).stdout)
    if message:
        return None, message[:message.index(' "')], detail, record
    with open(os.path.join(native, os.path.splitext(name)[0] + ".kbl"), "rb") as listing:
        return listing.read(), "", "", record


def remnant_lines(record):
    """The remnants of a JSON record as the page draws them: each chain that types
    more than NUL bytes as a listing line from its first node, shown; and how many
    chains of NUL bytes alone are left out."""
    lines, left_out = [], 0
    for chain in record.get("remnants", []):
        if all(item.get("char") == 0 for item in chain):
            left_out += 1
            continue
        line, quoted = b"node %d Macro " % chain[0]["node"], False
        for item in chain:
            character = "char" in item
            if character != quoted:
                line += b'"'
            quoted = character
            if character:
                line += b"\r\n" if item["char"] == 10 else bytes([item["char"]])
            elif "key" in item:
                line += b" " + (item["key_name"] if item["key_name"] is not None else "(null)").encode()
            else:
                line += b" (value %d)" % item["value"]
        lines.append(shown(line + (b'"' if quoted else b"")))
    return lines, left_out


def shown(listing, high=CP437_HIGH):
    """The listing as the page shows it: CR LF as a line break, high bytes in the
    code page, control bytes in caret notation."""
    text = []
    i = 0
    while i < len(listing):
        byte = listing[i]
        if byte == 13 and listing[i + 1:i + 2] == b"\n":
            text.append("\n")
            i += 1
        elif byte < 32 or byte == 127:
            text.append("^" + chr(byte ^ 0x40))
        else:
            text.append(chr(byte) if byte < 128 else high[byte - 128])
        i += 1
    return "".join(text)


def keys_of(listing):
    """The keys with a macro in a listing: its lines, as no macro here types " Macro "."""
    return listing.count(b" Macro ")


DOWNLOADS = None


def allow_downloads(page, folder):
    """Has the browser save what the page saves into the folder, as a user's would."""
    global DOWNLOADS
    DOWNLOADS = folder
    os.makedirs(folder, exist_ok=True)
    page.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": folder})


def downloaded(page, element, name=None):
    """Presses the link or button, as a user would, and gives the bytes of the file
    the browser saved for it, by the name the page gave it (or name)."""
    for old in os.listdir(DOWNLOADS):
        os.remove(os.path.join(DOWNLOADS, old))
    page.execute_script("arguments[0].scrollIntoView({block: 'nearest'})", element)
    element.click()
    name = name or element.get_attribute("download")
    path = os.path.join(DOWNLOADS, name)
    try:
        WebDriverWait(page, 60).until(lambda p: os.path.exists(path) and
                                      not any(f.endswith(".crdownload") for f in os.listdir(DOWNLOADS)))
    except Exception:
        failures.append("nothing was saved as " + name + ": " + str(os.listdir(DOWNLOADS)))
        return b""
    with open(path, "rb") as file:
        return file.read()


class Collection:
    """Files given to the page and what it must make of each: by path, (its bytes,
    its size, its listing or None, its message, its detail, its kind, its path in
    the ZIP)."""

    def __init__(self, work):
        self.work = work
        self.files = {}

    def expect(self, path, image, message=None, size=None, zip_path=None, detail=None, sha256=None):
        """A file of those bytes: what the native executable makes of it, and its
        JSON record, unless a message (and detail) is given; its size, and its
        SHA-256 (of image), unless given."""
        record = None
        if message is None:
            # Under its own name, as that may be its listing's.
            listing, message, native_detail, record = native_result(self.work, path.replace("\\", "/").split("/")[-1],
                                                                    image)
            detail = native_detail if detail is None else detail
        else:
            listing = None
        size = len(image) if size is None else size
        if listing is not None:
            kind, full = "listing", ""
        else:
            full = message + ' "' + path + '"'
            kind = "unreadable" if message == "Unable to open" else \
                "damaged" if message == "Invalid macro file" and size == TABLE_BYTES else "not-key-macro-file"
        if sha256 is None:
            sha256 = "" if kind == "unreadable" else hashlib.sha256(image).hexdigest()
        self.files[path] = {"image": image, "size": size, "listing": listing, "message": full, "kind": kind,
                            "zip": zip_path, "detail": detail or "", "sha256": sha256, "record": record}

    def add(self, other):
        self.files.update(other.files)

    def saved(self):
        return {entry["zip"]: entry["listing"] for entry in self.files.values() if entry["zip"] is not None}


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as file:
        file.write(data)


def bomb_entry(zip_file, name, start):
    """An entry whose first bytes are start, inflating to over a gigabyte."""
    info = zipfile.ZipInfo(name)
    info.compress_type = zipfile.ZIP_DEFLATED
    with zip_file.open(info, "w", force_zip64=True) as entry:
        entry.write(start)
        zeros = bytes(1 << 24)
        for _ in range(65):
            entry.write(zeros)
    return len(start) + 65 * len(zeros)


def patch_entry(data, name, offset_in_local, offset_in_central, value, size):
    """Writes value over a field of the entry's local and central headers."""
    data = bytearray(data)
    encoded = name.encode()
    for signature, offset in ((b"PK\x03\x04", offset_in_local), (b"PK\x01\x02", offset_in_central)):
        at = data.find(signature)
        while at >= 0:
            name_at = at + (30 if signature == b"PK\x03\x04" else 46)
            if data[name_at:name_at + len(encoded)] == encoded:
                data[at + offset:at + offset + size] = value.to_bytes(size, "little")
            at = data.find(signature, at + 4)
    return bytes(data)


# A listing with one line wider than any screen, and one with no key at all.
LONG_LINE = table({30: text("a long line " * 40), 31: text("short")})
NO_KEYS = table({})


def make_files(work, example):
    """Loose files, a folder and a ZIP file, and what the page must make of each."""
    loose = Collection(work)
    files = [
        ("KEYS.BIN", example, "KEYS.kbl"),
        ("KEYS.DAT", table({59: text("dir") + [262]}), "KEYS (2).kbl"),
        ("SHORT.BIN", example[:100], None),
        ("BYTES.BIN", table({60: [0x82, 0xB0, 0xE1, 1, 9, 13, 127, 10, ord("x")], 253: [511]}), "BYTES.kbl"),
        ("Клавиши.BIN", table({61: []}), "Клавиши.kbl"),
        ("LOOP.BIN", table({62: [ord("a")]})[:512] + (0).to_bytes(2, "little") * 2048, None),
        ("damaged.zip", table({63: text("not a ZIP at all")}), "damaged.kbl"),
        ("LONGER.BIN", table({64: [1030]}) + b"more", None),
        ("NOKEYS.BIN", NO_KEYS, "NOKEYS.kbl"),
        ("WIDE.BIN", LONG_LINE, "WIDE.kbl"),
        # Longer than a table: a key macro file with more after it, read again
        # whole for its SHA-256; a damaged one; and a text.
        ("TRAILED.BIN", table({65: text("trailed")}) + bytes(range(256)) * 400, "TRAILED.kbl"),
        # A macro taken off its key, left in the nodes; a pool of free nodes; junk.
        ("DELETED.BIN", table({17: text("dir") + [262]}, dict(
            [(10 + n, (value, 11 + n if n < 6 else -1)) for n, value in enumerate(text("secret") + [262])] +
            [(100 + n, (0, 101 + n if n < 9 else -1)) for n in range(10)] + [(200, (600, -1))])), "DELETED.kbl"),
        ("DAMAGED5K.BIN", table({66: [600]}) + b"\x00" * 500, None),
        ("LETTER.TXT", b"Dear Sir,\r\nThank you for your letter.\r\n" * 200, None),
    ]
    paths = []
    for name, image, zip_path in files:
        write(os.path.join(work, "loose", name), image)
        paths.append(os.path.join(work, "loose", name))
        loose.expect(name, image, zip_path=zip_path)

    folder = Collection(work)
    tree = [
        ("DISKS/README.TXT", b"Disks copied in 1994\r\n", None),
        ("DISKS/DISK1/KEYS.BIN", table({16: text("cls") + [262], 17: [0x86, 0xE0]}), "DISKS/DISK1/KEYS.kbl"),
        ("DISKS/DISK1/SUB/DEEP/MACROS.KEY", table({120: [258]}), "DISKS/DISK1/SUB/DEEP/MACROS.kbl"),
        ("DISKS/DISK2/KEYS.BIN", table({59: text("copy *.* a:") + [262]}), "DISKS/DISK2/KEYS.kbl"),
        ("DISKS/DISK10/KEYS.BIN", table({59: text("ten") + [262]}), "DISKS/DISK10/KEYS.kbl"),
    ]
    for name, image, zip_path in tree:
        write(os.path.join(work, "folder", name), image)
        folder.expect(name, image, zip_path=zip_path)
    # A listing below the folder is no key macro file: it is left out.
    write(os.path.join(work, "folder", "DISKS/DISK2/keys.kbl"), table({60: []}))

    archive = Collection(work)
    good = table({17: text("edit autoexec.bat") + [262]})
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as zip_file:
        entries = [
            ("DISK1/", None, None),
            ("DISK1/KEYS.BIN", good, "old.zip/DISK1/KEYS.kbl"),
            ("DISK1/README.TXT", b"read me", None),
            ("inner.zip", good, "old.zip/inner.kbl"),
            ("../../up.BIN", table({18: text("up")}), "old.zip/up.kbl"),
            ("/abs/root.BIN", table({19: text("root")}), "old.zip/abs/root.kbl"),
            ("C:\\dos\\drive.BIN", table({20: text("drive")}), "old.zip/dos/drive.kbl"),
            ("back\\slash.BIN", table({21: text("back")}), "old.zip/back/slash.kbl"),
            ("STORED.BIN", table({22: text("stored")}), "old.zip/STORED.kbl"),
            ("CUT.BIN", good, None),
            ("LOCKED.BIN", good, None),
            ("BZIP2.BIN", good, None),
            ("BROKEN.BIN", good, None),
            ("FLIPPED.BIN", good, None),
            # Longer than the page reads whole at first: its SHA-256 comes later.
            ("DISK1/MEDIUM.TXT", b"A text of some length, line after line.\r\n" * 8000, None),
            ("DISK1/TRAILED.BIN", table({24: text("long entry")}) + bytes(range(256)) * 600,
             "old.zip/DISK1/TRAILED.kbl"),
        ]
        for name, image, _ in entries:
            if image is None:
                zip_file.writestr(zipfile.ZipInfo(name), b"")
            else:
                method = zipfile.ZIP_STORED if name in ("STORED.BIN", "FLIPPED.BIN", "DISK1/TRAILED.BIN") else \
                    zipfile.ZIP_DEFLATED
                zip_file.writestr(zipfile.ZipInfo(name), image, compress_type=method)
        big = table({23: text("big")})
        big_size = bomb_entry(zip_file, "DISK1/BIG.BIN", big)
    data = buffer.getvalue()
    data = patch_entry(data, "CUT.BIN", 18, 20, 0x7fffffff, 4)       # its data ends far past the file
    data = patch_entry(data, "LOCKED.BIN", 6, 8, 1, 2)               # flagged encrypted
    data = patch_entry(data, "BZIP2.BIN", 8, 10, 12, 2)              # a method fflate lacks
    broken_at = data.find(b"BROKEN.BIN") + len(b"BROKEN.BIN")
    data = data[:broken_at] + b"\xff" * 8 + data[broken_at + 8:]    # deflate data that is no deflate data
    flipped_at = data.find(b"FLIPPED.BIN") + len(b"FLIPPED.BIN") + 2 * 17  # the head of key 17, stored
    data = data[:flipped_at] + bytes([data[flipped_at] ^ 1]) + data[flipped_at + 1:]  # its CRC-32 no longer holds
    write(os.path.join(work, "old.zip"), data)
    # Why each entry cannot be read, in the page's words.
    unreadable = {"CUT.BIN": "its data is cut short", "LOCKED.BIN": "it is encrypted",
                  "BZIP2.BIN": "it is compressed by a method the page cannot read (12)",
                  "BROKEN.BIN": "its data is damaged",
                  "FLIPPED.BIN": "its data is damaged: its CRC-32 does not hold"}
    for name, image, zip_path in entries:
        if image is not None:
            archive.expect("old.zip/" + name, image, "Unable to open" if name in unreadable else None,
                           zip_path=zip_path, detail=unreadable.get(name))
    # The ZIP file itself, a file as any other, has its row before its entries'.
    archive.expect("old.zip", data)
    archive.expect("old.zip/DISK1/BIG.BIN", big, size=big_size, zip_path="old.zip/DISK1/BIG.kbl",
                   detail="no SHA-256: it inflates to %d bytes, more than the 268435456 the page inflates whole"
                   % big_size, sha256="")
    return loose, paths, folder, archive


# Scrolls a virtual list from top to bottom, a view at a time, and gives every
# row drawn on the way, in order: { index, input, result, line, text }.
ALL_ROWS = """
    const done = arguments[arguments.length - 1];
    const scroller = document.getElementById(arguments[0]);
    const list = scroller.querySelector("[role=listbox]");
    const seen = new Map();
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    (async () => {
        scroller.scrollTop = 0;
        for (;;) {
            await frame();
            for (const row of list.querySelectorAll("[role=option]"))
                seen.set(Number(row.dataset.index), { index: Number(row.dataset.index), input: row.dataset.input,
                    result: row.dataset.result || null, line: row.dataset.line ?? null, text: row.textContent,
                    posinset: Number(row.getAttribute("aria-posinset")), title: row.title,
                    spoken: row.querySelector(":scope > .out-of-sight")?.textContent ?? row.getAttribute("aria-label"),
                    shown: row.querySelector(".row-path, .match-path")?.textContent ?? null,
                    whole: ((message) => message === null ? null : message.scrollWidth <= message.clientWidth + 1)(
                        row.querySelector(".row-message")) });
            if (scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1)
                break;
            scroller.scrollTop += scroller.clientHeight;
        }
        scroller.scrollTop = 0;
        done([...seen.values()].sort((a, b) => a.index - b.index));
    })();
"""

# Scrolls the virtual list to the row of that data-input and gives its element.
ROW_OF = """
    const done = arguments[arguments.length - 1];
    const [scrollerId, index, input] = arguments;
    const scroller = document.getElementById(scrollerId);
    const probe = scroller.querySelector(".probe");
    scroller.scrollTop = index * probe.getBoundingClientRect().height;
    requestAnimationFrame(() => requestAnimationFrame(() => done(Array.from(
        scroller.querySelectorAll("[role=option]")).find((row) => row.dataset.input === input &&
            Number(row.dataset.index) === index) || null)));
"""


def all_rows(page, scroller="table-scroller"):
    return page.execute_async_script(ALL_ROWS, scroller)


def row_of(page, path, scroller="table-scroller"):
    rows = [row for row in all_rows(page, scroller) if row["input"] == path]
    if not rows:
        return None
    return page.execute_async_script(ROW_OF, scroller, rows[0]["index"], path)


def additions(page):
    return int(page.execute_script("return document.body.dataset.additions || '0'"))


def wait_done(page, done_before):
    """Waits for the files given after done_before additions to be in the collection."""
    WebDriverWait(page, 120).until(lambda p: additions(p) > done_before and
                                   p.execute_script("return !('busy' in document.body.dataset)"))


def count_of(page):
    return int(page.find_element(By.ID, "collection").get_attribute("data-count"))


def open_file(page, path):
    """Opens the file of the path from its row, as a click does; gives #file."""
    row = row_of(page, path)
    if row is None:
        failures.append("no row for " + path)
        return None
    row.click()
    WebDriverWait(page, 10).until(lambda p: p.find_element(By.ID, "file").get_attribute("data-input") == path)
    return page.find_element(By.ID, "file")


def active_in_view(page, listbox="collection"):
    """Whether the list's active row is whole in its scroller's view."""
    return page.execute_script("""
        const list = document.getElementById(arguments[0]);
        const row = document.getElementById(list.getAttribute("aria-activedescendant"));
        const view = list.parentElement.getBoundingClientRect(), box = row?.getBoundingClientRect();
        return row !== null && box.top >= view.top - 1 && box.bottom <= view.bottom + 1;
    """, listbox)


def focused_id(page):
    return page.switch_to.active_element.get_attribute("id") or page.switch_to.active_element.tag_name


def check_collection(page, collection, what):
    """Each file's row, in the order of its path, and its open view, against what
    the native executable made of it."""
    rows = all_rows(page)
    expected = collection.files
    check(count_of(page) == len(expected), what + ": data-count " + str(count_of(page)) + ", not " +
          str(len(expected)))
    check([row["input"] for row in rows] == sorted_paths(expected), what + ": rows by path: " +
          str([row["input"] for row in rows]))
    check([row["posinset"] for row in rows] == list(range(1, len(rows) + 1)), what + ": each row's place")
    by_path = {row["input"]: row for row in rows}
    for path, entry in expected.items():
        row = by_path.get(path)
        if row is None:
            failures.append(what + ": no row for " + path)
            continue
        check(row["result"] == entry["kind"], path + ": the result " + str(row["result"]) + ", not " + entry["kind"])
        # A refused file's title says why, under its path.
        title = path if entry["listing"] is not None else path + "\n" + (entry["detail"] or entry["message"])
        check(row["title"] == title and row["spoken"] == path, path + ": the row's title and spoken path: " +
              repr(row["title"]))
        if entry["listing"] is None:
            # The row says why, in the words of macrolist-check, or the message.
            check((entry["detail"] or entry["message"]) in row["text"], path + ": the row shows why " +
                  (entry["detail"] or entry["message"]) + ": " + row["text"])
            view = open_file(page, path)
            if view is not None:
                message = view.find_elements(By.CSS_SELECTOR, ".message")
                check(len(message) == 1 and message[0].get_attribute("textContent") == entry["message"],
                      path + ": the open file's message")
                why = view.find_elements(By.CSS_SELECTOR, ".detail")
                check((why[0].get_attribute("textContent") if why else "") ==
                      ("Why: " + entry["detail"] if entry["detail"] else ""), path + ": the open file says why: " +
                      (why[0].get_attribute("textContent") if why else "nothing"))
                check(not view.find_elements(By.CSS_SELECTOR, "a[download]"), path + ": no download")
            continue
        view = open_file(page, path)
        if view is None:
            continue
        links = view.find_elements(By.CSS_SELECTOR, "a[download]:not([data-encoding])")
        if not links:
            failures.append(path + ": no listing, but " + view.get_attribute("textContent")[:200])
            continue
        check(links[0].get_attribute("href").startswith("blob:"), path + ": saved from a Blob, not a data: URL")
        check(links[0].get_attribute("download") == entry["zip"].split("/")[-1], path + ": saved as " +
              links[0].get_attribute("download"))
        if path in SAVED_LISTINGS:
            check(downloaded(page, links[0]) == entry["listing"], path + ": the saved bytes are the listing's")
        note = view.find_elements(By.CSS_SELECTOR, ".detail")
        check((note[0].get_attribute("textContent") if note else "") ==
              ("Note: " + entry["detail"] if entry["detail"] else ""), path + ": the open file's note")
        if entry["listing"] == b"":
            empty = view.find_elements(By.CSS_SELECTOR, ".empty-listing")
            check(len(empty) == 1 and "No key has a macro" in empty[0].text, path + ": an empty listing says so")
        else:
            check(view.find_element(By.CSS_SELECTOR, ".listing").get_attribute("textContent") ==
                  shown(entry["listing"]), path + ": the listing shown")
        # The remnants, under the listing, as macrolist-check's record has them.
        record = entry.get("record") or {}
        lines, left_out = remnant_lines(record)
        section = view.find_elements(By.CSS_SELECTOR, ".remnants")
        check(len(section) == (1 if record.get("remnant_nodes") else 0), path + ": a remnants section if any")
        if section:
            drawn = [line.get_attribute("textContent") for line in
                     section[0].find_elements(By.CSS_SELECTOR, ".remnant-lines .line")]
            check(drawn == [line + "\n" for line in lines], path + ": the remnants drawn: " + str(drawn[:3]) +
                  ", not " + str(lines[:3]))
            note = section[0].find_element(By.CSS_SELECTOR, ".remnants-note").text
            check(note.startswith("%d node" % record["remnant_nodes"]) and
                  (left_out == 0) == ("NUL" not in note), path + ": the remnants' note: " + note)


# The listings whose bytes a test saves from their open file, as a user would;
# the ZIP of all checks every listing's bytes.
SAVED_LISTINGS = {"KEYS.BIN", "BYTES.BIN", "TRAILED.BIN", "old.zip/DISK1/KEYS.BIN"}


def path_key(path):
    """The page's order of paths, macrolist-check's: ASCII letters in either case
    alike, numbers by their value, a folder's files right after its name; then
    the paths themselves, by their characters as UTF-8 orders them."""
    import re
    key = re.sub(r"[0-9]+", lambda m: chr(0x30 + min(len(m.group().lstrip("0") or "0"), 40)) +
                 (m.group().lstrip("0") or "0"), re.sub(r"[A-Z]+", lambda m: m.group().lower(), path))
    return key.replace("/", "\x01"), path


def sorted_paths(files):
    return sorted(files, key=path_key)


def saved_report(page):
    """The report as its button saves it, once the page has made it."""
    return downloaded(page, page.find_element(By.ID, "report"), "macrolist-report.csv")


def check_report(page, collection, what, given_after):
    """The report's rows against the files given, and its RFC 4180 form; gives
    its bytes."""
    report_bytes = saved_report(page)
    data = report_bytes.decode("utf-8")
    check(data.split("\r\n", 1)[0] == REPORT_HEADER, what + ": the report's header: " + data[:100])
    rows = list(csv.reader(io.StringIO(data, newline="")))
    header, rows = rows[0], rows[1:]
    check(len(rows) == len(collection.files), what + ": the report has %d rows, not %d" %
          (len(rows), len(collection.files)))
    by_path = {row[0]: dict(zip(header, row)) for row in rows}
    for path, entry in collection.files.items():
        row = by_path.get(path)
        if row is None:
            failures.append(what + ": no report row for " + path)
            continue
        listed = entry["listing"] is not None
        # A table, listed or damaged, counts its remnants, as macrolist-check does.
        remnants = (entry.get("record") or {}).get("remnant_nodes")
        wanted = {
            "result": entry["kind"], "message": entry["message"], "detail": entry["detail"],
            "listing": entry["zip"] or "", "keys": str(keys_of(entry["listing"])) if listed else "",
            "bytes": str(entry["size"]), "sha256": entry["sha256"],
            "listing_sha256": hashlib.sha256(entry["listing"]).hexdigest() if listed else "",
            "tool": TOOL, "remnant_nodes": "" if remnants is None else str(remnants),
        }
        for field, value in wanted.items():
            check(row[field] == value, "%s: the report's %s %r, not %r" % (path, field, row[field], value))
        if not listed:
            check(row["converted_at"] == "", path + ": a file not converted has no time: " + row["converted_at"])
            continue
        at = datetime.datetime.fromisoformat(row["converted_at"].replace("Z", "+00:00"))
        check(len(row["converted_at"]) == 20 and row["converted_at"].endswith("Z") and
              given_after <= at <= datetime.datetime.now(datetime.timezone.utc),
              path + ": converted at " + row["converted_at"] + ", to the second")
    check([row[0] for row in rows] == sorted_paths(collection.files), what + ": the report's rows in path order")
    return report_bytes


def json_lines(data):
    """The objects of JSON Lines, each line ended by a line feed, with the members
    in the order written."""
    check(data.endswith(b"\n") or data == b"", "JSON Lines end in a line feed")
    return [json.loads(line, object_pairs_hook=collections.OrderedDict) for line in data.split(b"\n")[:-1]]


# What a record holds beyond the report's fields, for a file whose table converts.
RECORD_MEMBERS = ["macros", "remnants", "trailing"]


def check_records(collection, what, records, report):
    """The records of the ZIP: one for each of the report's rows, in its order,
    each with the row's fields under the header's names (numbers as numbers, an
    empty field as null) and, for a listing, the macros, remnants and bytes after
    the table of macrolist-check's record for the same bytes."""
    rows = list(csv.reader(io.StringIO(report.decode("utf-8"), newline="")))
    header, rows = rows[0], rows[1:]
    check(len(records) == len(rows), what + ": %d records for %d rows" % (len(records), len(rows)))
    for row, record in zip(rows, records):
        path = row[0]
        entry = collection.files.get(path, {})
        # A table has its record: a listing's, and a damaged one's; a file of a
        # disk image says how it was found, first.
        listed = row[1] in ("listing", "damaged")
        found = ["found"] if entry.get("found") else []
        check(list(record)[:len(header)] == header and
              list(record)[len(header):] == found + (RECORD_MEMBERS if listed else []), path +
              ": the record's members " + str(list(record)))
        check(record.get("found") == entry.get("found"), path + ": the record's found " + str(record.get("found")))
        for field, value in zip(header, row):
            wanted = None if value == "" else int(value) if field in NUMBER_FIELDS else value
            check(record.get(field) == wanted, "%s: the record's %s %r, not %r" % (path, field, record.get(field),
                                                                                 wanted))
        native = entry.get("record")
        if listed and native is not None and entry["size"] == len(entry["image"]):
            for member in RECORD_MEMBERS + ["remnant_nodes", "keys", "bytes", "sha256", "listing_sha256"]:
                check(record.get(member) == native.get(member), path + ": the record's " + member +
                      " is macrolist-check's")


def check_save_all(page, collection, what, report):
    """The ZIP of all its button saves: every listing at its path, in the order of
    the table's paths, the report and the records."""
    saved = collection.saved()
    zipped = downloaded(page, page.find_element(By.ID, "save-all"), "listings.zip")
    with zipfile.ZipFile(io.BytesIO(zipped)) as zip_file:
        names = zip_file.namelist()
        check(sorted(names) == sorted(list(saved) + ["macrolist-report.csv", "macrolist-report.jsonl"]),
              what + ": the ZIP holds " + str(names))
        for name in names:
            check(not name.startswith("/") and "\\" not in name and ".." not in name.split("/") and
                  ":" not in name, what + ": an unsafe path in the ZIP: " + name)
            if name in saved:
                check(zip_file.read(name) == saved[name], what + ": the ZIP's " + name)
        check(zip_file.read("macrolist-report.csv") == report, what + ": the ZIP holds the report")
        records = zip_file.read("macrolist-report.jsonl")
        check_records(collection, what, json_lines(records), report)
        listings = [name for name in names if not name.startswith("macrolist-report.")]
        by_input = {entry["zip"]: path for path, entry in collection.files.items() if entry["zip"] is not None}
        check(listings == [entry["zip"] for _, entry in sorted(
            ((path, entry) for path, entry in collection.files.items() if entry["zip"] is not None),
            key=lambda item: path_key(item[0]))], what + ": the ZIP's listings in the order of the paths: " +
            str([by_input.get(name) for name in listings]))
    return {json.loads(line)["path"]: line + b"\n" for line in records.split(b"\n")[:-1]}


def check_remnants(page, records):
    """A file whose table holds a deleted macro: its row is marked, the filter
    shows it alone, a search finds the macro's text only when asked to look in
    remnants and opens the file at it, and its record saves as the ZIP holds it."""
    rows = all_rows(page)
    marked = [row["input"] for row in rows if "remnants" in row["text"]]
    check(marked == ["DELETED.BIN"], "the rows marked as holding remnants: " + str(marked))
    only = page.find_element(By.ID, "only-remnants")
    check("(1)" in only.find_element(By.XPATH, "..").text, "the filter counts the files with remnants")
    only.click()
    check([row["input"] for row in all_rows(page)] == ["DELETED.BIN"], "the filter shows the files with remnants")
    only.click()
    check(len(all_rows(page)) == len(rows), "the filter off shows every file again")

    count = search_for(page, "secret")
    check(count.startswith("0 lines"), "a deleted macro's text is not found in the listings: " + count)
    remnants_scope = page.find_element(By.CSS_SELECTOR, "#scopes input[data-scope=remnants]")
    check(not remnants_scope.is_selected(), "remnants are searched when asked for")
    remnants_scope.click()
    count = page.find_element(By.ID, "search-count")
    WebDriverWait(page, 10).until(lambda p: "in remnants" in count.text)
    check(count.text == "1 line in 1 file matches (0 in typed text, 0 in key names, 1 in remnants)",
          "the search in remnants: " + count.text)
    matches = all_rows(page, "search-scroller")
    check(len(matches) == 1 and "node 10" in matches[0]["text"] and "remnant at node 10" in matches[0]["spoken"],
          "the match is the remnant's: " + str(matches))
    page.find_element(By.CSS_SELECTOR, "#search-results [role=option]").click()
    WebDriverWait(page, 10).until(lambda p: p.find_element(By.ID, "file").get_attribute("data-input") ==
                                  "DELETED.BIN")
    line = page.find_elements(By.CSS_SELECTOR, "#file .remnant-lines .line.marked")
    check(len(line) == 1 and line[0].find_element(By.TAG_NAME, "mark").text == "secret",
          "the open file marks the remnant's line")
    remnants_scope.click()
    clear_search(page)
    view = open_file(page, "DELETED.BIN")
    if view is not None:
        saved = downloaded(page, view.find_element(By.ID, "file-record"), "DELETED.BIN.json")
        check(saved == records.get("DELETED.BIN"), "Save as JSON saves the file's record: " + saved[:80].decode())
    check_remnants_link(page, json.loads(records.get("DELETED.BIN", b"{}")).get("remnant_nodes"))


def check_remnants_link(page, nodes):
    """The open file's result line says the file holds remnants, and its link
    leads to them, below the first screen on a narrow one, the focus with it; a
    file with none has no such link."""
    for width, height in ((400, 800), (1280, 900)):
        def follow():
            if page.find_element(By.ID, "file").is_displayed():
                page.find_element(By.ID, "file-back").click()
            view = open_file(page, "KEYS.BIN")
            check(view is not None and not view.find_elements(By.ID, "file-remnants-link"),
                  "at %d px a file with no remnants has no link to them" % width)
            page.find_element(By.ID, "file-back").click()
            view = open_file(page, "DELETED.BIN")
            links = view.find_elements(By.ID, "file-remnants-link") if view is not None else []
            if not links:
                failures.append("at %d px the open file's result line has no link to its remnants" % width)
                page.find_element(By.ID, "file-back").click()
                return
            check(links[0].find_element(By.XPATH, "..").get_attribute("class") == "file-result" and
                  links[0].text == "remnants: %s nodes in no macro" % nodes,
                  "at %d px the result line names the remnants: %s" % (width, links[0].text))
            where = "return document.getElementById('remnants-heading').getBoundingClientRect().top"
            page.execute_script("window.scrollTo(0, 0)")
            if width == 400:
                check(page.execute_script(where) > height, "at 400 px the remnants stand below the first screen: "
                      "%.0f" % page.execute_script(where))
            links[0].click()
            top = page.execute_script(where)
            check(0 <= top < height - 20 and focused_id(page) == "remnants-heading",
                  "at %d px the link brings the remnants into view, at %.0f, the focus on %s" %
                  (width, top, focused_id(page)))
            page.find_element(By.ID, "file-back").click()
        at_width(page, width, height, follow)


# The rows of the table as drawn: each row's path and its "deleted" mark.
MARKS = """
    return Array.from(document.querySelectorAll("#collection [role=option]"),
                      (row) => [row.dataset.input, row.querySelector(".deleted-mark").textContent]);
"""


def check_disk_image(page, work):
    """A ZIP file holding a floppy image, dropped: the ZIP's row, the image's, and
    its files: a live one, one deleted and whole, one deleted and overwritten,
    one that is no key macro file and a table in free space; each row, its
    listing and why, the "deleted" marks and their filter, the report, the
    records with how each was found, and the ZIP of all with the image's folder."""
    clear(page)
    zip_path, rows = disk_fixture.make(work, NATIVE, EXAMPLES)
    with open(zip_path, "rb") as file:
        zip_bytes = file.read()
    disk = Collection(work)
    for row in rows:
        disk.files[row["path"]] = {
            "image": b"", "size": row["size"], "kind": row["kind"], "message": row["message"],
            "detail": row["detail"], "zip": row["zip"], "sha256": row["sha256"], "record": row["record"],
            "found": row["found"], "listing": None if row["listing"] is None else base64.b64decode(row["listing"])}
    started = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    drop(page, zip_path, disk_fixture.ZIP_NAME)
    check_collection(page, disk, "a disk image in a ZIP file")
    deleted = sorted(path for path, entry in disk.files.items() if entry["found"] in ("deleted", "free space"))
    marks = page.execute_script(MARKS)
    check(sorted(path for path, mark in marks if mark == "deleted") == deleted and
          all(mark in ("", "deleted") for _, mark in marks), "the deleted marks: " + str(marks))
    only = page.find_element(By.ID, "only-deleted")
    label = only.find_element(By.XPATH, "..")
    check(label.is_displayed() and label.text == "Only deleted files (%d)" % len(deleted),
          "the filter of deleted files: " + label.text)
    only.click()
    WebDriverWait(page, 10).until(lambda p: p.find_element(By.ID, "collection").get_attribute("data-shown") ==
                                  str(len(deleted)))
    check(sorted(row["input"] for row in all_rows(page)) == deleted, "the filter shows the deleted files alone")
    only.click()
    report = check_report(page, disk, "a disk image", started)
    records = check_save_all(page, disk, "a disk image", report)
    check(len(records) == len(rows), "a record for each row of the image")
    count = search_for(page, "of table 3")
    check(count.startswith("5 lines in 1 file match"), "a search finds the free-space table's text: " + count)
    clear_search(page)
    check(zip_bytes == open(zip_path, "rb").read(), "the ZIP dropped is the one made")


def fat_image(work, name, size, fat_bits, table_at_cluster, table_bytes, example):
    """A sparse FAT image of size bytes made by mkfs.fat, holding the example as
    KEYS.BIN, and the table written into the free cluster given."""
    image = os.path.join(work, name)
    if os.path.exists(image):
        os.remove(image)
    subprocess.run(["truncate", "-s", str(size), image], check=True)
    subprocess.run(["mkfs.fat", "-F", str(fat_bits), "-S", "512", "-s", "8", image], check=True, capture_output=True)
    example_path = os.path.join(work, "KEYS.BIN")
    write(example_path, example)
    subprocess.run(["mcopy", "-i", image, example_path, "::/KEYS.BIN"], check=True, capture_output=True,
                   env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))
    with open(image, "r+b") as file:
        boot = file.read(512)
        fat_sectors = int.from_bytes(boot[22:24], "little") or int.from_bytes(boot[36:40], "little")
        first = int.from_bytes(boot[14:16], "little") + boot[16] * fat_sectors + \
            (int.from_bytes(boot[17:19], "little") * 32 + 511) // 512
        file.seek((first + (table_at_cluster - 2) * 8) * 512)
        file.write(table_bytes)
    return image


def check_free_space_search(page, work, example):
    """An image larger than a floppy: its free space is searched once its files
    are listed, the progress in the summary and a button that stops it; a table
    found then has its row, marked; a search stopped finds no more."""
    loose = table({59: text("found late"), 60: text("and kept")})
    clear(page)
    # In a folder, known by its bytes as it is read, whatever its name.
    os.makedirs(os.path.join(work, "IMAGES"), exist_ok=True)
    fat_image(os.path.join(work, "IMAGES"), "LATE.DAT", 32 * 1024 * 1024, 16, 3000, loose, example)
    give(page, "input#folder", [os.path.join(work, "IMAGES")])
    rows = {row["input"]: row for row in all_rows(page)}
    check(sorted(rows) == sorted(["IMAGES/LATE.DAT", "IMAGES/LATE.DAT/<free space>/cluster 3000",
                                  "IMAGES/LATE.DAT/KEYS.BIN", "IMAGES/KEYS.BIN"]),
          "the table in a larger image's free space, found after its files: " + str(sorted(rows)))
    check(dict(page.execute_script(MARKS)).get("IMAGES/LATE.DAT/<free space>/cluster 3000") == "deleted",
          "the table found later is marked")
    check(not page.find_element(By.ID, "stop-search").is_displayed(), "no stop button once the search ends")
    # A 4 GB one, stopped while it searches, before the table near its end.
    clear(page)
    image = fat_image(work, "PC.IMG", 4 * 1024 ** 3, 32, 1000000, loose, example)
    done = additions(page)
    chooser = page.find_element(By.CSS_SELECTOR, "input#files")
    page.execute_script("arguments[0].value = ''", chooser)
    chooser.send_keys(image)
    WebDriverWait(page, 120).until(lambda p: p.execute_script("return 'searching' in document.body.dataset"))
    stop = page.find_element(By.ID, "stop-search")
    WebDriverWait(page, 30).until(lambda p: "searching the free space of PC.IMG" in
                                  p.find_element(By.ID, "summary").text)
    check(stop.is_displayed() and stop.text == "Stop the search of free space", "the stop button: " + stop.text)
    stop.click()
    wait_done(page, done)
    check(sorted(row["input"] for row in all_rows(page)) == ["PC.IMG", "PC.IMG/KEYS.BIN"],
          "a search stopped lists no more")
    check(not stop.is_displayed(), "the stop button goes with the search")
    check(page.find_element(By.ID, "summary").text.startswith("2 files"), "the summary once stopped: " +
          page.find_element(By.ID, "summary").text)
    os.remove(image)


def give(page, selector, paths):
    done = additions(page)
    chooser = page.find_element(By.CSS_SELECTOR, selector)
    page.execute_script("arguments[0].value = ''", chooser)  # or the files add to those given before
    chooser.send_keys("\n".join(paths))
    wait_done(page, done)
    # A browser makes no change event for a choice its input holds already, so
    # the page takes the files out: the same folder can be chosen again.
    check(page.execute_script("return arguments[0].files.length", chooser) == 0,
          selector + " holds no files once the page has taken them")


def drop(page, path, name):
    """Drops a file on the page as a user would, with its bytes."""
    with open(path, "rb") as file:
        encoded = base64.b64encode(file.read()).decode()
    done = additions(page)
    page.execute_script("""
        const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
        const transfer = new DataTransfer();
        transfer.items.add(new File([bytes], arguments[1]));
        const target = document.getElementById("drop");
        for (const type of ["dragover", "drop"])
            target.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    """, encoded, name)
    wait_done(page, done)


def clear(page):
    page.find_element(By.ID, "clear").click()
    WebDriverWait(page, 10).until(lambda p: count_of(p) == 0)
    check(not page.find_element(By.ID, "report").is_displayed(), "Clear takes the report's button away")
    check(page.find_element(By.ID, "file").get_attribute("hidden") is not None, "Clear closes the open file")
    check(focused_id(page) == "clear", "Clear keeps the focus: " + focused_id(page))


def search_for(page, term):
    """Types the term in the search field; gives the count shown when it ends."""
    field = page.find_element(By.CSS_SELECTOR, "input[type=search]")
    field.clear()
    field.send_keys(term)
    count = page.find_element(By.ID, "search-count")
    WebDriverWait(page, 30).until(lambda p: count.get_attribute("data-term") == term)
    return count.text


def clear_search(page):
    field = page.find_element(By.CSS_SELECTOR, "input[type=search]")
    field.send_keys(Keys.CONTROL + "a")
    field.send_keys(Keys.BACKSPACE)
    WebDriverWait(page, 10).until(lambda p: p.find_element(By.ID, "table-view").is_displayed())


def check_search(page):
    """Search lists each line and path that holds the term, and opens its file at
    that line with the term marked; an empty field brings the table back."""
    count = search_for(page, "EDIT AUTO")
    matches = all_rows(page, "search-scroller")
    check(count == "2 lines in 2 files match (2 in typed text, 0 in key names)", "the count of matches: " + count)
    check(not page.find_element(By.ID, "table-view").is_displayed(), "the matches stand in the table's place")
    check(sorted((m["input"], m["line"]) for m in matches) ==
          [("old.zip/DISK1/KEYS.BIN", "0"), ("old.zip/inner.zip", "0")], "the matches: " + str(matches))
    marks = page.find_elements(By.CSS_SELECTOR, "#search-results mark")
    check(marks and all(mark.text.lower() == "edit auto" for mark in marks), "the term is marked in the matches")
    # What is drawn is the line as it stands: no blank added around the mark, none lost.
    drawn = page.execute_script("return Array.from(document.querySelectorAll('#search-results .match-line'), "
                                "(line) => line.querySelector('.match-key').innerText + "
                                "(line.querySelector('.match-text') || line).innerText)")
    check(drawn == ['a+w Macro "edit autoexec.bat" enter'] * 2, "the matches draw their lines as they are: " +
          str(drawn))
    first = page.execute_async_script(ROW_OF, "search-scroller", 0, matches[0]["input"])
    first.click()
    view = page.find_element(By.ID, "file")
    WebDriverWait(page, 10).until(lambda p: view.get_attribute("data-input") == matches[0]["input"])
    marked = view.find_elements(By.CSS_SELECTOR, ".listing .line.marked")
    check(len(marked) == 1 and marked[0].find_element(By.CSS_SELECTOR, "mark").text == "edit auto",
          "the match opens its file at its line, the term marked")

    # Paths: a folder's name finds its files, the files' paths marked.
    count = search_for(page, "disk1/")
    matches = all_rows(page, "search-scroller")
    paths = sorted(m["input"] for m in matches if m["line"] is None)
    check(paths == ["old.zip/DISK1/BIG.BIN", "old.zip/DISK1/KEYS.BIN", "old.zip/DISK1/MEDIUM.TXT",
                    "old.zip/DISK1/README.TXT", "old.zip/DISK1/TRAILED.BIN"], "a search over paths: " + str(paths))
    check(count == "5 paths match", "the count of paths: " + count)
    clear_search(page)
    check(page.find_element(By.ID, "search-count").text == "", "an empty search counts nothing")


def check_sorting_and_filters(page, collection):
    """Every column sorts, both ways; each filter shows its kind alone."""
    files = collection.files

    def order():
        return [row["input"] for row in all_rows(page)]

    def sort_by(column):
        page.find_element(By.CSS_SELECTOR, "#sort button[data-column='%s']" % column).click()

    keys = {path: (keys_of(entry["listing"]) if entry["listing"] is not None else -1)
            for path, entry in files.items()}
    kinds = ["listing", "damaged", "not-key-macro-file", "unreadable"]
    for column, value in (("size", lambda p: files[p]["size"]), ("keys", lambda p: keys[p]),
                          ("result", lambda p: kinds.index(files[p]["kind"]))):
        sort_by(column)
        up = sorted(sorted_paths(files), key=value)
        check(order() == up, "sorted by " + column + ": " + str(order()))
        sort_by(column)
        check(order() == list(reversed(up)), "sorted by " + column + ", descending: " + str(order()))
    sort_by("path")
    check(order() == sorted_paths(files), "sorted by path again")
    check(page.find_element(By.CSS_SELECTOR, "#sort button[data-column='path']").get_attribute("aria-pressed") ==
          "true", "the path's button says it sorts")
    check(order().index("DISKS/DISK2/KEYS.BIN") < order().index("DISKS/DISK10/KEYS.BIN"), "DISK2 before DISK10")

    # An open file's place and neighbours follow the filters; hidden by them, it
    # stays open, and Next goes to the next file shown.
    view = open_file(page, "KEYS.BIN")

    def place_follows(shown, what):
        path = view.get_attribute("data-input")
        place = page.find_element(By.ID, "file-place").text
        wanted = "%d of %d" % (shown.index(path) + 1, len(shown)) if path in shown else "hidden by the filters"
        check(place == wanted, what + ": the open file's place reads " + place + ", not " + wanted)
        later = [p for p in shown if path_key(p) > path_key(path)]
        check(page.find_element(By.ID, "file-next").is_enabled() == bool(later), what + ": Next is there or not")
        if path not in shown and later:
            page.find_element(By.ID, "file-next").click()
            check(view.get_attribute("data-input") == later[0], what + ": Next opens the next file shown, not " +
                  str(view.get_attribute("data-input")))

    boxes = {kind: page.find_element(By.CSS_SELECTOR, "#filters input[data-kind='%s']" % kind) for kind in kinds}
    for kind in kinds:
        counted = sum(1 for entry in files.values() if entry["kind"] == kind)
        label = boxes[kind].find_element(By.XPATH, "..").text
        check(label.endswith("(%d)" % counted), kind + ": the filter counts " + label)
        for other in kinds:
            if (other == kind) != boxes[other].is_selected():
                boxes[other].click()
        rows = all_rows(page)
        check(sorted(row["input"] for row in rows) == sorted(p for p, e in files.items() if e["kind"] == kind),
              "the filter of " + kind + " shows " + str([row["input"] for row in rows]))
        check(page.find_element(By.ID, "collection").get_attribute("data-shown") == str(counted),
              kind + ": data-shown")
        place_follows([row["input"] for row in rows], "the filter of " + kind)
    for box in boxes.values():
        if not box.is_selected():
            box.click()
    check(len(all_rows(page)) == len(files), "all filters on show every file")
    place_follows(sorted_paths(files), "all filters on")


def check_table_keys(page, collection):
    """The table from the keyboard alone: arrows, Page Down, End, Home, Enter."""
    paths = sorted_paths(collection.files)
    listbox = page.find_element(By.ID, "collection")
    listbox.click()  # opens the first row's file, and puts the focus in the table
    page.execute_script("arguments[0].focus()", listbox)

    def active():
        return page.execute_script("""
            const id = arguments[0].getAttribute("aria-activedescendant");
            const row = id && document.getElementById(id);
            return row && row.getAttribute("aria-selected") === "true" ? row.dataset.input : null;
        """, listbox)
    listbox.send_keys(Keys.HOME)
    check(active() == paths[0], "Home: the first row is active: " + str(active()))
    listbox.send_keys(Keys.ARROW_DOWN)
    listbox.send_keys(Keys.ARROW_DOWN)
    check(active() == paths[2], "two rows down: " + str(active()))
    listbox.send_keys(Keys.END)
    check(active() == paths[-1], "End: the last row: " + str(active()))
    check(active_in_view(page), "End brings the last row into view")
    listbox.send_keys(Keys.PAGE_UP)
    up = paths.index(active()) if active() in paths else -1
    check(0 < up < len(paths) - 2, "Page Up moves up by a view: " + str(up))
    listbox.send_keys(Keys.ENTER)
    view = page.find_element(By.ID, "file")
    WebDriverWait(page, 10).until(lambda p: view.get_attribute("data-input") == paths[up])
    check(page.switch_to.active_element.get_attribute("id") == "file-heading", "Enter opens the file, focus on it")
    page.find_element(By.ID, "file-next").click()
    check(view.get_attribute("data-input") == paths[up + 1], "Next opens the next file in the table's order")
    page.find_element(By.ID, "file-previous").click()
    check(view.get_attribute("data-input") == paths[up], "Previous opens the one before")
    # Onto the last file and the first, the button pressed can be pressed no more
    # and gives the focus to the other, where Escape still closes the file.
    for start, button, other in ((-2, "file-next", "file-previous"), (1, "file-previous", "file-next")):
        open_file(page, paths[start])
        page.find_element(By.ID, button).click()
        check(focused_id(page) == other, button + " onto the end of the table: the focus on " + focused_id(page))
        page.switch_to.active_element.send_keys(Keys.ESCAPE)
        check(view.get_attribute("hidden") is not None, button + " onto the end, then Escape closes the file")


# Key codes with macros: named ones, two of them on a key of each of two blocks
# (home and c+left), and ones with no key (empty names, no entry).
NAMED_CODES = {17: "a+w", 59: "f1", 71: "home", 115: "c+left", 151: "a+greyhome", 174: "c+@", 202: "c+\\",
               218: "s+a+q"}
KEYLESS_CODES = [0, 54, 231, 253, 254, 255]
# Text in code page 866: "Привет, мир" and a line feed.
RUSSIAN = [0x8F, 0xE0, 0xA8, 0xA2, 0xA5, 0xE2, 0x2C, 0x20, 0xAC, 0xA8, 0xE0, 10]
# Text in code page 850: "Straße Ø" (0xE1 and 0x9D), which 437 shows as "ß ¥".
GERMAN = [0x53, 0x74, 0x72, 0x61, 0xE1, 0x65, 0x20, 0x9D]


def check_keyboard_and_code_pages(page, work):
    keymap = os.path.join(work, "keyboard", "KEYMAP.BIN")
    russian = os.path.join(work, "keyboard", "RUSSIAN.BIN")
    german = os.path.join(work, "keyboard", "GERMAN.BIN")
    write(keymap, table({code: text("x") for code in list(NAMED_CODES) + KEYLESS_CODES}))
    write(russian, table({17: RUSSIAN, 18: [0x80, 0xAF, 0xEF]}))
    write(german, table({17: GERMAN}))
    # A file open while more are added stays as it is: its listing is not drawn again.
    open_file(page, "KEYS.BIN")
    page.execute_script("document.querySelector('#file .listing').dataset.before = 'yes'")
    give(page, "input#files", [keymap, russian, german])
    check(page.execute_script("return document.querySelector('#file .listing')?.dataset.before === 'yes'"),
          "an open file stays as it is while files are added")
    view = open_file(page, "KEYMAP.BIN")
    radios = view.find_elements(By.CSS_SELECTOR, ".layers input[type=radio]")
    marked = []
    for radio in radios:
        radio.click()
        keys = view.find_elements(By.CSS_SELECTOR, ".keyboard [data-code]")
        check(len(keys) < 110, "only the chosen layer's keys are drawn: " + str(len(keys)))
        marked += [int(key.get_attribute("data-code")) for key in view.find_elements(By.CSS_SELECTOR, ".keyboard [data-macro]")]
    check(sorted(marked) == sorted(list(NAMED_CODES) + [71, 115]), "the marked keys: " + str(sorted(marked)))
    keyless = [int(key.get_attribute("data-code")) for key in view.find_elements(By.CSS_SELECTOR, ".keyless [data-code]")]
    check(keyless == KEYLESS_CODES, "the codes beside the keyboard: " + str(keyless))
    radios[3].click()
    alt_w = view.find_elements(By.CSS_SELECTOR, ".keyboard[data-layer='Alt'] .key[data-code='17'][data-macro]")
    check(len(alt_w) == 1 and alt_w[0].get_attribute("aria-label") == "Alt+W, has a macro",
          "a+w is Alt and W, has a macro")
    radios[0].click()
    backspace = [key for key in view.find_elements(By.CSS_SELECTOR, ".keyboard .key") if key.text == "Bksp"]
    check(len(backspace) == 1 and backspace[0].get_attribute("aria-label") == "Bksp (Backspace)",
          "a short label, the full name spoken")
    sizes = page.execute_script("return Array.from(document.querySelectorAll('#file .key'), "
                                "(key) => parseFloat(getComputedStyle(key).fontSize))")
    check(min(sizes) >= 11, "key labels are 11 px at least: " + str(min(sizes)))

    # With the keyboard alone: into the layer switch, on to Alt, then to its first
    # key with a macro (W), which marks its line. The pointer goes to the page's
    # corner first, where no key can come under it as the page scrolls.
    page.execute_cdp_cmd("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": 1279, "y": 1})
    page.execute_script("arguments[0].focus()", radios[0])
    for _ in range(3):
        page.switch_to.active_element.send_keys(Keys.ARROW_RIGHT)
    check(radios[3].is_selected() and view.find_element(By.CSS_SELECTOR, ".keyboard").get_attribute("data-layer") ==
          "Alt", "the arrow keys switch to the Alt layer")
    page.switch_to.active_element.send_keys(Keys.TAB)
    focused = page.switch_to.active_element
    check(focused.get_attribute("data-code") == "17", "Tab reaches the Alt layer's first key with a macro: " +
          str(focused.get_attribute("aria-label")))
    macro = view.find_element(By.CSS_SELECTOR, ".key-macro").get_attribute("textContent")
    check(macro == 'a+w Macro "x"', "focusing a key shows its macro: " + macro)
    focused.send_keys(Keys.ENTER)
    lines = view.find_elements(By.CSS_SELECTOR, ".line.marked")
    check(len(lines) == 1 and lines[0].get_attribute("data-code") == "17", "pressing the key marks its line")

    # A file's own code page: 866 shows the Cyrillic, and its UTF-8 copy holds what
    # is shown; the collection's, 850, then serves the German file, while the
    # Russian keeps its own.
    view = open_file(page, "RUSSIAN.BIN")
    Select(page.find_element(By.CSS_SELECTOR, "select#file-codepage")).select_by_value("866")
    shown_text = page.find_element(By.CSS_SELECTOR, "#file .listing").get_attribute("textContent")
    listing = downloaded(page, view.find_element(By.CSS_SELECTOR, "a[download]:not([data-encoding])"))
    utf8 = view.find_element(By.CSS_SELECTOR, "a[download][data-encoding='utf-8']")
    copy = downloaded(page, utf8)
    check("Привет, мир" in shown_text and "Апя" in shown_text, "866 shows the Cyrillic: " + shown_text)
    check(copy == listing.decode("cp866").encode("utf-8"), "the UTF-8 copy is the listing in 866")
    check(copy.decode("utf-8").replace("\r\n", "\n") == shown_text, "the UTF-8 copy holds the text shown")
    check(utf8.get_attribute("download") == "RUSSIAN-cp866-utf8.txt", "the copy's name: " +
          utf8.get_attribute("download"))
    Select(page.find_element(By.CSS_SELECTOR, "select#codepage")).select_by_value("850")
    view = open_file(page, "GERMAN.BIN")
    check("Straße Ø" in view.find_element(By.CSS_SELECTOR, ".listing").get_attribute("textContent"),
          "the collection's code page serves a file with none of its own")
    check(Select(page.find_element(By.CSS_SELECTOR, "select#file-codepage")).first_selected_option
          .get_attribute("value") == "850", "a file's choice starts at the collection's")
    view = open_file(page, "RUSSIAN.BIN")
    check("Привет" in view.find_element(By.CSS_SELECTOR, ".listing").get_attribute("textContent"),
          "the Russian file keeps its own code page")
    check(search_for(page, "привет") == "1 line in 1 file matches (1 in typed text, 0 in key names)",
          "search in a file's own code page")
    clear_search(page)
    Select(page.find_element(By.CSS_SELECTOR, "select#codepage")).select_by_value("437")


def check_long_lines(page):
    """A listing's long lines scroll from the keyboard, or wrap."""
    view = open_file(page, "WIDE.BIN")
    listing = view.find_element(By.CSS_SELECTOR, ".listing")
    wide = page.execute_script("return arguments[0].scrollWidth > arguments[0].clientWidth", listing)
    check(wide and listing.get_attribute("tabindex") == "0", "a listing of long lines scrolls, and takes the focus")
    page.execute_script("arguments[0].focus()", listing)
    listing.send_keys(Keys.ARROW_RIGHT * 5)
    try:
        WebDriverWait(page, 5).until(lambda p: p.execute_script("return arguments[0].scrollLeft", listing) > 0)
    except Exception:
        failures.append("the arrow keys scroll it")
    view.find_element(By.ID, "file-wrap").click()
    check(not page.execute_script("return arguments[0].scrollWidth > arguments[0].clientWidth", listing),
          "wrapped, its lines fit")
    view.find_element(By.ID, "file-wrap").click()


def run_axe(page, what):
    """axe-core, as npm gives it to the build, finds no violation in the page."""
    axe = os.path.join(os.path.dirname(PAGE), "web", "npm", "node_modules", "axe-core", "axe.min.js")
    if not page.execute_script("return typeof axe !== 'undefined'"):
        with open(axe, encoding="utf-8") as file:
            page.execute_script(file.read())
    page.set_script_timeout(120)
    violations = page.execute_async_script("""
        const done = arguments[arguments.length - 1];
        axe.run(document).then((results) => done(results.violations.map((v) =>
            v.id + ": " + v.help + " (" + v.nodes.length + ", " + v.nodes[0].target.join(" ") + ")")));
    """)
    check(not violations, what + ": axe-core finds: " + "; ".join(violations))


def check_large_collection(page, work):
    """500 files of a mixed folder and a listing of long lines open: axe-core at 1280
    and 400 pixels; the status line speaks at most once a second meanwhile."""
    clear(page)
    folder = os.path.join(work, "mixed", "OLDPC")
    mixed_folder(folder, 499, 22, 60, "zebra", 20)
    write(os.path.join(folder, "WIDE.BIN"), LONG_LINE)
    page.execute_script("""
        window.spoken = [];
        new MutationObserver(() => window.spoken.push(performance.now()))
            .observe(document.getElementById("status"), { childList: true, characterData: true, subtree: true });
        window.givenAt = performance.now();
    """)
    give(page, "input#folder", [folder])
    check(count_of(page) == 500, "500 files: " + str(count_of(page)))
    spoken, took = page.execute_script("return [window.spoken, performance.now() - window.givenAt]")
    gaps = [b - a for a, b in zip(spoken, spoken[1:-1])]
    check(len(spoken) <= took / 1000 + 2 and all(gap >= 990 for gap in gaps),
          "the status line speaks at most once a second: %d times in %.0f ms" % (len(spoken), took))
    elements = page.execute_script("return document.getElementsByTagName('*').length")
    check(elements < 1500, "500 files cost few elements: " + str(elements))
    # A click into the table, scrolled down, opens the row clicked.
    page.execute_script("document.activeElement.blur(); document.getElementById('table-scroller').scrollTop = 8000")
    time.sleep(0.2)
    row = page.execute_script("""
        const view = document.getElementById("table-scroller").getBoundingClientRect();
        return Array.from(document.querySelectorAll("#collection .row")).find((row) =>
            row.getBoundingClientRect().top > view.top + 100 && row.getBoundingClientRect().bottom < view.bottom);""")
    path = row.get_attribute("data-input")
    row.click()
    check(page.find_element(By.ID, "file").get_attribute("data-input") == path,
          "a click into the table scrolled down opens the row clicked: " + str(path))
    for column in ("size", "path"):
        page.find_element(By.CSS_SELECTOR, "#sort button[data-column='%s']" % column).click()
        check(active_in_view(page), "sorted by " + column + ", the active row is in view")
    check_agreement(page, work, folder)
    # axe-core in each state: the table alone, the matches, a file open.
    page.find_element(By.ID, "file-back").click()
    run_axe(page, "500 files, the table, at 1280 px")
    search_for(page, "zebra")
    run_axe(page, "500 files, the matches, at 1280 px")
    at_width(page, 400, 800, lambda: run_axe(page, "500 files, the matches, at 400 px"))
    clear_search(page)
    at_width(page, 400, 800, lambda: run_axe(page, "500 files, the table, at 400 px"))
    open_file(page, "OLDPC/WIDE.BIN")
    run_axe(page, "500 files at 1280 px")
    page.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                         {"width": 400, "height": 900, "deviceScaleFactor": 1, "mobile": False})
    try:
        time.sleep(0.3)
        check(not page.find_element(By.ID, "collection").is_displayed(), "at 400 px the open file takes the table's place")
        heading = page.find_element(By.ID, "file-heading")
        check(page.execute_script("""
            return Array.from(arguments[0].querySelectorAll('.path-part')).every((part) =>
                part.getClientRects().length === 1)""", heading), "a path breaks only after a slash")
        run_axe(page, "500 files at 400 px")
        page.find_element(By.ID, "file-back").click()
        check(page.find_element(By.ID, "collection").is_displayed(), "back to the table at 400 px")
        check(page.switch_to.active_element.get_attribute("id") == "collection", "the focus goes back to the table")
        # A row far down opened, Escape shows the table with that row in view,
        # though the table was hidden while it was open.
        listbox = page.switch_to.active_element
        listbox.send_keys(Keys.HOME + Keys.PAGE_DOWN * 5 + Keys.ENTER)
        check(page.find_element(By.ID, "file").is_displayed(), "Enter opens the file at 400 px")
        page.switch_to.active_element.send_keys(Keys.ESCAPE)
        check(focused_id(page) == "collection" and active_in_view(page),
              "at 400 px Escape goes back to the table, its active row in view")
        # Typing a search with a file open shows the matches in its place.
        listbox.send_keys(Keys.ENTER)
        check("match" in search_for(page, "zebra") and
              page.find_element(By.ID, "search-results").is_displayed(),
              "at 400 px a search with a file open shows its matches")
        clear_search(page)
    finally:
        page.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def at_width(page, width, height, work):
    """Runs work with the page as wide and high as given, in CSS pixels."""
    page.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                         {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
    try:
        time.sleep(0.3)
        return work()
    finally:
        page.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        time.sleep(0.2)


# A dump as a new user brings one, 200 files in some 60 folders. Among them a
# term far into a long line after a long key name, far into one after a short
# name, and at the start of one with a long tail, each on a key of another
# layer; and a path that holds it in a folder far from its end.
DUMP_FILES = 200
TERM = "hunter2"
TERM_LINES = {
    10: "echo the password for the backup of the old accounts server is hunter2",  # s+backspace
    41: "net use z: \\\\oldserver\\share /user:anna hunter2 /persistent:yes /savecred",  # a+~
    198: "hunter2 " + "and then a tail that runs on well past the edge of any row " * 2,  # c+x
}
LAYER_OF_CODE = {10: "Shift", 41: "Alt", 198: "Ctrl"}
TERM_PATH = "OLDPC/ACCOUNTS/hunter2/ARCHIVE/OLD/DISKS/DISK12/MACRO1.BIN"


def make_dump(work):
    """The dump's folder, made once."""
    folder = os.path.join(work, "dump", "OLDPC")
    if os.path.exists(folder):
        return folder
    mixed_folder(folder, DUMP_FILES - 4, 65, 60, None, 0, damaged=12)
    write(os.path.join(folder, "KEYS", "LOGIN.BIN"), table({code: text(line) + [262]
                                                          for code, line in TERM_LINES.items()}))
    write(os.path.join(work, "dump", *TERM_PATH.split("/")), table({59: text("dir") + [262]}))
    # The longest words a damaged table gets: the last node's next far outside the table.
    worst = bytearray(table({}))
    worst[0:2] = (1023).to_bytes(2, "little")
    worst[512 + 4 * 1023:512 + 4 * 1024] = ord("x").to_bytes(2, "little") + (-32768).to_bytes(2, "little", signed=True)
    write(os.path.join(folder, "KEYS", "WORST.BIN"), bytes(worst))
    write(os.path.join(folder, "KEYS", "SHORT.BIN"), b"short")
    return folder


def show_dump(page, dump):
    """The dump alone in the table, given now unless it is there."""
    if count_of(page) != DUMP_FILES or page.find_element(By.ID, "file").is_displayed():
        clear(page)
        give(page, "input#folder", [dump])


def check_layer_of_match(page, dump):
    """A match opened on a line shows the keyboard in the layer of that line's
    key, the key marked; a key pressed takes the mark."""
    show_dump(page, dump)
    search_for(page, TERM)
    matches = [m for m in all_rows(page, "search-scroller") if m["line"] is not None]
    check(len(matches) == len(TERM_LINES), "a match for each line: " + str(matches))
    codes = list(TERM_LINES)
    for match in matches:
        page.execute_async_script(ROW_OF, "search-scroller", match["index"], match["input"]).click()
        view = page.find_element(By.ID, "file")
        WebDriverWait(page, 10).until(lambda p: view.get_attribute("data-input") == match["input"] and
                                      p.find_elements(By.CSS_SELECTOR, "#file .line.marked"))
        code = codes[int(match["line"])]
        layer = view.find_element(By.CSS_SELECTOR, ".keyboard").get_attribute("data-layer")
        marked = [int(key.get_attribute("data-code")) for key in view.find_elements(By.CSS_SELECTOR,
                                                                                    ".keyboard .key.marked")]
        check(layer == LAYER_OF_CODE[code] and marked == [code],
              "the match on code %d's line opens the %s layer, its key marked: %s, %s" %
              (code, LAYER_OF_CODE[code], layer, marked))
        checked = view.find_element(By.CSS_SELECTOR, ".layers input:checked").find_element(By.XPATH, "..").text
        check(checked.startswith(LAYER_OF_CODE[code] + " ("), "its radio is the one checked: " + checked)
    # In another layer, its key pressed marks its line and takes the key's mark.
    view.find_elements(By.CSS_SELECTOR, ".layers input[type=radio]")[3].click()
    view.find_element(By.CSS_SELECTOR, ".keyboard .key[data-code='41']").click()
    marked = [key.get_attribute("data-code") for key in view.find_elements(By.CSS_SELECTOR, ".key.marked")]
    lines = [line.get_attribute("data-code") for line in view.find_elements(By.CSS_SELECTOR, ".line.marked")]
    check(marked == ["41"] and lines == ["41"], "a key pressed is the one marked, with its line: %s, %s" %
          (marked, lines))
    page.find_element(By.ID, "file-back").click()
    clear_search(page)


# Where each match's first mark stands: inside the box that clips its text, and
# inside the list's view.
MARKS_IN_VIEW = """
    const scroller = document.getElementById("search-scroller");
    const view = scroller.getBoundingClientRect();
    const right = view.left + scroller.clientLeft + scroller.clientWidth;
    return Array.from(document.querySelectorAll("#search-results [role=option]"), (row) => {
        const mark = row.querySelector("mark");
        if (mark === null)
            return { input: row.dataset.input, line: row.dataset.line ?? null, mark: null };
        const box = mark.getBoundingClientRect();
        const clip = mark.parentElement.getBoundingClientRect();
        return { input: row.dataset.input, line: row.dataset.line ?? null, mark: mark.textContent,
                 shown: mark.parentElement.textContent,
                 inside: box.left >= clip.left - 0.5 && box.right <= clip.right + 0.5 && box.left >= view.left &&
                         box.right <= right + 0.5 };
    });
"""


def check_term_in_view(page, dump):
    """At 400 and 1280 pixels each match of the term shows it whole, its mark
    inside its row's view: a line or a folder too long for the row is cut around
    it, before and after."""
    show_dump(page, dump)

    def look(width):
        count = search_for(page, TERM)
        check(count == "3 lines in 1 file match (3 in typed text, 0 in key names); 1 path matches",
              "the matches of %s: %s" % (TERM, count))
        marks = page.execute_script(MARKS_IN_VIEW)
        check(len(marks) == 4, "at %d px the four matches are drawn: %s" % (width, marks))
        for mark in marks:
            check(mark["mark"] is not None and mark["mark"].lower() == TERM and mark["inside"],
                  "at %d px the term stands whole in view in the match of %s, line %s: %r" %
                  (width, mark["input"], mark["line"], mark.get("shown")))
        if width == 400:
            shown = [mark.get("shown") or "" for mark in marks]
            check(any(text.startswith(" …") for text in shown) and any(text.endswith("…") for text in shown) and
                  any(text.startswith("…") and text.endswith("…/") for text in shown),
                  "at 400 px lines and a folder are cut before and after the term: %s" % shown)
        clear_search(page)
    at_width(page, 400, 800, lambda: look(400))
    look(1280)


def check_refused_rows(page, dump):
    """At 400 and 1280 pixels a refused file's row shows why whole, the longest
    words a damaged table gets among them, and its title holds its path and why."""
    show_dump(page, dump)

    def look(width):
        rows = [row for row in all_rows(page) if row["result"] != "listing"]
        check(len(rows) >= 14 and any(row["input"] == "OLDPC/KEYS/WORST.BIN" for row in rows),
              "at %d px the dump's refused rows: %d" % (width, len(rows)))
        cut = [row["input"] for row in rows if not row["whole"]]
        check(not cut, "at %d px a refused row shows why whole: cut in %s" % (width, cut[:3]))
        untold = [row["input"] for row in rows if not row["title"].startswith(row["input"] + "\n") or
                  row["title"].split("\n", 1)[1] not in row["text"]]
        check(not untold, "at %d px a refused row's title holds its path and why: %s" % (width, untold[:3]))
    at_width(page, 400, 800, lambda: look(400))
    look(1280)


def rows_in_first_screen(page):
    """The table's rows whole within the window and the table's view, the page
    scrolled to its start, once the page has settled: the same three frames in
    a row."""
    return page.execute_async_script("""
        const done = arguments[arguments.length - 1];
        window.scrollTo(0, 0);
        const counted = [];
        const count = () => {
            const view = document.getElementById("table-scroller").getBoundingClientRect();
            counted.push(Array.from(document.querySelectorAll("#collection .row")).filter((row) => {
                const box = row.getBoundingClientRect();
                return box.top >= view.top && box.bottom <= Math.min(view.bottom, innerHeight) + 0.5;
            }).length);
            const last = counted.slice(-3);
            if (counted.length >= 3 && last.every((n) => n === last[0]) || counted.length > 60)
                done(counted.at(-1));
            else
                requestAnimationFrame(count);
        };
        requestAnimationFrame(count);
    """)


def check_first_screen(page, dump):
    """The dump loaded at 400 by 800 pixels: eight rows or more in the first
    screen, the intake, the filters, the saves and the search's options folded
    behind buttons that show them and fold them again, axe-core content with all
    of them shown; at 1280 they stand open, with no such button."""
    clear(page)

    def narrow():
        give(page, "input#folder", [dump])
        shown = rows_in_first_screen(page)
        check(shown >= 8, "at 400 by 800 px %d rows stand in the first screen after loading, not 8 or more" % shown)
        folds = page.find_elements(By.CSS_SELECTOR, "button.fold")
        check(len(folds) == 4, "four groups fold at 400 px: " + str(len(folds)))
        inside = {"intake-body": "choose-folder", "filters": "only-remnants", "saves": "report",
                  "search-options": "codepage"}
        for fold in folds:
            controlled = fold.get_attribute("aria-controls")
            reached = page.find_element(By.ID, inside.get(controlled, controlled))
            check(fold.is_displayed() and fold.get_attribute("aria-expanded") == "false" and
                  not reached.is_displayed(), "at 400 px %s is folded behind its button" % controlled)
            fold.click()
            check(fold.get_attribute("aria-expanded") == "true" and reached.is_displayed(),
                  "at 400 px its button shows %s" % controlled)
        run_axe(page, "the dump at 400 px, every group shown")

        # The filters' button says how many files they show.
        def shown_count():
            return "".join(count.text for count in page.find_elements(By.ID, "shown-count"))
        kind = page.find_element(By.CSS_SELECTOR, "#filters input[data-kind='not-key-macro-file']")
        kind.click()
        listed = page.find_element(By.ID, "collection").get_attribute("data-shown")
        check(shown_count() == "%s of %d" % (listed, count_of(page)),
              "the filters' button counts the files shown: " + shown_count())
        kind.click()
        check(shown_count() == "all", "all shown again: " + shown_count())
        for fold in folds:
            fold.click()
        check(rows_in_first_screen(page) == shown, "folded again, the first screen holds its rows again")
    at_width(page, 400, 800, narrow)
    for fold in page.find_elements(By.CSS_SELECTOR, "button.fold"):
        controlled = page.find_element(By.ID, fold.get_attribute("aria-controls"))
        check(not fold.is_displayed() and controlled.is_displayed(),
              "at 1280 px %s stands open, with no button" % fold.get_attribute("aria-controls"))


def check_window_height(page, dump):
    """At 1280 pixels, in the test's window and at 900 and 700 pixels high, the
    table's view ends inside the window, so that End after a click selects the
    last row in sight; in a window of 300 pixels it still holds four rows."""
    show_dump(page, dump)

    def look():
        page.execute_script("window.scrollTo(0, 0)")
        bottom, inner = page.execute_async_script("""
            const done = arguments[arguments.length - 1];
            requestAnimationFrame(() => requestAnimationFrame(() => done([
                document.getElementById("table-scroller").getBoundingClientRect().bottom, innerHeight])));""")
        check(bottom <= inner, "at 1280 by %d px the table's view ends inside the window: at %.0f" % (inner, bottom))
        page.execute_async_script(ROW_OF, "table-scroller", 0, all_rows(page)[0]["input"]).click()
        listbox = page.find_element(By.ID, "collection")
        page.execute_script("arguments[0].focus()", listbox)
        listbox.send_keys(Keys.END)
        end = page.execute_script("""
            const list = document.getElementById("collection");
            const row = document.getElementById(list.getAttribute("aria-activedescendant"));
            return [Number(row.dataset.index), row.getBoundingClientRect().bottom];""")
        check(end[0] == count_of(page) - 1 and end[1] <= inner,
              "at 1280 by %d px End after a click selects the last row in sight: row %d at %.0f" %
              (inner, end[0], end[1]))
        listbox.send_keys(Keys.HOME)
        page.find_element(By.ID, "file-back").click()
    look()
    for height in (900, 700):
        at_width(page, 1280, height, look)
    least = at_width(page, 1280, 300, lambda: page.execute_script(
        "return document.getElementById('table-scroller').clientHeight / "
        "document.getElementById('row-probe').getBoundingClientRect().height"))
    check(least >= 4, "in a window of 300 px the table's view holds 4 rows at least: %.1f" % least)


# Counts that read wrong for one: a plural after "1", and the verb of many.
WRONG_FOR_ONE = re.compile(r"(?<![\w.,])1 (?:long )?(?:listings|files|keys|nodes|chains|lines|paths|bytes|"
                           r"macros|matches)\b|(?<![\w.,])1 node that no key reaches still hold\b")

# Every text the page holds for a reader: its text outside scripts, and its
# titles and names.
PAGE_TEXTS = """
    const texts = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT, { acceptNode: (node) =>
        node.data.trim() === "" || node.parentElement.closest("script, style, details.note") ?
            NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT });
    for (let node = walker.nextNode(); node !== null; node = walker.nextNode())
        texts.push(node.parentElement.textContent);
    for (const element of document.querySelectorAll("[title], [aria-label]"))
        texts.push(element.title, element.getAttribute("aria-label") ?? "");
    return texts.filter((text) => text.trim() !== "");
"""


def check_singular_words(page, work):
    """Every count reads right for one: a folder of one long listing with one key
    and one remnant node, through its load (the summary and the status as they
    change), its row, its open file, a search and the saves."""
    clear(page)
    one = os.path.join(work, "one", "ONE")
    write(os.path.join(one, "ONLY.BIN"), table({59: text("only") + [262]}, {10: (ord("x"), -1)}) + bytes(70000))
    page.execute_script("""
        window.said = [];
        const observer = new MutationObserver(() => {
            for (const id of ["summary", "status", "again"])
                window.said.push(document.getElementById(id).textContent);
        });
        for (const id of ["summary", "status", "again"])
            observer.observe(document.getElementById(id), { childList: true, characterData: true, subtree: true });
    """)
    give(page, "input#folder", [one])
    said = page.execute_script("return window.said")
    check(any("long file" in text for text in said), "the load of one long file said so: " + str(said[:6]))
    texts = said + page.execute_script(PAGE_TEXTS)
    view = open_file(page, "ONE/ONLY.BIN")
    button = page.find_element(By.ID, "file-codepage-folder").text if view is not None else ""
    check(button == "Use code page 437 for the 1 listing in ONE/", "the folder's button for one listing: " + button)
    texts += page.execute_script(PAGE_TEXTS)
    search_for(page, "only")
    texts += page.execute_script(PAGE_TEXTS)
    page.execute_async_script(ROW_OF, "search-scroller", 0, "ONE/ONLY.BIN").click()
    texts += page.execute_script(PAGE_TEXTS)
    clear_search(page)
    wrong = sorted({text for text in texts if WRONG_FOR_ONE.search(text)})
    check(not wrong, "counts of one read right: " + "; ".join(wrong[:5]))
    check(any(text.startswith("1 node that no key reaches still holds") for text in texts),
          "the remnants of one node: " + str([text for text in texts if "no key reaches" in text][:1]))
    clear(page)


def check_archive_scale(page, work):
    """A tree as an archivist meets it: files of one name in folders that differ
    at their ends, told apart at any width; the intake folded so the table starts
    within the first screen; search in typed text, key names and paths, with the
    count of each; a file opened from the matches steps through them and goes
    back to them; a code page given to a whole folder; names in the ZIP by the
    paths' order, whatever the order given."""
    clear(page)
    tree = os.path.join(work, "archive", "OFFICEPC")
    for disk in (6, 12):
        write(os.path.join(tree, "A", "DISK%d" % disk, "MACRO1.BIN"), table({59: text("disk %d" % disk) + [262]}))
    # "del" typed, as a key's name, as a keystroke and in a path.
    write(os.path.join(tree, "TYPED.BIN"), table({59: text("deltree c:") + [262]}))
    write(os.path.join(tree, "KEYNAME.BIN"), table({147: text("x"), 60: [256 + 83]}))
    write(os.path.join(tree, "DELTREE.EXE"), b"MZ" + bytes(200))
    give(page, "input#folder", [tree])

    def shown_paths():
        return {row["input"]: row["shown"] for row in all_rows(page)}

    for width, height in ((1280, 900), (400, 800)):
        def look():
            top = page.execute_script("return document.getElementById('table-scroller').getBoundingClientRect().top")
            check(top < height - 100, "at %d px the table starts within the first screen: at %.0f" % (width, top))
            six, twelve = (shown_paths()["OFFICEPC/A/DISK%d/MACRO1.BIN" % disk] for disk in (6, 12))
            check(six != twelve and six.endswith("DISK6/MACRO1.BIN") and twelve.endswith("DISK12/MACRO1.BIN"),
                  "at %d px rows tell DISK6 and DISK12 apart: %r, %r" % (width, six, twelve))
            open_file(page, "OFFICEPC/A/DISK12/MACRO1.BIN")
            heading = page.find_element(By.ID, "file-heading").text.replace("\n", "")
            check(heading == "OFFICEPC/A/DISK12/MACRO1.BIN", "at %d px the open file's heading: %s" % (width, heading))
            page.find_element(By.ID, "file-back").click()
        at_width(page, width, height, look)
    # At 400 pixels a long folder is cut from its start, at a slash.
    clear(page)
    deep = os.path.join(work, "archive", "DEPARTMENT")
    write(os.path.join(deep, "ACCOUNTS", "ARCHIVE", "OLD", "DISKS", "DISK12", "MACRO1.BIN"),
          table({59: text("deep") + [262]}))
    give(page, "input#folder", [deep])
    cut = at_width(page, 400, 800, lambda: shown_paths())["DEPARTMENT/ACCOUNTS/ARCHIVE/OLD/DISKS/DISK12/MACRO1.BIN"]
    check(cut.startswith("…/") and cut.endswith("/DISK12/MACRO1.BIN"), "at 400 px the folder is cut from its "
          "start: " + cut)
    clear(page)
    give(page, "input#folder", [tree])

    # Search where the reader chooses: "del" is typed in one macro, the name of a
    # key in another (c+del, and the keystroke del), and in a path.
    scopes = {scope: page.find_element(By.CSS_SELECTOR, "#scopes input[data-scope='%s']" % scope)
              for scope in ("typed", "keys", "paths")}
    count = search_for(page, "del")
    check(count == "3 lines in 2 files match (1 in typed text, 2 in key names); 1 path matches",
          "del everywhere: " + count)
    for off, wanted in (("keys", ["OFFICEPC/DELTREE.EXE", "OFFICEPC/TYPED.BIN"]),
                        ("paths", ["OFFICEPC/TYPED.BIN"])):
        scopes[off].click()
        WebDriverWait(page, 10).until(lambda p: p.find_element(By.ID, "search-count").get_attribute("data-term"))
        found = sorted(m["input"] for m in all_rows(page, "search-scroller"))
        check(found == wanted, "del without " + off + ": " + str(found))
    check(page.find_element(By.ID, "search-count").text == "1 line in 1 file matches (1 in typed text)",
          "the count in typed text alone: " + page.find_element(By.ID, "search-count").text)
    for scope in ("keys", "paths"):
        scopes[scope].click()

    # A file opened from the matches: Previous and Next follow the matches, and
    # Back goes back to them.
    search_for(page, "disk")
    matches = all_rows(page, "search-scroller")
    check(len(matches) >= 4, "matches of disk: " + str([(m["input"], m["line"]) for m in matches]))
    first = page.execute_async_script(ROW_OF, "search-scroller", 0, matches[0]["input"])
    first.click()
    view = page.find_element(By.ID, "file")
    back = page.find_element(By.ID, "file-back")
    check(back.text == "Back to the matches", "opened from the matches, Back says so: " + back.text)
    check(page.find_element(By.ID, "file-place").text == "match 1 of %d" % len(matches),
          "the place among the matches: " + page.find_element(By.ID, "file-place").text)
    page.find_element(By.ID, "file-next").click()
    check(view.get_attribute("data-input") == matches[1]["input"], "Next opens the next match: " +
          str(view.get_attribute("data-input")))
    back.click()
    check(page.find_element(By.ID, "search-results").is_displayed() and focused_id(page) == "search-results",
          "Back goes back to the matches: " + focused_id(page))
    clear_search(page)

    # A code page for the whole folder.
    view = open_file(page, "OFFICEPC/TYPED.BIN")
    Select(page.find_element(By.CSS_SELECTOR, "select#file-codepage")).select_by_value("866")
    to_folder = page.find_element(By.ID, "file-codepage-folder")
    check("866" in to_folder.text and "OFFICEPC/" in to_folder.text, "the folder's button: " + to_folder.text)
    to_folder.click()
    view = open_file(page, "OFFICEPC/KEYNAME.BIN")
    check(Select(page.find_element(By.CSS_SELECTOR, "select#file-codepage")).first_selected_option
          .get_attribute("value") == "866", "the folder's other file takes the code page")
    view = open_file(page, "OFFICEPC/A/DISK6/MACRO1.BIN")
    check(Select(page.find_element(By.CSS_SELECTOR, "select#file-codepage")).first_selected_option
          .get_attribute("value") == "437", "a file of another folder keeps the collection's")
    page.find_element(By.ID, "file-back").click()

    # Names in the ZIP follow the paths, whatever order the files came in.
    clear(page)
    names = os.path.join(work, "archive", "names")
    for name in ("KEYS.DAT", "KEYS.BIN"):
        write(os.path.join(names, name), table({59: text(name) + [262]}))
    give(page, "input#files", [os.path.join(names, "KEYS.DAT")])
    give(page, "input#files", [os.path.join(names, "KEYS.BIN")])
    with zipfile.ZipFile(io.BytesIO(downloaded(page, page.find_element(By.ID, "save-all"), "listings.zip"))) as zipped:
        check(zipped.read("KEYS.kbl").startswith(b'f1 Macro "KEYS.BIN"'),
              "KEYS.BIN, first by path, has KEYS.kbl, though given last")
        check(zipped.read("KEYS (2).kbl").startswith(b'f1 Macro "KEYS.DAT"'), "KEYS.DAT has KEYS (2).kbl")
    clear(page)


def check_agreement(page, work, folder):
    """The page's report and macrolist-check's, after macrolist ran on a copy of
    the folder, agree on every file: its result, message, detail, keys, bytes and
    checksums; and so do their JSON records, in every member but the time and the
    tool."""
    page_rows = {row["path"]: row for row in csv.DictReader(io.StringIO(saved_report(page).decode("utf-8"),
                                                                         newline=""))}
    copy = os.path.join(work, "agree")
    shutil.rmtree(copy, ignore_errors=True)
    shutil.copytree(folder, os.path.join(copy, os.path.basename(folder)))
    names = [os.path.relpath(os.path.join(root, name), copy) for root, _, files in os.walk(copy) for name in files]
    subprocess.run([NATIVE] + names, cwd=copy, capture_output=True, check=True)
    checked = subprocess.run([CHECK, os.path.basename(folder)], cwd=copy, capture_output=True)
    check(checked.returncode == 1 and checked.stderr == b"", "macrolist-check of the folder: " + str(checked.returncode))
    command_rows = list(csv.DictReader(io.StringIO(checked.stdout.decode("utf-8"), newline="")))
    check(len(command_rows) == len(page_rows) == len(names), "both reports have a row for each of the %d files: "
          "%d and %d" % (len(names), len(command_rows), len(page_rows)))
    differ = []
    for row in command_rows:
        mine = page_rows.get(row["path"])
        if mine is None:
            differ.append(row["path"] + ": not in the page's report")
            continue
        for field in ("result", "message", "detail", "keys", "bytes", "sha256", "listing_sha256"):
            if mine[field] != row[field]:
                differ.append("%s: %s %r in the page, %r by the command" % (row["path"], field, mine[field],
                                                                           row[field]))
    check(not differ, "the page and macrolist-check agree: " + "; ".join(differ[:5]))

    zipped = downloaded(page, page.find_element(By.ID, "save-all"), "listings.zip")
    with zipfile.ZipFile(io.BytesIO(zipped)) as zip_file:
        page_records = {record["path"]: record for record in json_lines(zip_file.read("macrolist-report.jsonl"))}
    checked = subprocess.run([CHECK, "--format=json", os.path.basename(folder)], cwd=copy, capture_output=True)
    command_records = json_lines(checked.stdout)
    check(checked.returncode == 1 and len(command_records) == len(page_records) == len(names),
          "both give a record for each file: %d and %d" % (len(command_records), len(page_records)))
    differ = []
    for record in command_records:
        mine = page_records.get(record["path"], {})
        for member in set(record) | set(mine):
            if member not in ("converted_at", "tool") and mine.get(member) != record.get(member):
                differ.append("%s: %s %.60r in the page, %.60r by the command" % (
                    record["path"], member, mine.get(member), record.get(member)))
    check(not differ, "the page's records and macrolist-check's agree: " + "; ".join(differ[:5]))


def check_same_form_as_the_check(page, work):
    """One folder, with a ZIP file in it, given to the page, and checked by
    macrolist-check after macrolist ran on a copy of it: the page's report and
    records list the same paths in the same order, the check's order, their
    fields equal but for when and by what, the listing's name in the ZIP, and
    the rows of files that share a listing, which macrolist writes over one
    another and the page keeps apart; the page's other rows are the ZIP file's
    entries, right after its own row. Listings below the folder are left out by
    both."""
    clear(page)
    folder = os.path.join(work, "form", "ORDERED")
    inner = io.BytesIO()
    with zipfile.ZipFile(inner, "w", zipfile.ZIP_DEFLATED) as zip_file:
        zip_file.writestr("IN/K.BIN", table({59: text("zipped") + [262]}))
        zip_file.writestr("IN/K.kbl", b'f1 Macro "zipped" enter\r\n')
        zip_file.writestr("NOTE.TXT", b"a note\r\n")
    files = {
        "KEYS.BIN": table({59: text("keys bin") + [262]}), "KEYS.DAT": table({59: text("keys dat") + [262]}),
        "DISK2/A.BIN": table({60: text("two")}), "DISK10/A.BIN": table({60: text("ten")}),
        "disk1/B.BIN": table({61: text("one")}), "\u00c4rger.BIN": table({62: text("umlaut")}),
        "a_b.BIN": table({63: text("under")}), "a-b.BIN": table({63: text("dash")}),
        "DAMAGED.BIN": table({17: text("dir") + [262]}, {1: (600, 2), 40: (ord("p"), 41), 41: (ord("w"), -1)}),
        "README.TXT": b"read me\r\n", "ARCHIVE.ZIP": inner.getvalue(), "OLD.kbl": b"an old listing\r\n",
    }
    for name, data in files.items():
        write(os.path.join(folder, name), data)
    give(page, "input#folder", [folder])
    page_rows = list(csv.reader(io.StringIO(saved_report(page).decode("utf-8"), newline="")))
    zipped = downloaded(page, page.find_element(By.ID, "save-all"), "listings.zip")
    with zipfile.ZipFile(io.BytesIO(zipped)) as zip_file:
        page_records = json_lines(zip_file.read("macrolist-report.jsonl"))

    copy = os.path.join(work, "form-checked")
    shutil.rmtree(copy, ignore_errors=True)
    shutil.copytree(folder, os.path.join(copy, "ORDERED"))
    names = sorted("ORDERED/" + name for name in files if not name.endswith(".kbl"))
    subprocess.run([NATIVE] + names, cwd=copy, capture_output=True, check=True)
    checked = subprocess.run([CHECK, "ORDERED"], cwd=copy, capture_output=True)
    command_rows = list(csv.reader(io.StringIO(checked.stdout.decode("utf-8"), newline="")))
    command_records = json_lines(subprocess.run([CHECK, "--format=json", "ORDERED"], cwd=copy,
                                                capture_output=True).stdout)

    entries = "ORDERED/ARCHIVE.ZIP/"
    page_paths = [row[0] for row in page_rows[1:]]
    own = [path for path in page_paths if not path.startswith(entries)]
    check(own == [row[0] for row in command_rows[1:]], "the page's rows in the check's order: %s, not %s" %
          (own, [row[0] for row in command_rows[1:]]))
    at = page_paths.index("ORDERED/ARCHIVE.ZIP") if "ORDERED/ARCHIVE.ZIP" in page_paths else -1
    check(at >= 0 and page_paths[at + 1:at + 3] == [entries + "IN/K.BIN", entries + "NOTE.TXT"] and
          len(page_paths) == len(own) + 2, "the ZIP file's row, then its entries' but its listing's: " +
          str(page_paths))
    check([record["path"] for record in page_records] == page_paths, "the records in the report's order")
    header = command_rows[0]
    shared = {row[0] for row in command_rows[1:] if "names the same listing" in row[3]}
    check(shared == {"ORDERED/KEYS.BIN", "ORDERED/KEYS.DAT"}, "the files that share a listing: " + str(shared))
    different = []
    page_by_path = {row[0]: row for row in page_rows[1:]}
    for row in command_rows[1:]:
        mine = page_by_path.get(row[0])
        if mine is None or row[0] in shared:
            continue
        for field, theirs, ours in zip(header, row, mine):
            if field not in ("converted_at", "tool", "listing") and theirs != ours:
                different.append("%s: %s %r in the page, %r by the command" % (row[0], field, ours, theirs))
    records_by_path = {record["path"]: record for record in page_records}
    for record in command_records:
        mine = records_by_path.get(record["path"], {})
        if record["path"] in shared:
            continue
        for member in set(record) | set(mine):
            if member not in ("converted_at", "tool", "listing") and mine.get(member) != record.get(member):
                different.append("%s: the record's %s %.60r in the page, %.60r by the command" % (
                    record["path"], member, mine.get(member), record.get(member)))
    check(not different, "the page's report and records and macrolist-check's agree: " + "; ".join(different[:5]))
    damaged = records_by_path.get("ORDERED/DAMAGED.BIN", {})
    check(damaged.get("result") == "damaged" and damaged.get("remnant_nodes") == 4 and "macros" in damaged,
          "a damaged table's record holds what it holds: " + str(damaged)[:200])

    # A damaged table's remnants, as a listed one's: its row marked, drawn when it
    # is open, and found by a search in remnants, which opens it at the line.
    marked = [row["input"] for row in all_rows(page) if "remnants" in row["text"]]
    check(marked == ["ORDERED/DAMAGED.BIN"], "the damaged table's row is marked: " + str(marked))
    view = open_file(page, "ORDERED/DAMAGED.BIN")
    if view is not None:
        drawn = [line.get_attribute("textContent") for line in
                 view.find_elements(By.CSS_SELECTOR, ".remnant-lines .line")]
        check(drawn == [line + "\n" for line in remnant_lines(damaged)[0]],
              "the damaged table's remnants drawn: " + str(drawn))
        check(view.find_elements(By.ID, "file-remnants-link"), "the damaged table's result line leads to them")
        page.find_element(By.ID, "file-back").click()
    remnants_scope = page.find_element(By.CSS_SELECTOR, "#scopes input[data-scope=remnants]")
    page.execute_script("arguments[0].click()", remnants_scope)
    count = search_for(page, "pw")
    check(count == "1 line in 1 file matches (0 in typed text, 0 in key names, 1 in remnants)",
          "a search in remnants finds the damaged table's: " + count)
    page.find_element(By.CSS_SELECTOR, "#search-results [role=option]").click()
    WebDriverWait(page, 10).until(lambda p: p.find_element(By.ID, "file").get_attribute("data-input") ==
                                  "ORDERED/DAMAGED.BIN")
    line = page.find_elements(By.CSS_SELECTOR, "#file .remnant-lines .line.marked")
    check(len(line) == 1 and line[0].find_element(By.TAG_NAME, "mark").text == "pw",
          "the damaged table opens at its remnant's line, the term marked")
    page.execute_script("arguments[0].click()", remnants_scope)
    clear_search(page)
    clear(page)


# Puts the files, [path, bytes in base64] each, in a folder of the origin's private
# file system, and has the directory picker give that folder in place of the
# dialog a user would choose one in.
PUT_IN_PRIVATE_FOLDER = """
    const [name, files, done] = arguments;
    (async () => {
        const root = await navigator.storage.getDirectory();
        await root.removeEntry(name, { recursive: true }).catch(() => {});
        const top = await root.getDirectoryHandle(name, { create: true });
        for (const [path, encoded] of files) {
            let folder = top;
            const parts = path.split("/");
            for (const part of parts.slice(0, -1))
                folder = await folder.getDirectoryHandle(part, { create: true });
            const writable = await (await folder.getFileHandle(parts.at(-1), { create: true })).createWritable();
            await writable.write(Uint8Array.from(atob(encoded), (c) => c.charCodeAt(0)));
            await writable.close();
        }
        window.showDirectoryPicker = async () => top;
        done(true);
    })().catch((error) => done(String(error)));
"""


def check_picker(work, example):
    """Over http://127.0.0.1, where the origin has a private file system, "Choose a
    folder" lists what the directory picker gives, a slice at a time: a folder of
    that file system stands in for the one a user would choose."""
    import functools
    import http.server
    import threading

    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *arguments):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                             functools.partial(Quiet, directory=os.path.dirname(PAGE)))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    page = start_chromium(os.path.join(work, "profile-picker"), logs=True)
    try:
        allow_downloads(page, os.path.join(work, "downloads-picker"))
        page.get("http://127.0.0.1:%d/%s" % (server.server_address[1], os.path.basename(PAGE)))
        WebDriverWait(page, 30).until(lambda p: p.find_element(By.TAG_NAME, "body").get_attribute("data-ready"))
        picked = Collection(work)
        archive = io.BytesIO()
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as zip_file:
            zip_file.writestr("IN/ZIPPED.BIN", table({25: text("zipped")}))
        files = [("KEYS.BIN", example, "PICKED/KEYS.kbl"),
                 ("DISK1/LONG.BIN", table({26: text("long")}) + bytes(range(256)) * 500, "PICKED/DISK1/LONG.kbl"),
                 ("DISK1/NOTES.TXT", b"notes\r\n" * 10, None),
                 ("DISK2/DAMAGED.BIN", table({27: [700]}), None)]
        for path, image, zip_path in files:
            picked.expect("PICKED/" + path, image, zip_path=zip_path)
        picked.expect("PICKED/OLD.zip/IN/ZIPPED.BIN", table({25: text("zipped")}), zip_path="PICKED/OLD.zip/IN/ZIPPED.kbl")
        picked.expect("PICKED/OLD.zip", archive.getvalue())
        given = [(path, base64.b64encode(image).decode()) for path, image, _ in files] + \
            [("OLD.zip", base64.b64encode(archive.getvalue()).decode())]
        check(page.execute_async_script(PUT_IN_PRIVATE_FOLDER, "PICKED", given) is True,
              "the private file system takes the folder")
        started = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
        done = additions(page)
        page.find_element(By.ID, "choose-folder").click()
        wait_done(page, done)
        check_collection(page, picked, "a folder from the directory picker")
        check_report(page, picked, "a folder from the directory picker", started)
        console = [entry["message"] for entry in page.get_log("browser")]
        check(not console, "over http, the console holds nothing: " + str(console))
    finally:
        page.quit()
        server.shutdown()


def check_intake(page):
    """The page shows the project's version; the file inputs are no Tab stops; a
    skip link leads to the table."""
    with open(os.path.join(os.path.dirname(__file__), "..", "..", "CMakeLists.txt"), encoding="utf-8") as file:
        version = re.search(r"project\(macrolist VERSION ([0-9.]+)", file.read()).group(1)
    shown = page.find_element(By.ID, "version")
    check(shown.is_displayed() and shown.text == version and
          ("This is version " + version + ".") in page.find_element(By.TAG_NAME, "header").text,
          "the page shows its version, " + version + ": " + shown.text)
    for chooser in page.find_elements(By.CSS_SELECTOR, "input[type=file]"):
        check(chooser.get_attribute("tabindex") == "-1", chooser.get_attribute("id") + " is no Tab stop")
    body = page.find_element(By.TAG_NAME, "body")
    page.execute_script("document.activeElement.blur()")
    body.send_keys(Keys.TAB)
    skip = page.switch_to.active_element
    check(skip.get_attribute("href").endswith("#collection"), "the first Tab stop is the skip link")
    skip.send_keys(Keys.ENTER)
    check(page.switch_to.active_element.get_attribute("id") == "collection", "the skip link leads to the table")


def main():
    work = tempfile.mkdtemp(prefix="macrolist-browser-")
    try:
        with open(os.path.join(EXAMPLES, "KEYS.BIN"), "rb") as file:
            example = file.read()
        loose, loose_paths, folder, archive = make_files(work, example)

        page = start_chromium(os.path.join(work, "profile"), logs=True)
        page.set_script_timeout(60)
        allow_downloads(page, os.path.join(work, "downloads"))
        try:
            page.get("file://" + PAGE)
            WebDriverWait(page, 30).until(lambda p: p.find_element(By.TAG_NAME, "body").get_attribute("data-ready"))
            check_intake(page)

            started = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
            give(page, "input#files", loose_paths)
            check_collection(page, loose, "loose files")
            report = check_report(page, loose, "loose files", started)
            check_remnants(page, check_save_all(page, loose, "loose files", report))

            # A second choice adds to the first.
            give(page, "input#folder", [os.path.join(work, "folder", "DISKS")])
            both = Collection(work)
            both.add(loose)
            both.add(folder)
            check_collection(page, both, "a folder added to the loose files")
            again = page.find_element(By.ID, "again").text
            check("1 listing (.kbl) in the folders and ZIP files given was left out" in again,
                  "the page says which listing it left out of the folder: " + again)
            report = check_report(page, both, "a folder added", started)
            check_save_all(page, both, "a folder added", report)
            check_sorting_and_filters(page, both)
            check_table_keys(page, both)
            check_long_lines(page)

            # An empty listing is there again once a search is cleared.
            search_for(page, "dir")
            clear_search(page)
            check(any(row["input"] == "NOKEYS.BIN" and row["result"] == "listing" for row in all_rows(page)),
                  "the listing with no key is shown after the search")

            clear(page)
            give(page, "input#files", [os.path.join(work, "old.zip")])
            check_collection(page, archive, "a ZIP file")
            report = check_report(page, archive, "a ZIP file", started)
            check_save_all(page, archive, "a ZIP file", report)
            check_search(page)

            # The same paths again: each takes the earlier one's place. The open
            # file, drawn anew, keeps the focus in its listing.
            page.execute_script("document.querySelector('#file .listing').focus()")
            drop(page, os.path.join(work, "old.zip"), "old.zip")
            check(page.execute_script("return document.activeElement === document.querySelector('#file .listing')"),
                  "a path given again keeps the focus in its open listing: " + focused_id(page))
            check_collection(page, archive, "a ZIP file dropped again")
            again = page.find_element(By.ID, "again").text
            check(again.startswith("%d paths were given again" % len(archive.files)), "the page says so: " + again)

            search_for(page, "edit auto")  # Clear with a file open and a search on
            clear(page)
            done = additions(page)
            page.find_element(By.ID, "example").click()
            wait_done(page, done)
            with open(os.path.join(EXAMPLES, "expected", "KEYS.kbl"), "rb") as file:
                expected_example = file.read()
            example_only = Collection(work)
            example_only.files = {"KEYS.BIN": {"image": example, "size": len(example), "listing": expected_example,
                                               "message": "", "kind": "listing", "zip": "KEYS.kbl", "detail": "",
                                               "sha256": hashlib.sha256(example).hexdigest()}}
            check_collection(page, example_only, "the example")
            check(not page.find_element(By.ID, "save-all").is_displayed(), "no ZIP for one listing")

            check_keyboard_and_code_pages(page, work)
            check_archive_scale(page, work)
            dump = make_dump(work)
            check_layer_of_match(page, dump)
            check_term_in_view(page, dump)
            check_refused_rows(page, dump)
            check_first_screen(page, dump)
            check_window_height(page, dump)
            check_singular_words(page, work)
            check_large_collection(page, work)
            check_same_form_as_the_check(page, work)
            check_disk_image(page, work)
            check_free_space_search(page, work, example)

            console = [entry["message"] for entry in page.get_log("browser")]
            check(not console, "the console holds nothing: " + str(console))
            # The requests of the page's document: its own load and nothing that leaves it.
            # (The log holds the browser's own pages' requests too.)
            requested = []
            for entry in page.get_log("performance"):
                event = json.loads(entry["message"])["message"]
                if event["method"] == "Network.requestWillBeSent" and \
                        event["params"].get("documentURL") == "file://" + PAGE:
                    requested.append(event["params"]["request"]["url"])
            check("file://" + PAGE in requested, "the log holds the page's own load: " + str(requested))
            outside = [url for url in requested if not url.startswith(("file:", "data:", "blob:"))]
            check(not outside, "no request left the page: " + str(outside))
        finally:
            page.quit()
        check_picker(work, example)
    finally:
        shutil.rmtree(work)

    if failures:
        print("browser test: " + str(len(failures)) + " failed:\n  " + "\n  ".join(failures))
        sys.exit(1)
    print("browser test: loose files, a folder added to them, a ZIP file given and dropped again, and the example, "
          "as rows, opened, saved, reported and zipped, with the SHA-256 of whole files and why each refused one "
          "was; each file's JSON record against macrolist-check's; a deleted macro's remnants drawn, marked, "
          "filtered, searched, saved and led to from the open file; sorting, filters, the table's keys; search in "
          "typed text, key names and paths; paths told apart at 400 px; keyboards, code pages, a folder's code "
          "page, UTF-8 copies, long lines; a dump of 200 files in the first screen at 400 px and inside the "
          "window at 1280, its refused rows' reasons, a match's term in view and its key's layer; counts of one; "
          "500 files with axe-core at 1280 and 400 px and a report and records that agree with "
          "macrolist-check's; a floppy image in a ZIP file dropped, its rows, deleted marks and filter, listings, "
          "report, records and ZIP of all; a folder from the directory picker over http; a clean console; no "
          "request left the page")


main()
