#!/usr/bin/python3
"""How the page takes a whole collection, in headless Chromium over
http://127.0.0.1, for a folder of typical key macro files and for a folder ten
times as large that mixes 1,000 of them with everything else an old PC's disk
holds, the large one given both ways: through the folder input, and through the
directory picker, which is given a folder of the origin's private file system in
place of the dialog. For each:

- time: from the moment the folder is given to the last file in the table,
  against the time a page that does nothing else takes to read every file's
  bytes, 512 reads at a time, in rounds that take turns;
- no freezing: every task over 50 ms the page runs, and the phase it fell in
  (the load, End, 50 files opened, the code page, the search typed one key at a
  time, clearing it, the report, "Save all"); the browser's own task that hands
  a folder input's files to the page, before its change event, is told apart,
  as the page cannot shorten it;
- a bounded page: the most elements the page held, and the most its scripts'
  heap held, through all of that; and whether End reaches the last row;
- disk images, given through the file input: a 1.44 MB floppy of key macro
  files, some deleted, and tables in its free space, listed and converted; and
  a sparse 4 GB FAT32 image of 20,000 key macro files in ten folders, listed
  against the same files given as a folder, then its free space searched, timed
  on its own; with the longest task and the most heap through those.

Not a timed test: it prints what it measured, and whether each figure meets its
target.

    collection_bench.py MACROLIST_HTML [--files N] [--large N] [--rounds N]
                        [--image-files N] [--image-size SIZE] [--images-only]

Uses Debian's chromium and chromium-driver through python3-selenium, and mtools
and dosfstools for the images.
"""

import argparse
import functools
import http.server
import os
import random
import shutil
import statistics
import struct
import subprocess
import tempfile
import threading
import time

from chromium import start_chromium
from fixtures import mixed_folder, typical_folder, typical_table, write
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

TERM = "zebra"
WITH_TERM = 300
LONGEST_TASK, ELEMENTS, HEAP, COUNTED_TASK = 100, 3000, 200e6, 50
# The targets of disk images: a floppy listed and converted within FLOPPY_MS; a
# large image listed within IMAGE_RATIO times the same files as a folder.
FLOPPY_MS, IMAGE_RATIO = 50, 2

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

# A page of the same origin, with no policy of its own, that puts the files of a
# pack the server gives in a folder of the origin's private file system: a path,
# its length and its bytes' length before each, as 32-bit numbers.
FILLER = """<!DOCTYPE html><meta charset="utf-8"><title>filler</title>
<script>
window.fill = async (name, url) => {
    const pack = new Uint8Array(await (await fetch(url)).arrayBuffer());
    const view = new DataView(pack.buffer);
    const root = await navigator.storage.getDirectory();
    await root.removeEntry(name, { recursive: true }).catch(() => {});
    const top = await root.getDirectoryHandle(name, { create: true });
    const folders = new Map([["", top]]);
    const folderOf = async (path) => {
        if (!folders.has(path)) {
            const slash = path.lastIndexOf("/");
            const parent = await folderOf(slash < 0 ? "" : path.slice(0, slash));
            folders.set(path, await parent.getDirectoryHandle(path.slice(slash + 1), { create: true }));
        }
        return folders.get(path);
    };
    const files = [];
    for (let at = 0; at < pack.length;) {
        const pathLength = view.getUint32(at, true), size = view.getUint32(at + 4, true);
        const path = new TextDecoder().decode(pack.subarray(at + 8, at + 8 + pathLength));
        files.push([path, pack.subarray(at + 8 + pathLength, at + 8 + pathLength + size)]);
        at += 8 + pathLength + size;
    }
    let next = 0;
    const writer = async () => {
        while (next < files.length) {
            const [path, bytes] = files[next++];
            const slash = path.lastIndexOf("/");
            const folder = await folderOf(slash < 0 ? "" : path.slice(0, slash));
            const writable = await (await folder.getFileHandle(path.slice(slash + 1), { create: true })).createWritable();
            await writable.write(bytes);
            await writable.close();
        }
    };
    await Promise.all(Array.from({ length: 32 }, writer));
    return files.length;
};
</script>"""

# Watches the page: the time from a folder given to the table holding every
# file, every long task, and the most elements.
WATCH = """
    window.bench = { start: 0, shown: 0, expected: 0, tasks: [], starts: [], elements: 0, phases: [] };
    document.addEventListener("change", (event) => {
        if (event.target.id === "folder" || event.target.id === "files") {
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
    // Where the script time of a long frame went, by the script's place in the
    // page: the module it is in is found from the bundle's comments.
    window.bench.frames = [];
    new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) {
            if (entry.blockingDuration > 0)
                window.bench.frames.push([entry.startTime, entry.duration,
                    entry.scripts.map((script) => [script.duration, script.invoker, script.sourceCharPosition])]);
        }
    }).observe({ type: "long-animation-frame" });
    setInterval(() => {
        window.bench.elements = Math.max(window.bench.elements, document.getElementsByTagName("*").length);
    }, 50);
"""

# Gives the directory picker the private folder of that name in place of its dialog.
PICKER = """
    const [name, done] = arguments;
    navigator.storage.getDirectory().then((root) => root.getDirectoryHandle(name)).then((folder) => {
        window.showDirectoryPicker = async () => folder;
        done(true);
    }, (error) => done(String(error)));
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


def modules_of(page_file):
    """Where each module of the page's bundle starts in its script: [(position, name)]."""
    import re
    with open(page_file, encoding="utf-8") as file:
        html = file.read()
    script = html[html.index("<script>\n") + len("<script>\n"):]
    return [(match.start(), match.group(1)) for match in re.finditer(r"^\s*// (\S+\.(?:js|mjs))$", script, re.M)]


def module_at(modules, position):
    name = "?"
    for start, module in modules:
        if start <= position:
            name = module
    return name


def script_of(bench, start, duration, modules):
    """The script that took the most of the long frame that holds the task."""
    for frame_start, frame_duration, scripts in bench.get("frames", []):
        if frame_start <= start + 1 and start + duration <= frame_start + frame_duration + 1 and scripts:
            took, invoker, position = max(scripts, key=lambda script: script[0])
            return "; %.0f ms of it in %s (%s)" % (took, module_at(modules, position), invoker)
    return ""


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


def clear(page):
    page.find_element(By.ID, "clear").click()
    WebDriverWait(page, 30).until(lambda p: p.find_element(By.ID, "collection").get_attribute("data-count") == "0")


def wait_loaded(page, watch):
    def finished(p):
        watch.sample()
        return p.execute_script("return Number(document.body.dataset.additions || 0) > window.bench.additions && "
                                "!('busy' in document.body.dataset)")
    WebDriverWait(page, 900, poll_frequency=0.1).until(finished)


def ready_for(page, count, name):
    phase(page, name)
    page.execute_script("window.bench.start = 0; window.bench.shown = 0; window.bench.expected = arguments[0]; "
                        "window.bench.additions = Number(document.body.dataset.additions || 0)", count)


def load(page, watch, folder, count):
    """Gives the folder to the folder input and waits for the page to finish;
    seconds to the last row."""
    clear(page)
    chooser = page.find_element(By.ID, "folder")
    ready_for(page, count, "loading %d files" % count)
    page.execute_script("arguments[0].value = ''", chooser)
    chooser.send_keys(folder)
    wait_loaded(page, watch)
    bench = page.execute_script("return window.bench")
    return (bench["shown"] - bench["start"]) / 1000


def load_picked(page, watch, count):
    """Chooses the private folder through the directory picker; seconds from the
    press to the last row."""
    clear(page)
    ready_for(page, count, "loading %d files, through the directory picker" % count)
    page.execute_script("window.bench.start = performance.now(); "
                        "window.bench.starts.push(window.bench.start); "
                        "document.getElementById('choose-folder').click()")
    wait_loaded(page, watch)
    bench = page.execute_script("return window.bench")
    return (bench["shown"] - bench["start"]) / 1000


def read_baseline(reader, folder):
    chooser = reader.find_element(By.ID, "folder")
    reader.execute_script("arguments[0].value = ''; delete document.body.dataset.took", chooser)
    chooser.send_keys(folder)
    WebDriverWait(reader, 900, poll_frequency=0.05).until(
        lambda p: p.execute_script("return document.body.dataset.took"))
    return float(reader.execute_script("return document.body.dataset.took")) / 1000


def saved(page, downloads, button, name):
    """Presses the button that saves a file, and waits for the browser to save it."""
    for old in os.listdir(downloads):
        os.remove(os.path.join(downloads, old))
    page.find_element(By.ID, button).click()
    path = os.path.join(downloads, name)
    WebDriverWait(page, 300, poll_frequency=0.1).until(
        lambda p: os.path.exists(path) and not any(f.endswith(".crdownload") for f in os.listdir(downloads)))
    return os.path.getsize(path)


def work_with(page, watch, count, downloads, how):
    """The user's work after the load; gives whether End reached the last row,
    what the search found, and the sizes of the report and the ZIP of all."""
    page.set_script_timeout(300)
    phase(page, "scrolling %d rows%s" % (count, how))
    page.execute_async_script(SCROLL)
    watch.sample()
    phase(page, "End in %d rows%s" % (count, how))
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
    phase(page, "opening 50 of %d files%s" % (count, how))
    listbox.send_keys(Keys.HOME)
    listbox.send_keys(Keys.ENTER)
    view = page.find_element(By.ID, "file")
    WebDriverWait(page, 30).until(lambda p: view.get_attribute("data-input"))
    opened = page.execute_async_script(NEXT_49)
    if opened != 49:
        print("    only %d files opened after the first" % opened)
    watch.sample()
    phase(page, "changing the code page with %d files%s" % (count, how))
    Select(page.find_element(By.ID, "codepage")).select_by_value("866")
    Select(page.find_element(By.ID, "codepage")).select_by_value("437")
    # Typed as a person types, a key every 150 ms, each in a task of its own (the
    # driver's own typing runs the page's work inside its key events' task).
    phase(page, "searching %d files, typed a key at a time%s" % (count, how))
    page.execute_script(TYPE, TERM)
    counter = page.find_element(By.ID, "search-count")
    WebDriverWait(page, 300, poll_frequency=0.1).until(
        lambda p: watch.sample() and counter.get_attribute("data-term") == TERM)
    found = counter.text
    phase(page, "clearing the search of %d files%s" % (count, how))
    page.execute_script(TYPE, "")
    WebDriverWait(page, 30).until(lambda p: p.find_element(By.ID, "table-view").is_displayed())
    watch.sample()
    phase(page, "the report of %d files%s" % (count, how))
    report = saved(page, downloads, "report", "macrolist-report.csv")
    watch.sample()
    phase(page, "Save all of %d files%s" % (count, how))
    zipped = saved(page, downloads, "save-all", "listings.zip")
    watch.sample()
    time.sleep(0.5)
    return end_reached, found, report, zipped


def measure(page, reader, watch, folder, count, rounds, target, what, downloads, picked=False):
    ratios, shown, read = [], [], []
    for _ in range(rounds):
        read.append(read_baseline(reader, folder))
        shown.append(load_picked(page, watch, count) if picked else load(page, watch, folder, count))
        ratios.append(shown[-1] / read[-1])
    ratio = statistics.median(ratios)
    end_reached, found, report, zipped = work_with(page, watch, count, downloads,
                                                   ", after the directory picker" if picked else "")
    print("  %s: in the table in %.2f s, its bytes read in %.2f s, 512 at a time: ratio %.2f, of medians %.2f "
          "(target %.1f at most: %s)" % (what, statistics.median(shown), statistics.median(read), ratio,
                                        statistics.median(shown) / statistics.median(read), target,
                                        "met" if ratio <= target else "MISSED"))
    print("    searching for %r: %s; the report %d bytes, Save all %d bytes" % (TERM, found, report, zipped))
    print("    End reaches the last row: %s" % ("yes" if end_reached else "NO"))


def mtools(*args):
    subprocess.run(list(args), check=True, capture_output=True, env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))


def data_sector(image):
    """The first data sector of a FAT volume, and its sectors per cluster, from
    its boot sector."""
    with open(image, "rb") as file:
        boot = file.read(512)
    fat_sectors = int.from_bytes(boot[22:24], "little") or int.from_bytes(boot[36:40], "little")
    root_sectors = (int.from_bytes(boot[17:19], "little") * 32 + 511) // 512
    return int.from_bytes(boot[14:16], "little") + boot[16] * fat_sectors + root_sectors, boot[13]


def write_free_tables(image, rand, clusters):
    """Typical tables written into free clusters, as a table whose entry is gone
    lies there."""
    first, per_cluster = data_sector(image)
    with open(image, "r+b") as file:
        for cluster in clusters:
            file.seek((first + (cluster - 2) * per_cluster) * 512)
            file.write(typical_table(rand))


def make_images(work, count, size):
    """A 1.44 MB floppy of 90 key macro files and 10 deleted ones, with 5 tables
    in free space; a sparse FAT32 image of size (4G) of count key macro files in
    ten folders, with 20 tables in free space past them, and the same files as a
    folder. Gives the floppy, its rows, the image, the folder."""
    rand = random.Random(35)
    floppy_files = os.path.join(work, "floppy-files")
    for n in range(100):
        write(os.path.join(floppy_files, "K%03d.BIN" % n), typical_table(rand))
    os.makedirs(os.path.join(work, "floppy"))
    floppy = os.path.join(work, "floppy", "DISK1.IMG")
    mtools("mformat", "-C", "-i", floppy, "-f", "1440", "::")
    mtools("mcopy", "-i", floppy, *sorted(os.path.join(floppy_files, name) for name in os.listdir(floppy_files)),
           "::/")
    mtools("mdel", "-i", floppy, *("::/K%03d.BIN" % n for n in range(0, 100, 10)))
    write_free_tables(floppy, rand, range(2000, 2050, 10))
    folder = os.path.join(work, "image-files")
    for n in range(count):
        write(os.path.join(folder, "DISK%d" % (n % 10 + 1), "K%05d.BIN" % n), typical_table(rand))
    image = os.path.join(work, "PC.IMG")
    subprocess.run(["truncate", "-s", size, image], check=True)
    subprocess.run(["mkfs.fat", "-F", "32", "-S", "512", "-s", "8", image], check=True, capture_output=True)
    mtools("mcopy", "-s", "-i", image, *sorted(os.path.join(folder, name) for name in os.listdir(folder)), "::/")
    # Past the files' clusters (two each, of 4 KiB), within the smallest FAT32 volume.
    first = 2 * count + 20000
    write_free_tables(image, rand, range(first, first + 20 * 1000, 1000))
    return floppy, 1 + 90 + 10 + 5, image, folder


def give_file(page, watch, path, count, name):
    """Gives the file to the file input; seconds from its change event to the
    table holding count rows."""
    chooser = page.find_element(By.ID, "files")
    ready_for(page, count, name)
    page.execute_script("arguments[0].value = ''", chooser)
    chooser.send_keys(path)

    def shown(p):
        watch.sample()
        return p.execute_script("return window.bench.shown > 0")
    WebDriverWait(page, 900, poll_frequency=0.05).until(shown)
    bench = page.execute_script("return window.bench")
    return (bench["shown"] - bench["start"]) / 1000


def measure_images(page, reader, watch, work, count, size, rounds):
    floppy, floppy_rows, image, folder = make_images(work, count, size)
    took, read = [], []
    for _ in range(max(rounds, 5)):
        read.append(read_baseline(reader, os.path.dirname(floppy)))
        clear(page)
        took.append(give_file(page, watch, floppy, floppy_rows, "a 1.44 MB floppy"))
        wait_loaded(page, watch)
    took, read = statistics.median(took) * 1000, statistics.median(read) * 1000
    print("  a 1.44 MB floppy of 100 key macro files, 10 deleted, 5 tables in free space: listed and converted "
          "in %.0f ms from its change event, its bytes read whole in %.0f ms: %.0f ms after (target %d at most: "
          "%s), %s rows" % (took, read, took - read, FLOPPY_MS, "met" if took - read <= FLOPPY_MS else "MISSED",
                            page.find_element(By.ID, "collection").get_attribute("data-count")))
    as_folder = load(page, watch, folder, count)
    clear(page)
    listed = give_file(page, watch, image, count + 1, "a %s FAT32 image of %d files" % (size, count))
    searching = time.monotonic()
    phase(page, "the free space of a %s image searched" % size)
    wait_loaded(page, watch)
    searched = time.monotonic() - searching
    rows = page.find_element(By.ID, "collection").get_attribute("data-count")
    print("  a %s sparse FAT32 image of %d key macro files in ten folders: listed in %.2f s, the same files as "
          "a folder in %.2f s: ratio %.2f (target %.1f at most: %s); its free space searched then in %.2f s, "
          "%s rows in all" % (size, count, listed, as_folder, listed / as_folder, IMAGE_RATIO,
                             "met" if listed / as_folder <= IMAGE_RATIO else "MISSED", searched, rows))


def pack(folder):
    """The files below the folder as the filler page takes them."""
    pieces = []
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            with open(path, "rb") as file:
                data = file.read()
            encoded = os.path.relpath(path, folder).encode("utf-8")
            pieces.append(struct.pack("<II", len(encoded), len(data)) + encoded + data)
    return b"".join(pieces)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("page")
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--large", type=int, default=20000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--image-files", type=int, default=20000)
    parser.add_argument("--image-size", default="4G")
    parser.add_argument("--images-only", action="store_true")
    settings = parser.parse_args()
    work = tempfile.mkdtemp(prefix="macrolist-collection-bench-")
    server = None
    try:
        typical, large = os.path.join(work, "typical"), os.path.join(work, "large")
        if not settings.images_only:
            typical_folder(typical, settings.files, 2000, TERM, min(WITH_TERM, settings.files))
            mixed_folder(large, settings.large, 20000, settings.large // 20, TERM,
                         min(WITH_TERM, settings.large // 20))
        site = os.path.join(work, "site")
        os.makedirs(site)
        shutil.copy(settings.page, os.path.join(site, "macrolist.html"))
        for name, text in (("reader.html", READER), ("filler.html", FILLER)):
            with open(os.path.join(site, name), "w", encoding="utf-8") as file:
                file.write(text)
        with open(os.path.join(site, "large.pack"), "wb") as file:
            file.write(pack(large))

        class Quiet(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *arguments):
                pass
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=site))
        threading.Thread(target=server.serve_forever, daemon=True).start()
        origin = "http://127.0.0.1:%d/" % server.server_address[1]

        page = start_chromium(os.path.join(work, "profile"))
        reader = start_chromium(os.path.join(work, "reader-profile"))
        downloads = os.path.join(work, "downloads")
        os.makedirs(downloads)
        page.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
        try:
            page.set_script_timeout(900)
            page.get(origin + "filler.html")
            filled = settings.large if settings.images_only else page.execute_async_script(
                "const done = arguments[arguments.length - 1]; fill('large', 'large.pack').then(done, "
                "(error) => done(String(error)))")
            if filled != settings.large:
                print("  the private folder was not filled: %s" % filled)
            reader.get(origin + "reader.html")
            page.get(origin + "macrolist.html")
            WebDriverWait(page, 30).until(lambda p: p.find_element(By.TAG_NAME, "body").get_attribute("data-ready"))
            page.execute_script(WATCH)
            watch = Watch(page)
            print("collection benchmark in Chromium %s: medians of %d rounds" %
                  (page.capabilities.get("browserVersion", "?"), settings.rounds))
            if not settings.images_only:
                measure(page, reader, watch, typical, settings.files, settings.rounds, 1.5,
                        "%d typical files" % settings.files, downloads)
                kind = "%d files, %d of them key macro files" % (settings.large, settings.large // 20)
                measure(page, reader, watch, large, settings.large, settings.rounds, 2,
                        kind + ", by the folder input", downloads)
                page.execute_async_script(PICKER, "large")
                measure(page, reader, watch, large, settings.large, settings.rounds, 2,
                        kind + ", by the directory picker", downloads, picked=True)
            measure_images(page, reader, watch, work, settings.image_files, settings.image_size, settings.rounds)
            bench = page.execute_script("return window.bench")
            modules = modules_of(settings.page)
            # The browser hands a folder input's files over in a task of its own,
            # which ends with the change event: the page's part of it starts there.
            longest, handing, counted = 0, 0, []
            by_phase = {name: 0 for _, name in bench["phases"]}
            for start, duration in bench["tasks"]:
                given = [at for at in bench["starts"] if start <= at <= start + duration]
                own = start + duration - given[0] if given else duration
                if given:
                    handing = max(handing, given[0] - start)
                longest = max(longest, own)
                name = phase_at(bench, start + duration - own)
                by_phase[name] = max(by_phase.get(name, 0), own)
                if own > COUNTED_TASK:
                    counted.append("%.0f ms, %s%s" % (own, phase_at(bench, start + duration - own),
                                                      script_of(bench, start, duration, modules)
                                                      if own > LONGEST_TASK else ""))
            elements = bench["elements"]
            print("  through all of it: the longest task of the page %.0f ms (target %d at most: %s), at most %d "
                  "elements (target %d: %s), at most %.0f MB of script heap (target below %.0f: %s)" %
                  (longest, LONGEST_TASK, "met" if longest <= LONGEST_TASK else "MISSED", elements, ELEMENTS,
                   "met" if elements <= ELEMENTS else "MISSED", watch.heap / 1e6, HEAP / 1e6,
                   "met" if watch.heap < HEAP else "MISSED"))
            print("  tasks over %d ms: %s" % (COUNTED_TASK, "; ".join(counted) if counted else "none"))
            print("  the longest task in each phase: %s" % "; ".join(
                "%s %s" % (name, "%.0f ms" % took if took > COUNTED_TASK else "none over %d ms" % COUNTED_TASK)
                for name, took in by_phase.items()))
            print("  before each change event of the folder input, the browser's own task that hands the folder's "
                  "files over: at most %.0f ms" % handing)
        finally:
            page.quit()
            reader.quit()
    finally:
        if server is not None:
            server.shutdown()
        shutil.rmtree(work)


main()
