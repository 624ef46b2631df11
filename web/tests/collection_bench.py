#!/usr/bin/python3
"""How fast the page takes a whole collection, in headless Chromium: for a folder
of typical key macro files, the time from the moment they are given to the last
result shown, against the time the same page takes to read their bytes with all
reads started at once, in rounds that take turns; and for a folder ten times as
large, that time and the longest task the page ran meanwhile. Not a timed test:
it prints what it measured, and whether it meets its target.

    collection_bench.py MACROLIST_HTML [--files N] [--large N] [--rounds N]

Uses Debian's chromium and chromium-driver through python3-selenium.
"""

import argparse
import os
import random
import shutil
import statistics
import tempfile

from chromium import start_chromium
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait


def typical_table(rand):
    """A table as people fill them: 10 to 60 keys, macros of 1 to 40 items, mostly
    text, some keystrokes, now and then a tail of another key's macro."""
    heads = [1025] * 256
    nodes = [(rand.randrange(-32768, 32768), rand.randrange(-32768, 32768)) for _ in range(1024)]
    used = 0
    for key in rand.sample(range(256), rand.randint(10, 60)):
        length = min(rand.randint(1, 40), 1024 - used)
        tail = rand.randrange(used) if used > 0 and rand.random() < 0.1 else -1
        if length == 0:
            heads[key] = tail
            continue
        heads[key] = used
        for n in range(length):
            value = rand.randrange(256, 512) if rand.random() < 0.15 else rand.randrange(32, 127)
            nodes[used + n] = (value, used + n + 1 if n + 1 < length else tail)
        used += length
    image = b"".join(head.to_bytes(2, "little", signed=True) for head in heads)
    return image + b"".join(v.to_bytes(2, "little", signed=True) + n.to_bytes(2, "little", signed=True)
                            for v, n in nodes)


def make_folder(path, count, seed):
    rand = random.Random(seed)
    os.makedirs(path)
    for n in range(count):
        with open(os.path.join(path, "K%05d.BIN" % n), "wb") as file:
            file.write(typical_table(rand))


# Measures in the page: from the change of the folder input to the last result
# shown (the last element added to the results) and to the end of the work (busy
# gone), with the longest task meanwhile.
WATCH = """
    window.bench = { start: 0, lastResult: 0, done: 0, longest: 0 };
    document.addEventListener("change", (event) => {
        if (event.target.id === "folder") {
            window.bench = { start: performance.now(), lastResult: 0, done: 0, longest: 0 };
        }
    }, { capture: true });
    new MutationObserver(() => { window.bench.lastResult = performance.now(); })
        .observe(document.getElementById("results"), { childList: true });
    new MutationObserver(() => { window.bench.lastResult = performance.now(); })
        .observe(document.getElementById("message-list"), { childList: true });
    new MutationObserver(() => {
        if (!("busy" in document.body.dataset) && window.bench.start > 0 && window.bench.done === 0)
            window.bench.done = performance.now();
    }).observe(document.body, { attributes: true, attributeFilter: ["data-busy"] });
    new PerformanceObserver((list) => {
        for (const entry of list.getEntries())
            if (entry.startTime >= window.bench.start)
                window.bench.longest = Math.max(window.bench.longest, entry.duration);
    }).observe({ type: "longtask", buffered: true });
"""

READ_ALL = """
    const done = arguments[arguments.length - 1];
    const files = Array.from(document.getElementById("folder").files);
    const start = performance.now();
    Promise.all(files.map((file) => file.arrayBuffer())).then(() => done(performance.now() - start));
"""


def convert(page, folder):
    """Gives the folder and waits for the page to finish: (seconds to the last
    result, seconds to the end, the longest task in milliseconds)."""
    chooser = page.find_element(By.ID, "folder")
    page.execute_script("arguments[0].value = ''", chooser)
    page.execute_script("window.bench.done = 0; window.bench.start = 0;")
    chooser.send_keys(folder)
    WebDriverWait(page, 600, poll_frequency=0.05).until(lambda p: p.execute_script("return window.bench.done") > 0)
    bench = page.execute_script("return window.bench")
    return ((bench["lastResult"] - bench["start"]) / 1000, (bench["done"] - bench["start"]) / 1000,
            bench["longest"])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("page")
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--large", type=int, default=20000)
    parser.add_argument("--rounds", type=int, default=3)
    settings = parser.parse_args()
    work = tempfile.mkdtemp(prefix="macrolist-collection-bench-")
    try:
        typical, large = os.path.join(work, "typical"), os.path.join(work, "large")
        make_folder(typical, settings.files, 2000)
        make_folder(large, settings.large, 20000)
        page = start_chromium(os.path.join(work, "profile"))
        try:
            page.get("file://" + os.path.abspath(settings.page))
            WebDriverWait(page, 30).until(lambda p: p.find_element(By.TAG_NAME, "body").get_attribute("data-ready"))
            page.set_script_timeout(600)
            page.execute_script(WATCH)
            convert(page, typical)  # once to warm up, and to leave the files in the input
            ratios, shown_times, read_times = [], [], []
            for _ in range(settings.rounds):
                read = page.execute_async_script(READ_ALL) / 1000
                shown, _, _ = convert(page, typical)
                ratios.append(shown / read)
                shown_times.append(shown)
                read_times.append(read)
            ratio = statistics.median(ratios)
            print("collection benchmark in Chromium %s: medians of %d rounds" %
                  (page.capabilities.get("browserVersion", "?"), settings.rounds))
            print("  %d typical files: shown in %.3f s, their bytes read in %.3f s: ratio %.2f "
                  "(target 2 at most: %s)" % (settings.files, statistics.median(shown_times),
                                               statistics.median(read_times), ratio, "met" if ratio <= 2 else "MISSED"))
            shown, done, longest = convert(page, large)
            heap = page.execute_script("return performance.memory ? performance.memory.usedJSHeapSize : 0")
            listings = page.execute_script(
                "return shownListings.reduce((total, record) => total + record.bytes.length, 0)")
            print("  %d typical files: shown in %.2f s, done (the ZIP of all ready) in %.2f s, longest task %.0f ms "
                  "(target 200 at most: %s)" % (settings.large, shown, done, longest,
                                                "met" if longest <= 200 else "MISSED"))
            print("  memory of the page's scripts then: %.0f MB, for %.0f MB of listings" % (heap / 1e6, listings / 1e6))
        finally:
            page.quit()
    finally:
        shutil.rmtree(work)


main()
