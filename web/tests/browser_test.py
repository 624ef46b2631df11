#!/usr/bin/python3
"""The page in a real browser, opened from file:// with no network: loose files,
a folder and a ZIP file of our own given through its inputs and by a drop, each
result checked as shown and as saved against the native executable, the tree
and bytes of the save-all ZIP, search, the example button, each listing's
keyboard (worked with the keyboard alone), the code pages and the UTF-8 copies,
axe-core's checks, a clean console, and that no request left the page.

    browser_test.py MACROLIST_HTML NATIVE_MACROLIST EXAMPLES_DIR

Uses Debian's chromium and chromium-driver through python3-selenium, and so
Debian's own Python, /usr/bin/python3.
"""

import base64
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

from chromium import start_chromium
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

if len(sys.argv) != 4:
    sys.exit("usage: browser_test.py MACROLIST_HTML NATIVE_MACROLIST EXAMPLES_DIR")
PAGE, NATIVE, EXAMPLES = (os.path.abspath(arg) for arg in sys.argv[1:4])
CP437_HIGH = bytes(range(128, 256)).decode("cp437")
TABLE_BYTES = 4608

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def table(macros):
    """A key macro file image: macros maps key codes to lists of node values."""
    heads = [1025] * 256
    nodes = [(0, 0)] * 1024
    used = 0
    for key, values in macros.items():
        heads[key] = used if values else -1
        for n, value in enumerate(values):
            nodes[used + n] = (value, used + n + 1 if n + 1 < len(values) else -1)
        used += len(values)
    image = b"".join(head.to_bytes(2, "little", signed=True) for head in heads)
    return image + b"".join(v.to_bytes(2, "little", signed=True) + n.to_bytes(2, "little", signed=True)
                            for v, n in nodes)


def text(characters):
    return [ord(c) for c in characters]


def native_result(work, name, image):
    """The listing the native executable writes for the bytes under the name, or
    its message's first words (the message names the file by its own path)."""
    native = os.path.join(work, "native")
    shutil.rmtree(native, ignore_errors=True)
    os.makedirs(native)
    with open(os.path.join(native, name), "wb") as file:
        file.write(image[:TABLE_BYTES])
    run = subprocess.run([NATIVE, name], cwd=native, capture_output=True, check=True)
    message = run.stdout.decode("utf-8").rstrip("\n")
    if message:
        return None, message[:message.index(' "')]
    with open(os.path.join(native, os.path.splitext(name)[0] + ".kbl"), "rb") as listing:
        return listing.read(), ""


def shown(listing):
    """The listing as the page shows it: CR LF as a line break, high bytes in code
    page 437, control bytes in caret notation."""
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
            text.append(chr(byte) if byte < 128 else CP437_HIGH[byte - 128])
        i += 1
    return "".join(text)


def bytes_of(data_url):
    check(data_url.startswith("data:") and ";base64," in data_url, "a download holds its bytes: " + data_url[:40])
    return base64.b64decode(data_url.split(",", 1)[1])


# The files of the test, each (path as the page names it, its bytes, what the page
# makes of it: "listing", or a message's first words, or None to ask the native
# executable).
class Collection:
    def __init__(self, work):
        self.work = work
        self.expected = []   # (path, listing bytes or None, message or "")
        self.saved = {}      # path in the save-all ZIP -> bytes

    def expect(self, path, image, message=None):
        if message is None:
            # Under its own name, as that may be its listing's.
            listing, message = native_result(self.work, path.replace("\\", "/").split("/")[-1], image)
        else:
            listing = None
        full = "" if listing is not None else message + ' "' + path + '"'
        self.expected.append((path, listing, full))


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


def make_files(work, example):
    """Loose files, a folder and a ZIP file, and what the page must make of each."""
    loose = Collection(work)
    files = [
        ("KEYS.BIN", example),
        ("KEYS.DAT", table({59: text("dir") + [262]})),
        ("SHORT.BIN", example[:100]),
        ("BYTES.BIN", table({60: [0x82, 0xB0, 0xE1, 1, 9, 13, 127, 10, ord("x")], 253: [511]})),
        ("Клавиши.BIN", table({61: []})),
        ("LOOP.BIN", table({62: [ord("a")]})[:512] + (0).to_bytes(2, "little") * 2048),
        ("damaged.zip", table({63: text("not a ZIP at all")})),
    ]
    paths = []
    for name, image in files:
        write(os.path.join(work, "loose", name), image)
        paths.append(os.path.join(work, "loose", name))
        loose.expect(name, image)
    loose.saved = {"KEYS.kbl": loose.expected[0][1], "KEYS (2).kbl": loose.expected[1][1],
                   "BYTES.kbl": loose.expected[3][1], "Клавиши.kbl": loose.expected[4][1],
                   "damaged.kbl": loose.expected[6][1]}

    folder = Collection(work)
    tree = [
        ("DISKS/README.TXT", b"Disks copied in 1994\r\n"),
        ("DISKS/DISK1/KEYS.BIN", table({16: text("cls") + [262], 17: [0x86, 0xE0]})),
        ("DISKS/DISK1/SUB/DEEP/MACROS.KEY", table({120: [258]})),
        ("DISKS/DISK2/KEYS.BIN", table({59: text("copy *.* a:") + [262]})),
        ("DISKS/DISK2/keys.kbl", table({60: []})),
    ]
    for name, image in tree:
        write(os.path.join(work, "folder", name), image)
    # The browser lists a folder's files in an order of its own: they are
    # expected as the page gives them, and checked each.
    for name, image in tree:
        folder.expect(name, image)
    folder.saved = {"DISKS/DISK1/KEYS.kbl": folder.expected[1][1],
                    "DISKS/DISK1/SUB/DEEP/MACROS.kbl": folder.expected[2][1],
                    "DISKS/DISK2/KEYS.kbl": folder.expected[3][1]}

    archive = Collection(work)
    good = table({17: text("edit autoexec.bat") + [262]})
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as zip_file:
        entries = [
            ("DISK1/", None),
            ("DISK1/KEYS.BIN", good),
            ("DISK1/README.TXT", b"read me"),
            ("inner.zip", good),
            ("../../up.BIN", table({18: text("up")})),
            ("/abs/root.BIN", table({19: text("root")})),
            ("C:\\dos\\drive.BIN", table({20: text("drive")})),
            ("back\\slash.BIN", table({21: text("back")})),
            ("STORED.BIN", table({22: text("stored")})),
            ("CUT.BIN", good),
            ("LOCKED.BIN", good),
            ("BZIP2.BIN", good),
            ("BROKEN.BIN", good),
        ]
        for name, image in entries:
            if image is None:
                zip_file.writestr(zipfile.ZipInfo(name), b"")
            else:
                method = zipfile.ZIP_STORED if name == "STORED.BIN" else zipfile.ZIP_DEFLATED
                zip_file.writestr(zipfile.ZipInfo(name), image, compress_type=method)
        bomb_entry(zip_file, "DISK1/BIG.BIN", table({23: text("big")}))
    data = buffer.getvalue()
    data = patch_entry(data, "CUT.BIN", 18, 20, 0x7fffffff, 4)       # its data ends far past the file
    data = patch_entry(data, "LOCKED.BIN", 6, 8, 1, 2)               # flagged encrypted
    data = patch_entry(data, "BZIP2.BIN", 8, 10, 12, 2)              # a method fflate lacks
    broken_at = data.find(b"BROKEN.BIN") + len(b"BROKEN.BIN")
    data = data[:broken_at] + b"\xff" * 8 + data[broken_at + 8:]    # deflate data that is no deflate data
    write(os.path.join(work, "old.zip"), data)
    unreadable = {"CUT.BIN", "LOCKED.BIN", "BZIP2.BIN", "BROKEN.BIN"}
    for name, image in entries + [("DISK1/BIG.BIN", table({23: text("big")}))]:
        if image is None:
            continue
        archive.expect("old.zip/" + name, image, "Unable to open" if name in unreadable else None)
    archive.saved = {"old.zip/DISK1/KEYS.kbl": good_listing(archive, "old.zip/DISK1/KEYS.BIN"),
                     "old.zip/inner.kbl": good_listing(archive, "old.zip/inner.zip"),
                     "old.zip/up.kbl": good_listing(archive, "old.zip/../../up.BIN"),
                     "old.zip/abs/root.kbl": good_listing(archive, "old.zip//abs/root.BIN"),
                     "old.zip/dos/drive.kbl": good_listing(archive, "old.zip/C:\\dos\\drive.BIN"),
                     "old.zip/back/slash.kbl": good_listing(archive, "old.zip/back\\slash.BIN"),
                     "old.zip/STORED.kbl": good_listing(archive, "old.zip/STORED.BIN"),
                     "old.zip/DISK1/BIG.kbl": good_listing(archive, "old.zip/DISK1/BIG.BIN")}
    return loose, paths, folder, archive


def good_listing(collection, path):
    return next(listing for p, listing, _ in collection.expected if p == path)


def collections_done(page):
    return int(page.execute_script("return document.body.dataset.collections || '0'"))


def wait_done(page, done_before):
    """Waits for the collection given after done_before others to be shown whole."""
    WebDriverWait(page, 60).until(lambda p: collections_done(p) > done_before and
                                  p.execute_script("return !('busy' in document.body.dataset)"))


def results(page):
    """The elements of the results: the listings', then the messages'."""
    return page.find_elements(By.CSS_SELECTOR, "#results > li, #message-list > li")


def listing_text(page, item):
    """The text of a listing, drawn once its element comes into view."""
    page.execute_script("arguments[0].scrollIntoView()", item)
    WebDriverWait(page, 10).until(lambda p: item.find_elements(By.CSS_SELECTOR, "pre.listing > .line"))
    return item.find_element(By.CSS_SELECTOR, "pre.listing").get_attribute("textContent")


def check_collection(page, collection, what, in_order=True):
    """Each file's element against what the native executable made of it."""
    items = results(page)
    by_path = {}
    for item in items:
        by_path.setdefault(item.get_attribute("data-input"), item)
    check(len(items) == len(collection.expected), what + ": " + str(len(items)) + " results, not " +
          str(len(collection.expected)))
    listed = [path for path, listing, _ in collection.expected if listing is not None]
    messaged = [path for path, listing, _ in collection.expected if listing is None]
    shown_order = [item.get_attribute("data-input") for item in items]
    if in_order:
        check(shown_order == listed + messaged, what + ": listings, then messages, in the order given: " +
              str(shown_order))
    for path, listing, message in collection.expected:
        item = by_path.get(path)
        if item is None:
            failures.append(what + ": no element for " + path)
            continue
        if listing is None:
            shown_message = item.find_elements(By.CSS_SELECTOR, ".message")
            check(len(shown_message) == 1 and shown_message[0].get_attribute("textContent") == message,
                  path + ": the message " + message)
            check(not item.find_elements(By.CSS_SELECTOR, "a[download]"), path + ": no download")
            continue
        links = item.find_elements(By.CSS_SELECTOR, "a[download]")
        if not links:
            failures.append(path + ": no listing, but " + item.get_attribute("textContent"))
            continue
        check(bytes_of(links[0].get_attribute("href")) == listing, path + ": the saved bytes are the listing's")
        check(listing_text(page, item) == shown(listing), path + ": the listing shown")


def check_save_all(page, collection, what):
    archive = page.find_element(By.CSS_SELECTOR, "#save-all a[download$='.zip']")
    with zipfile.ZipFile(io.BytesIO(bytes_of(archive.get_attribute("href")))) as zip_file:
        names = zip_file.namelist()
        check(sorted(names) == sorted(collection.saved), what + ": the ZIP holds " + str(names))
        for name in names:
            check(not name.startswith("/") and "\\" not in name and ".." not in name.split("/") and
                  ":" not in name, what + ": an unsafe path in the ZIP: " + name)
            if name in collection.saved:
                check(zip_file.read(name) == collection.saved[name], what + ": the ZIP's " + name)


def give(page, selector, paths):
    done = collections_done(page)
    chooser = page.find_element(By.CSS_SELECTOR, selector)
    page.execute_script("arguments[0].value = ''", chooser)  # or the files add to those given before
    chooser.send_keys("\n".join(paths))
    wait_done(page, done)


def drop(page, path, name):
    """Drops a file on the page as a user would, with its bytes."""
    with open(path, "rb") as file:
        encoded = base64.b64encode(file.read()).decode()
    done = collections_done(page)
    page.execute_script("""
        const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
        const transfer = new DataTransfer();
        transfer.items.add(new File([bytes], arguments[1]));
        const target = document.getElementById("drop");
        for (const type of ["dragover", "drop"])
            target.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    """, encoded, name)
    wait_done(page, done)


def check_search(page):
    """Search hides the lines, and the files, that do not hold the text."""
    field = page.find_element(By.CSS_SELECTOR, "input[type=search]")
    field.send_keys("EDIT AUTO")
    WebDriverWait(page, 10).until(lambda p: p.find_element(By.ID, "search-count").text != "")
    for item in page.find_elements(By.CSS_SELECTOR, "#results > li"):
        path = item.get_attribute("data-input")
        should_show = path in ("old.zip/DISK1/KEYS.BIN", "old.zip/inner.zip")
        check((item.get_attribute("hidden") is None) == should_show, "search shows only matching files: " + path)
        if should_show:
            page.execute_script("arguments[0].scrollIntoView()", item)
            lines = item.find_elements(By.CSS_SELECTOR, "pre.listing > .line")
            visible = [line for line in lines if line.get_attribute("hidden") is None]
            check(len(visible) == 1 and "edit autoexec" in visible[0].get_attribute("textContent"),
                  path + ": the one matching line shows")
    check(page.find_element(By.ID, "search-count").text == "2 lines in 2 files match",
          "the count of matches: " + page.find_element(By.ID, "search-count").text)
    field.clear()
    field.send_keys(" ")
    field.send_keys("\b")
    WebDriverWait(page, 10).until(lambda p: p.find_element(By.ID, "search-count").text == "")
    check(not page.find_elements(By.CSS_SELECTOR, "#results > li[hidden]"), "an empty search shows all")


# Key codes with macros: named ones, two of them on a key of each of two blocks
# (home and c+left), and ones with no key (empty names, no entry).
NAMED_CODES = {17: "a+w", 59: "f1", 71: "home", 115: "c+left", 151: "a+greyhome", 174: "c+@", 202: "c+\\",
               218: "s+a+q"}
KEYLESS_CODES = [0, 54, 231, 253, 254, 255]
# Text in code page 866: "Привет, мир" and a line feed.
RUSSIAN = [0x8F, 0xE0, 0xA8, 0xA2, 0xA5, 0xE2, 0x2C, 0x20, 0xAC, 0xA8, 0xE0, 10]


def check_keyboard_and_code_pages(page, work):
    keymap = os.path.join(work, "keyboard", "KEYMAP.BIN")
    russian = os.path.join(work, "keyboard", "RUSSIAN.BIN")
    write(keymap, table({code: text("x") for code in list(NAMED_CODES) + KEYLESS_CODES}))
    write(russian, table({17: RUSSIAN, 18: [0x80, 0xAF, 0xEF]}))
    give(page, "input#files", [keymap, russian])
    item, other = page.find_elements(By.CSS_SELECTOR, "#results > li")
    listing_text(page, item)
    marked = sorted(int(key.get_attribute("data-code"))
                    for key in item.find_elements(By.CSS_SELECTOR, ".keyboard [data-macro]"))
    check(marked == sorted(list(NAMED_CODES) + [71, 115]), "the marked keys: " + str(marked))
    keyless = [int(key.get_attribute("data-code")) for key in item.find_elements(By.CSS_SELECTOR, ".keyless [data-code]")]
    check(keyless == KEYLESS_CODES, "the codes beside the keyboard: " + str(keyless))
    alt_w = item.find_elements(By.CSS_SELECTOR, ".layer[data-layer='Alt'] .key[data-code='17'][data-macro]")
    check(len(alt_w) == 1 and alt_w[0].get_attribute("aria-label") == "Alt+W, has a macro",
          "a+w is Alt and W, has a macro")

    # With the keyboard alone: into the layer switch, on to Alt, then to its first
    # key with a macro (W), which marks its line.
    radios = item.find_elements(By.CSS_SELECTOR, ".layers input[type=radio]")
    page.execute_script("arguments[0].focus()", radios[0])
    for _ in range(3):
        page.switch_to.active_element.send_keys(Keys.ARROW_RIGHT)
    check(radios[3].is_selected() and item.find_element(By.CSS_SELECTOR, ".layer[data-layer='Alt']").is_displayed(),
          "the arrow keys switch to the Alt layer")
    page.switch_to.active_element.send_keys(Keys.TAB)
    focused = page.switch_to.active_element
    check(focused.get_attribute("data-code") == "17", "Tab reaches the Alt layer's first key with a macro: " +
          str(focused.get_attribute("aria-label")))
    check(item.find_element(By.CSS_SELECTOR, ".key-macro").get_attribute("textContent") == 'a+w Macro "x"',
          "focusing a key shows its macro")
    focused.send_keys(Keys.ENTER)
    lines = item.find_elements(By.CSS_SELECTOR, ".line.marked")
    check(len(lines) == 1 and lines[0].get_attribute("data-code") == "17", "pressing the key marks its line")

    # Code page 866 shows the Cyrillic, and its UTF-8 copy holds what is shown.
    Select(page.find_element(By.CSS_SELECTOR, "select#codepage")).select_by_value("866")
    shown_text = listing_text(page, other)
    listing = bytes_of(other.find_element(By.CSS_SELECTOR, "a[download]:not([data-encoding])").get_attribute("href"))
    utf8 = other.find_element(By.CSS_SELECTOR, "a[download][data-encoding='utf-8']")
    copy = bytes_of(utf8.get_attribute("href"))
    check("Привет, мир" in shown_text and "Апя" in shown_text, "866 shows the Cyrillic: " + shown_text)
    check(copy == listing.decode("cp866").encode("utf-8"), "the UTF-8 copy is the listing in 866")
    check(copy.decode("utf-8").replace("\r\n", "\n") == shown_text, "the UTF-8 copy holds the text shown")
    check(utf8.get_attribute("download") == "RUSSIAN-cp866-utf8.txt", "the copy's name: " +
          utf8.get_attribute("download"))
    Select(page.find_element(By.CSS_SELECTOR, "select#codepage")).select_by_value("437")
    check("Привет" not in listing_text(page, other), "437 again")


def check_accessibility(page):
    """axe-core, as npm gives it to the build, finds no violation in the page."""
    axe = os.path.join(os.path.dirname(PAGE), "web", "npm", "node_modules", "axe-core", "axe.min.js")
    with open(axe, encoding="utf-8") as file:
        page.execute_script(file.read())
    page.set_script_timeout(60)
    violations = page.execute_async_script("""
        const done = arguments[arguments.length - 1];
        axe.run(document).then((results) => done(results.violations.map((v) =>
            v.id + ": " + v.help + " (" + v.nodes.length + ", " + v.nodes[0].target.join(" ") + ")")));
    """)
    check(not violations, "axe-core finds: " + "; ".join(violations))


def main():
    work = tempfile.mkdtemp(prefix="macrolist-browser-")
    try:
        with open(os.path.join(EXAMPLES, "KEYS.BIN"), "rb") as file:
            example = file.read()
        loose, loose_paths, folder, archive = make_files(work, example)

        page = start_chromium(os.path.join(work, "profile"), logs=True)
        try:
            page.get("file://" + PAGE)
            WebDriverWait(page, 30).until(lambda p: p.find_element(By.TAG_NAME, "body").get_attribute("data-ready"))

            give(page, "input#files", loose_paths)
            check_collection(page, loose, "loose files")
            check_save_all(page, loose, "loose files")

            give(page, "input#folder", [os.path.join(work, "folder", "DISKS")])
            check_collection(page, folder, "a folder", in_order=False)
            check_save_all(page, folder, "a folder")

            give(page, "input#files", [os.path.join(work, "old.zip")])
            check_collection(page, archive, "a ZIP file")
            check_save_all(page, archive, "a ZIP file")
            check_search(page)

            drop(page, os.path.join(work, "old.zip"), "old.zip")
            check_collection(page, archive, "a ZIP file dropped")

            done = collections_done(page)
            page.find_element(By.ID, "example").click()
            wait_done(page, done)
            with open(os.path.join(EXAMPLES, "expected", "KEYS.kbl"), "rb") as file:
                expected_example = file.read()
            example_only = Collection(work)
            example_only.expected = [("KEYS.BIN", expected_example, "")]
            check_collection(page, example_only, "the example")
            check(not page.find_elements(By.CSS_SELECTOR, "#save-all a"), "no ZIP for one listing")

            check_keyboard_and_code_pages(page, work)
            check_accessibility(page)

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
    finally:
        shutil.rmtree(work)

    if failures:
        print("browser test: " + str(len(failures)) + " failed:\n  " + "\n  ".join(failures))
        sys.exit(1)
    print("browser test: loose files, a folder, a ZIP file given and dropped, and the example, as shown, "
          "as saved and zipped; search; keyboards, code pages, UTF-8 copies; axe-core; a clean console; "
          "no request left the page")


main()
