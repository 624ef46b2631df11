#!/usr/bin/python3
"""How the page takes a whole collection, in headless Chromium, for a folder of
typical key macro files and for a folder ten times as large that mixes 1,000 of
them with everything else an old PC's disk holds. For each:

- time: from the moment the folder is given to the last file in the table,
  against the time a page that does nothing else takes to read every file's
  bytes, 512 reads at a time, in rounds that take turns;
- no freezing: the longest task the page runs, from the first folder given
  through every load (the browser's own task that hands a folder's files to
  the page, before its change event, is told apart), then scrolling the table from top to bottom and back,
  opening 50 files one after another, changing the code page, searching for a
  term that 300 of the files hold, and clearing the search;
- a bounded page: the most elements the page held, and the most its scripts'
  heap held, through all of that; and whether End reaches the last row.

Not a timed test: it prints what it measured, and whether each figure meets its
target.

    collection_bench.py MACROLIST_HTML [--files N] [--large N] [--rounds N]

Uses Debian's chromium and chromium-driver through python3-selenium.
"""

import argparse
import os
import shutil
import statistics
import tempfile

from chromium import start_chromium
from fixtures import mixed_folder, typical_folder
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

TERM = "zebra"
WITH_TERM = 300
LONGEST_TASK, ELEMENTS, HEAP = 100, 3000, 200e6

# A page that does nothing else: it reads every file of the folder given, 512
# reads at a time.
READER = """<!DOCTYPE html><meta charset="utf-8"><title>reader</title>
<input type="file" id="folder" webkitdirectory>
<script>
document.getElementById("folder").addEventListener("change", async (event) => {
    const start = performance.now();
    const files = Array.from(event.target.files);
    let next = 0;
    const reader = async () => {
        while (next < files.length)
            await files[next++].arrayBuffer();
    };
    await Promise.all(Array.from({ length: 512 }, reader));
    document.body.dataset.took = performance.now() - start;
});
</script>"""

# Watches the page from the first change of the folder input: the time to the
# table holding every file, the longest task, and the most elements.
WATCH = """
    window.bench = { start: 0, shown: 0, expected: 0, tasks: [], starts: [], elements: 0, phases: [] };
    document.addEventListener("change", (event) => {
        if (event.target.id === "folder") {
            window.bench.start = performance.now();
            window.bench.starts.push(window.bench.start);
        }
    }, { capture: true });
    new MutationObserver(() => {
        const count = Number(document.getElementById("collection").dataset.count);
        if (window.bench.start > 0 && window.bench.shown === 0 && count === window.bench.expected)
            window.bench.shown = performance.now();
    }).observe(document.getElementById("collection"), { attributes: true, attributeFilter: ["data-count"] });
    new PerformanceObserver((list) => {
        for (const entry of list.getEntries())
            window.bench.tasks.push([entry.startTime, entry.duration]);
    }).observe({ type: "longtask" });
    setInterval(() => {
        window.bench.elements = Math.max(window.bench.elements, document.getElementsByTagName("*").length);
    }, 50);
"""

# Scrolls the table from top to bottom and back, a step each frame: a view a
# step, or 200 steps each way for a longer table.
SCROLL = """
    const done = arguments[arguments.length - 1];
    const scroller = document.getElementById("table-scroller");
    const end = scroller.scrollHeight - scroller.clientHeight;
    const steps = Math.max(1, Math.min(200, Math.ceil(end / scroller.clientHeight)));
    let step = 0;
    const frame = () => {
        ++step;
        scroller.scrollTop = step <= steps ? end * step / steps : end * (2 * steps - step) / steps;
        if (step < 2 * steps)
            requestAnimationFrame(frame);
        else
            requestAnimationFrame(() => done(scroller.scrollTop));
    };
    requestAnimationFrame(frame);
"""


# Opens the next file 49 times, as the button does, a frame apart; gives how
# many opened.
NEXT_49 = """
    const done = arguments[arguments.length - 1];
    const view = document.getElementById("file"), next = document.getElementById("file-next");
    let opened = 0;
    const open = () => {
        const before = view.dataset.input;
        next.click();
        opened += view.dataset.input !== before ? 1 : 0;
        if (opened < 49 && !next.disabled)
            requestAnimationFrame(() => requestAnimationFrame(open));
        else
            done(opened);
    };
    open();
"""

# Types the text into the search field, or clears it with "".
TYPE = """
    const field = document.getElementById("search"), text = arguments[0];
    const put = (value) => {
        field.value = value;
        field.dispatchEvent(new InputEvent("input", { bubbles: true }));
    };
    if (text === "")
        put("");
    for (let n = 1; n <= text.length; ++n)
        setTimeout(() => put(text.slice(0, n)), 150 * n);
"""


def phase(page, name):
    """Marks what the page is doing from now on, so a long task can be told by it."""
    page.execute_script("window.bench.phases.push([performance.now(), arguments[0]])", name)


def phase_at(bench, moment):
    """What the page was doing at the moment, as the marks say."""
    name = "the start"
    for at, marked in bench["phases"]:
        if at <= moment:
            name = marked
    return name


class Watch:
    """The most heap the page's scripts held, read by the browser's debugger."""

    def __init__(self, page):
        self.page = page
        self.heap = 0

    def sample(self, _=None):
        used = self.page.execute_cdp_cmd("Runtime.getHeapUsage", {})["usedSize"]
        self.heap = max(self.heap, used)
        return used


def load(page, watch, folder, count):
    """Gives the folder and waits for the page to finish; seconds to the last row."""
    page.find_element(By.ID, "clear").click()
    WebDriverWait(page, 30).until(lambda p: p.find_element(By.ID, "collection").get_attribute("data-count") == "0")
    chooser = page.find_element(By.ID, "folder")
    phase(page, "loading %d files" % count)
    page.execute_script("arguments[0].value = ''; window.bench.start = 0; window.bench.shown = 0; "
                        "window.bench.expected = arguments[1]; window.bench.additions = "
                        "Number(document.body.dataset.additions || 0)", chooser, count)
    chooser.send_keys(folder)

    def finished(p):
        watch.sample()
        return p.execute_script("return Number(document.body.dataset.additions || 0) > window.bench.additions && "
                                "!('busy' in document.body.dataset)")
    WebDriverWait(page, 900, poll_frequency=0.1).until(finished)
    bench = page.execute_script("return window.bench")
    return (bench["shown"] - bench["start"]) / 1000


def read_baseline(reader, folder):
    chooser = reader.find_element(By.ID, "folder")
    reader.execute_script("arguments[0].value = ''; delete document.body.dataset.took", chooser)
    chooser.send_keys(folder)
    WebDriverWait(reader, 900, poll_frequency=0.05).until(
        lambda p: p.execute_script("return document.body.dataset.took"))
    return float(reader.execute_script("return document.body.dataset.took")) / 1000


def work_with(page, watch, count):
    """The user's work after the load; gives whether End reached the last row."""
    page.set_script_timeout(300)
    phase(page, "scrolling %d rows" % count)
    page.execute_async_script(SCROLL)
    watch.sample()
    listbox = page.find_element(By.ID, "collection")
    page.execute_script("arguments[0].focus()", listbox)
    listbox.send_keys(Keys.END)
    end_reached = page.execute_script("""
        const list = arguments[0], scroller = document.getElementById("table-scroller");
        const row = document.getElementById(list.getAttribute("aria-activedescendant"));
        const view = scroller.getBoundingClientRect(), box = row.getBoundingClientRect();
        return Number(row.dataset.index) === Number(list.dataset.shown) - 1 &&
            box.top >= view.top - 1 && box.bottom <= view.bottom + 1;
    """, listbox)
    phase(page, "opening 50 of %d files" % count)
    listbox.send_keys(Keys.HOME)
    listbox.send_keys(Keys.ENTER)
    view = page.find_element(By.ID, "file")
    WebDriverWait(page, 30).until(lambda p: view.get_attribute("data-input"))
    opened = page.execute_async_script(NEXT_49)
    if opened != 49:
        print("    only %d files opened after the first" % opened)
    watch.sample()
    phase(page, "changing the code page with %d files" % count)
    Select(page.find_element(By.ID, "codepage")).select_by_value("866")
    Select(page.find_element(By.ID, "codepage")).select_by_value("437")
    # Typed as a person types, a key every 150 ms, each in a task of its own (the
    # driver's own typing runs the page's work inside its key events' task).
    phase(page, "searching %d files" % count)
    page.execute_script(TYPE, TERM)
    counter = page.find_element(By.ID, "search-count")
    WebDriverWait(page, 300, poll_frequency=0.1).until(
        lambda p: watch.sample() and counter.get_attribute("data-term") == TERM)
    found = counter.text
    phase(page, "clearing the search of %d files" % count)
    page.execute_script(TYPE, "")
    WebDriverWait(page, 30).until(lambda p: p.find_element(By.ID, "table-view").is_displayed())
    watch.sample()
    return end_reached, found


def measure(page, reader, watch, folder, count, rounds, target, what):
    ratios, shown, read = [], [], []
    for _ in range(rounds):
        read.append(read_baseline(reader, folder))
        shown.append(load(page, watch, folder, count))
        ratios.append(shown[-1] / read[-1])
    ratio = statistics.median(ratios)
    end_reached, found = work_with(page, watch, count)
    bench = page.execute_script("return window.bench")
    print("  %s: in the table in %.2f s, its bytes read in %.2f s, 512 at a time: ratio %.2f, of medians %.2f "
          "(target %.1f at most: %s)" % (what, statistics.median(shown), statistics.median(read), ratio,
                                        statistics.median(shown) / statistics.median(read), target,
                                        "met" if ratio <= target else "MISSED"))
    print("    searching for %r: %s" % (TERM, found))
    print("    End reaches the last row: %s" % ("yes" if end_reached else "NO"))
    return bench


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("page")
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--large", type=int, default=20000)
    parser.add_argument("--rounds", type=int, default=5)
    settings = parser.parse_args()
    work = tempfile.mkdtemp(prefix="macrolist-collection-bench-")
    try:
        typical, large = os.path.join(work, "typical"), os.path.join(work, "large")
        typical_folder(typical, settings.files, 2000, TERM, min(WITH_TERM, settings.files))
        mixed_folder(large, settings.large, 20000, settings.large // 20, TERM, min(WITH_TERM, settings.large // 20))
        with open(os.path.join(work, "reader.html"), "w", encoding="utf-8") as file:
            file.write(READER)
        page = start_chromium(os.path.join(work, "profile"))
        reader = start_chromium(os.path.join(work, "reader-profile"))
        try:
            reader.get("file://" + os.path.join(work, "reader.html"))
            page.get("file://" + os.path.abspath(settings.page))
            WebDriverWait(page, 30).until(lambda p: p.find_element(By.TAG_NAME, "body").get_attribute("data-ready"))
            page.execute_script(WATCH)
            watch = Watch(page)
            print("collection benchmark in Chromium %s: medians of %d rounds" %
                  (page.capabilities.get("browserVersion", "?"), settings.rounds))
            measure(page, reader, watch, typical, settings.files, settings.rounds, 1.5,
                    "%d typical files" % settings.files)
            bench = measure(page, reader, watch, large, settings.large, settings.rounds, 2,
                            "%d files, %d of them key macro files" % (settings.large, settings.large // 20))
            # The browser hands a folder's files over in a task of its own, which
            # ends with the change event: the page's part of it starts there.
            longest, handing, during = 0, 0, ""
            for start, duration in bench["tasks"]:
                given = [at for at in bench["starts"] if start <= at <= start + duration]
                own = start + duration - given[0] if given else duration
                if given:
                    handing = max(handing, given[0] - start)
                if own > longest:
                    longest, during = own, phase_at(bench, start + duration - own)
            elements = bench["elements"]
            print("  through all of it: the longest task of the page %s (target %d at most: %s), at most %d elements "
                  "(target %d: %s), at most %.0f MB of script heap (target below %.0f: %s)" %
                  ("%.0f ms, %s" % (longest, during) if longest > 50 else "50 ms or less", LONGEST_TASK,
                   "met" if longest <= LONGEST_TASK else "MISSED", elements, ELEMENTS,
                   "met" if elements <= ELEMENTS else "MISSED", watch.heap / 1e6, HEAP / 1e6,
                   "met" if watch.heap < HEAP else "MISSED"))
            print("  before each change event, the browser's own task that hands the folder's files over: "
                  "at most %.0f ms" % handing)
        finally:
            page.quit()
            reader.quit()
    finally:
        shutil.rmtree(work)


main()
