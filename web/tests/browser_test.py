#!/usr/bin/python3
"""The page in a real browser, opened from file:// with no network: several files
given through its file input, each result checked as shown and as saved against
the native executable, the ZIP of all listings, the example button, and that no
request left the page.

    python3 browser_test.py MACROLIST_HTML NATIVE_MACROLIST EXAMPLES_DIR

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

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

if len(sys.argv) != 4:
    sys.exit("usage: browser_test.py MACROLIST_HTML NATIVE_MACROLIST EXAMPLES_DIR")
PAGE, NATIVE, EXAMPLES = (os.path.abspath(arg) for arg in sys.argv[1:4])
CP437_HIGH = bytes(range(128, 256)).decode("cp437")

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


def native_result(folder, name):
    """The listing the native executable writes for the file, or its message."""
    run = subprocess.run([NATIVE, name], cwd=folder, capture_output=True, check=True)
    message = run.stdout.decode("utf-8").rstrip("\n")
    listing = os.path.join(folder, os.path.splitext(name)[0] + ".kbl")
    return (None, message) if message else (open(listing, "rb").read(), "")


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


def browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    # Offline: whatever escaped the page's policy would meet a proxy on a closed port.
    for flag in ("--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--proxy-server=127.0.0.1:9",
                 "--user-data-dir=" + profile):
        options.add_argument(flag)
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium will not start as root without it
    options.set_capability("goog:loggingPrefs", {"performance": "ALL"})
    driver = shutil.which("chromedriver") or "/usr/bin/chromedriver"
    return webdriver.Chrome(service=Service(driver), options=options)


def results(page, count):
    WebDriverWait(page, 30).until(lambda p: len(p.find_elements(By.CSS_SELECTOR, "#results > li")) == count)
    return page.find_elements(By.CSS_SELECTOR, "#results > li")


def check_result(item, name, expected, save_name):
    """The shown result of one file against what the native executable made."""
    listing, message = expected
    check(item.get_attribute("data-input") == name, "result in order: " + name)
    if listing is None:
        shown_message = item.find_elements(By.CSS_SELECTOR, ".message")
        check(len(shown_message) == 1 and shown_message[0].text == message,
              name + ": the message " + message)
        check(not item.find_elements(By.CSS_SELECTOR, "a[download]"), name + ": no download")
        return None
    link = item.find_element(By.CSS_SELECTOR, "a[download]")
    check(link.get_attribute("download") == save_name, name + ": saved as " + save_name)
    saved = bytes_of(link.get_attribute("href"))
    check(saved == listing, name + ": the saved bytes are the listing's")
    text = item.find_element(By.CSS_SELECTOR, "pre.listing").get_attribute("textContent")
    check(text == shown(listing), name + ": the listing shown")
    return saved


def main():
    work = tempfile.mkdtemp(prefix="macrolist-browser-")
    try:
        example = open(os.path.join(EXAMPLES, "KEYS.BIN"), "rb").read()
        files = [
            ("KEYS.BIN", example),
            ("KEYS.DAT", table({59: [ord(c) for c in "dir"] + [262]})),
            ("SHORT.BIN", example[:100]),
            ("BYTES.BIN", table({60: [0x82, 0xB0, 0xE1, 1, 9, 13, 127, 10, ord("x")], 253: [511]})),
            ("Клавиши.BIN", table({61: []})),
            ("LOOP.BIN", table({62: [ord("a")]})[:512] + (0).to_bytes(2, "little") * 2048),
        ]
        paths = []
        for name, image in files:
            open(os.path.join(work, name), "wb").write(image)
            paths.append(os.path.join(work, name))
        expected = {name: native_result(work, name) for name, _ in files}
        check(expected["SHORT.BIN"][0] is None and expected["LOOP.BIN"][0] is None, "two files are refused")

        page = browser(os.path.join(work, "profile"))
        try:
            page.get("file://" + PAGE)
            WebDriverWait(page, 30).until(lambda p: p.find_element(By.TAG_NAME, "body").get_attribute("data-ready"))
            page.find_element(By.CSS_SELECTOR, "input[type=file][multiple]").send_keys("\n".join(paths))

            save_names = {"KEYS.BIN": "KEYS.kbl", "KEYS.DAT": "KEYS (2).kbl", "BYTES.BIN": "BYTES.kbl",
                          "Клавиши.BIN": "Клавиши.kbl"}
            saved = {}
            for item, (name, _) in zip(results(page, len(files)), files):
                listing = check_result(item, name, expected[name], save_names.get(name))
                if listing is not None:
                    saved[save_names[name]] = listing

            archive = page.find_element(By.CSS_SELECTOR, "#save-all a[download]")
            with zipfile.ZipFile(io.BytesIO(bytes_of(archive.get_attribute("href")))) as zip_file:
                check(zip_file.namelist() == list(saved), "the ZIP holds the listings in order: " +
                      str(zip_file.namelist()))
                for entry, listing in saved.items():
                    check(zip_file.read(entry) == listing, "the ZIP's " + entry)

            page.find_element(By.ID, "example").click()
            WebDriverWait(page, 30).until(
                lambda p: p.find_elements(By.CSS_SELECTOR, "#results > li")[0].get_attribute("data-input") == "KEYS.BIN"
                and len(p.find_elements(By.CSS_SELECTOR, "#results > li")) == 1)
            expected_example = open(os.path.join(EXAMPLES, "expected", "KEYS.kbl"), "rb").read()
            check_result(results(page, 1)[0], "KEYS.BIN", (expected_example, ""), "KEYS.kbl")
            check(not page.find_elements(By.CSS_SELECTOR, "#save-all a"), "no ZIP for one listing")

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
    print("browser test: " + str(len(files)) + " files and the example, as shown, as saved and zipped; "
          "no request left the page")


main()
