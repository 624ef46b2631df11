"""Debian's Chromium, headless and offline, through chromium-driver and
python3-selenium, as the page's tests and scripts drive it: whatever escaped the
page's policy would meet a proxy on a closed port."""

import os
import shutil

from selenium import webdriver
from selenium.webdriver.chrome.service import Service


def start_chromium(profile, width=1280, height=900, logs=False, pictures=False):
    """A new browser with its own profile folder, its window width by height;
    with logs, its console and network logs kept; with pictures, no scroll bars
    and one device pixel to a CSS pixel."""
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    flags = ["--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--proxy-server=127.0.0.1:9",
             "--window-size=%d,%d" % (width, height), "--user-data-dir=" + profile]
    if pictures:
        flags += ["--hide-scrollbars", "--force-device-scale-factor=1"]
    for flag in flags:
        options.add_argument(flag)
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium will not start as root without it
    if logs:
        options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
    return webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"),
                            options=options)
