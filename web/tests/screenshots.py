#!/usr/bin/python3
"""Pictures of the page for docs/web-page.md, taken in headless Chromium as the browser
test drives it, with a folder of a few hundred files as an old PC's disk holds
them (the example KEYS.BIN among them), at 1280 and at 400 pixels wide: the
table of the collection, an open file with its keyboard in the Alt layer, and a
search.

    screenshots.py MACROLIST_HTML OUTPUT_FOLDER

writes table-1280.png, file-1280.png, search-1280.png and the same at 400 there.
"""

import os
import shutil
import sys
import tempfile
import time

from chromium import start_chromium
from fixtures import mixed_folder, write
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

if len(sys.argv) != 3:
    sys.exit("usage: screenshots.py MACROLIST_HTML OUTPUT_FOLDER")
PAGE, OUTPUT = (os.path.abspath(arg) for arg in sys.argv[1:3])
EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "KEYS.BIN")
TERM = "backup done"
SHOTS = ("table", "file", "search")


def scroll_to(page, element_id):
    page.execute_script("window.scrollTo(0, document.getElementById(arguments[0]).getBoundingClientRect().top + "
                        "window.scrollY - 8)", element_id)
    time.sleep(0.2)


def main():
    os.makedirs(OUTPUT, exist_ok=True)
    work = tempfile.mkdtemp(prefix="macrolist-screenshots-")
    try:
        folder = os.path.join(work, "OLDPC")
        mixed_folder(folder, 299, 1994, 40, TERM, 12)
        with open(EXAMPLE, "rb") as file:
            write(os.path.join(folder, "MACROS", "KEYS.BIN"), file.read())
        for width, height in ((1280, 900), (400, 900)):
            page = start_chromium(os.path.join(work, str(width)), width, height, pictures=True)
            try:
                # A window narrower than the browser's own least width, as a phone has.
                page.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                     {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
                page.get("file://" + PAGE)
                WebDriverWait(page, 30).until(lambda p: p.find_element(By.TAG_NAME, "body").get_attribute("data-ready"))
                page.find_element(By.ID, "folder").send_keys(folder)
                WebDriverWait(page, 60).until(lambda p: p.execute_script(
                    "return document.body.dataset.additions === '1' && !('busy' in document.body.dataset)"))
                scroll_to(page, "summary")
                page.save_screenshot(os.path.join(OUTPUT, "table-%d.png" % width))

                # The example, found by its path and opened: its keyboard in the Alt layer, a key pointed at.
                page.find_element(By.ID, "search").send_keys("MACROS/KEYS")
                WebDriverWait(page, 30).until(lambda p: p.find_element(By.ID, "search-count")
                                              .get_attribute("data-term") == "MACROS/KEYS")
                page.find_element(By.CSS_SELECTOR, "#search-results [role=option]").click()
                WebDriverWait(page, 10).until(lambda p: p.find_element(By.ID, "file").get_attribute("data-input") ==
                                              "OLDPC/MACROS/KEYS.BIN")
                page.find_element(By.ID, "search").clear()
                page.execute_script("document.getElementById('search').dispatchEvent(new Event('input'))")
                view = page.find_element(By.ID, "file")
                view.find_elements(By.CSS_SELECTOR, ".layers input")[3].click()
                key = view.find_element(By.CSS_SELECTOR, ".keyboard .key[data-macro]")
                key.click()
                page.execute_script("arguments[0].focus()", key)
                scroll_to(page, "file" if width < 1000 else "files-panel")
                page.save_screenshot(os.path.join(OUTPUT, "file-%d.png" % width))

                page.find_element(By.ID, "file-back").click()
                page.find_element(By.ID, "search").send_keys(TERM)
                WebDriverWait(page, 30).until(lambda p: p.find_element(By.ID, "search-count")
                                              .get_attribute("data-term") == TERM)
                scroll_to(page, "search")
                page.save_screenshot(os.path.join(OUTPUT, "search-%d.png" % width))
            finally:
                page.quit()
    finally:
        shutil.rmtree(work)
    print("screenshots: " + ", ".join("%s-%d.png" % (shot, width) for width in (1280, 400) for shot in SHOTS) +
          " in " + OUTPUT)


main()
