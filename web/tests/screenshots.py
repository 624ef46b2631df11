#!/usr/bin/python3
"""Pictures of the page for the README: the example converted, its listing and its
keyboard in the Alt layer, at 1280 and at 400 pixels wide, taken in headless
Chromium as the browser test drives it.

    screenshots.py MACROLIST_HTML OUTPUT_FOLDER

writes page-1280.png and page-400.png there.
"""

import os
import shutil
import sys
import tempfile

from chromium import start_chromium
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

if len(sys.argv) != 3:
    sys.exit("usage: screenshots.py MACROLIST_HTML OUTPUT_FOLDER")
PAGE, OUTPUT = (os.path.abspath(arg) for arg in sys.argv[1:3])


def main():
    os.makedirs(OUTPUT, exist_ok=True)
    work = tempfile.mkdtemp(prefix="macrolist-screenshots-")
    try:
        for width, height in ((1280, 900), (400, 1100)):
            page = start_chromium(os.path.join(work, str(width)), width, height, pictures=True)
            try:
                # A window narrower than the browser's own least width, as a phone has.
                page.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                     {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
                page.get("file://" + PAGE)
                WebDriverWait(page, 30).until(lambda p: p.find_element(By.TAG_NAME, "body").get_attribute("data-ready"))
                page.find_element(By.ID, "example").click()
                WebDriverWait(page, 30).until(lambda p: p.find_elements(By.CSS_SELECTOR, "#results .keyboard"))
                item = page.find_element(By.CSS_SELECTOR, "#results > li")
                # The Alt layer, where the example's macros are, with a key pointed at.
                item.find_elements(By.CSS_SELECTOR, ".layers input")[3].click()
                key = item.find_element(By.CSS_SELECTOR, ".layer:not([hidden]) .key[data-macro]")
                key.click()
                page.execute_script("arguments[0].focus(); arguments[1].scrollIntoView()", key, item)
                page.save_screenshot(os.path.join(OUTPUT, "page-%d.png" % width))
            finally:
                page.quit()
    finally:
        shutil.rmtree(work)
    print("screenshots: " + ", ".join("page-%d.png" % width for width in (1280, 400)) + " in " + OUTPUT)


main()
