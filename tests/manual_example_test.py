#!/usr/bin/env python3
"""Runs the program that macrolist-check's manual gives for rebuilding files from
their JSON lines, and fails unless it gives every table back byte for byte.

    python3 tests/manual_example_test.py MACROLIST-CHECK MANUAL-PAGE

The program is the first example (.EX to .EE) after the heading
"Rebuilding a file from its record", its groff escapes turned back into text. The
files are made here: macros that type what JSON escapes, keys with no name and
with "(null)" for one, an empty macro and shared tails; a deleted macro left in
nodes no key reaches, beside a pool of free nodes, a loop, chains that meet and
values that are no keystrokes; junk in every unused node; bytes after the table,
a few and more than the check holds while it reads; names that JSON escapes and
one that is not UTF-8; damaged tables of every fault, with a password in nodes
no key reaches; a program, which is no table. macrolist-check --format=json
reports on them, the program rebuilds every table from the report below a
folder of its own, in the C locale, and the rebuilt bytes must be the file's;
the program, which has no record, is not rebuilt, and a path that would lead
out of the folder stops the program before it writes there.
"""

import json
import os
import random
import re
import struct
import subprocess
import sys
import tempfile

HEADING = '.SS "Rebuilding a file from its record"'
NO_MACRO, END = 1025, -1
KEY = 256  # a keystroke's value is KEY plus its key code

# The groff escapes an example may hold, as the text they stand for.
ESCAPES = {r"\e": "\\", r"\-": "-", r"\(aq": "'", r"\(dq": '"', r"\(ga": "`", r"\(ha": "^", r"\(ti": "~",
           r"\(rs": "\\", r"\&": ""}


def fail(message):
    sys.exit("manual_example_test: " + message)


def text_of(line, number):
    """A line of an example as the reader sees it; an escape not known here fails,
    rather than be copied as it is."""
    out, at = [], 0
    for match in re.finditer(r"\\(\(..|.)", line):
        out.append(line[at:match.start()])
        if match.group(0) not in ESCAPES:
            fail("line %d: escape %s, which this test does not know" % (number, match.group(0)))
        out.append(ESCAPES[match.group(0)])
        at = match.end()
    out.append(line[at:])
    return "".join(out)


def example(page):
    """The program of the manual: the first .EX block after the heading, in the
    heading's section."""
    with open(page, encoding="utf-8") as manual:
        lines = manual.read().splitlines()
    if lines.count(HEADING) != 1:
        fail("%s: %d lines are %s, not one" % (page, lines.count(HEADING), HEADING))
    start = lines.index(HEADING) + 1
    for number in range(start, len(lines)):
        if lines[number].startswith((".SH", ".SS")):
            break
        if lines[number] == ".EX":
            body = []
            for inner in range(number + 1, len(lines)):
                if lines[inner] == ".EE":
                    return "\n".join(body) + "\n"
                if lines[inner].startswith((".", "'")):
                    fail("%s line %d: a request inside the example: %s" % (page, inner + 1, lines[inner]))
                body.append(text_of(lines[inner], inner + 1))
            fail("%s: the example after %s never ends" % (page, HEADING))
    fail("%s: no example after %s" % (page, HEADING))


class Table:
    """A key macro file's table as its numbers: every key without a macro, every
    node 0 and 0."""

    def __init__(self):
        self.heads = [NO_MACRO] * 256
        self.nodes = [(0, 0)] * 1024

    def chain(self, first, values, end=END):
        """Puts the values in the nodes from first on, one after another, the last
        one's next end; gives the first node."""
        for n, value in enumerate(values):
            self.nodes[first + n] = (value, first + n + 1 if n + 1 < len(values) else end)
        return first

    def image(self, after=b""):
        return struct.pack("<256h", *self.heads) + b"".join(struct.pack("<2h", *node) for node in self.nodes) + after


def typed(text):
    return [ord(c) for c in text]


def files():
    """The files to rebuild, by name."""
    made = {}

    # What a listing cannot give back and JSON escapes: quotes, backslashes, line
    # ends, tabs, NUL, control characters, bytes above 127, a value below 0; the
    # keystrokes of keys with no name, with "(null)" and with a backslash in it.
    table = Table()
    table.heads[59] = table.chain(0, typed('say "hi"\\\n\r\t') + [0, 1, 27, 127, 128, 255, -191, KEY + 6])
    table.heads[0] = table.chain(40, [KEY + 0, KEY + 253, KEY + 202, KEY + 5])
    table.heads[253] = table.chain(50, typed("null"))
    table.heads[202] = table.chain(60, typed("c+\\"), 2)  # ends in the tail of key 59's macro
    table.heads[60] = END  # an empty macro
    table.heads[61] = 3  # starts inside key 59's macro
    made["MACROS.BIN"] = table.image()

    # A deleted macro's text in nodes no key reaches, beside a pool of free nodes
    # typing NUL, a loop, two chains that meet, values that are no keystrokes, a
    # node that names itself and links out of the table.
    table = Table()
    table.heads[59] = table.chain(0, typed("dir") + [KEY + 6])
    table.chain(10, typed("hunter2") + [KEY + 6])
    table.chain(100, [0] * 900)
    table.chain(30, typed("loop"), 30)
    table.chain(40, typed("first"), 50)
    table.chain(70, typed("second"), 51)
    table.chain(50, typed("shared"))
    table.nodes[60] = (600, END)
    table.nodes[61] = (-32768, 32767)
    table.nodes[62] = (0, 62)
    table.nodes[63] = (511, 1024)
    table.nodes[64] = (0, -2)
    made["DELETED.BIN"] = table.image()

    # Junk in every node no key reaches, as a table never cleared may hold.
    rand = random.Random(4608)
    table = Table()
    table.nodes = [(rand.randrange(-32768, 32768), rand.randrange(-32768, 32768)) for _ in range(1024)]
    for n, key in enumerate(rand.sample(range(256), 40)):
        table.heads[key] = table.chain(20 * n, [rand.randrange(0, 512) for _ in range(rand.randint(1, 19))])
    made["JUNK.BIN"] = table.image()

    # Bytes after the table: one, a few, and more than the check holds while it
    # reads, which it reads again; every length of base64's last group.
    table = Table()
    table.heads[59] = table.chain(0, typed("x"))
    rand = random.Random(65536)
    for name, size in (("ONE.BIN", 1), ("FEW.BIN", 5), ("SIX.BIN", 6), ("LONG.BIN", 70001),
                       ("EDGE.BIN", 65536), ("PAST.BIN", 65537)):
        made[name] = table.image(bytes(rand.randrange(256) for _ in range(size)))
    made["EMPTY.BIN"] = Table().image()

    # Damaged tables, which the listing writer refuses: a head and a next outside
    # the table, a chain that comes back, a value past the keystrokes; each with
    # a deleted password in nodes no key reaches.
    for name, damage in (("HEAD.BIN", lambda t: t.heads.__setitem__(17, 1024)),
                         ("NEXT.BIN", lambda t: t.nodes.__setitem__(3, (KEY + 6, 2000))),
                         ("LOOP.BIN", lambda t: t.nodes.__setitem__(3, (KEY + 6, 1))),
                         ("VALUE.BIN", lambda t: t.nodes.__setitem__(1, (600, 2)))):
        table = Table()
        table.heads[59] = table.chain(0, typed("dir") + [KEY + 6])
        table.chain(20, typed("hunter2"))
        damage(table)
        made[name] = table.image()
    made["PROGRAM.EXE"] = b"MZ" + bytes(range(256)) * 40

    # Names that JSON escapes, one in UTF-8 and one that is not UTF-8 at all.
    for name in ("quote\"back\\slash.BIN", "line\nfeed.BIN", "tab\t.BIN", "caf\u00e9.BIN"):
        made[name] = made["MACROS.BIN"]
    made[b"caf\xe9.BIN"] = made["DELETED.BIN"]
    return made


def rebuild_all(check, program, folder):
    """Makes the files in folder, reports on them and rebuilds each one with the
    program: what went wrong, and how many files there were."""
    with open(os.path.join(folder, "rebuild.py"), "w", encoding="utf-8") as script:
        script.write(program)
    os.mkdir(os.path.join(folder, "files"))
    made = {}
    for name, image in files().items():
        path = b"files/" + (name.encode("utf-8") if isinstance(name, str) else name)
        with open(os.path.join(os.fsencode(folder), path), "wb") as file:
            file.write(image)
        made[path] = image

    run = subprocess.run([check, "--format=json", "files"], cwd=folder, capture_output=True)
    if run.returncode not in (0, 1) or run.stderr:
        fail("macrolist-check exited with %d: %s" % (run.returncode, run.stderr.decode(errors="replace")))
    lines = run.stdout.split(b"\n")
    if lines.pop() != b"":
        fail("the report's last line does not end in a line feed")

    # The example run as a reader would, in the C locale, no UTF-8 assumed.
    environment = dict(os.environ, LC_ALL="C", PYTHONUTF8="0", PYTHONCOERCECLOCALE="0",
                       PYTHONIOENCODING="ascii")
    reported, failures = set(), []
    for line in lines:
        record = json.loads(line)
        path = record["path"].encode("utf-8", "surrogateescape")
        if path not in made or path in reported:
            fail("a line for a file not made here, or a second one: %r" % path)
        reported.add(path)
        has_table = path != b"files/PROGRAM.EXE"
        if ("macros" in record) != has_table:
            failures.append("%r: a record where there is no table, or none for a table: %s" % (path, record["result"]))
    run = subprocess.run([sys.executable, "rebuild.py", "rebuilt"], cwd=folder, input=b"\n".join(lines) + b"\n",
                         capture_output=True, env=environment)
    if run.returncode != 0:
        failures.append("the example exited with %d:\n%s" % (run.returncode, run.stderr.decode(errors="replace")))
    for path, want in made.items():
        rebuilt = os.path.join(os.fsencode(folder), b"rebuilt", path)
        if path == b"files/PROGRAM.EXE":
            if os.path.exists(rebuilt):
                failures.append("%r: rebuilt, though it holds no table" % path)
            continue
        try:
            with open(rebuilt, "rb") as file:
                got = file.read()
        except OSError as error:
            failures.append("%r: no file rebuilt: %s" % (path, error))
            continue
        if got != want:
            at = next((n for n in range(min(len(got), len(want))) if got[n] != want[n]), min(len(got), len(want)))
            failures.append("%r: rebuilt %d bytes, not %d, first different at byte %d" % (path, len(got), len(want), at))
    missing = sorted(set(made) - reported)
    if missing:
        failures.append("no line for %s" % ", ".join(map(repr, missing)))

    # A line whose path leads out of the folder stops the program, which writes
    # nothing there.
    record = json.loads(lines[0])
    record["path"] = "../escaped.BIN"
    run = subprocess.run([sys.executable, "rebuild.py", "rebuilt"], cwd=folder,
                         input=json.dumps(record).encode() + b"\n", capture_output=True, env=environment)
    if run.returncode == 0 or os.path.exists(os.path.join(folder, "escaped.BIN")):
        failures.append("a path out of the folder was not refused")
    return failures, len(made)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    check, page = os.path.abspath(sys.argv[1]), sys.argv[2]
    program = example(page)
    with tempfile.TemporaryDirectory(prefix="macrolist-manual-") as folder:
        failures, count = rebuild_all(check, program, folder)
    if failures:
        fail("the manual's program does not rebuild the files:\n" + "\n".join(failures))
    print("manual_example_test: the manual's program rebuilt every table of the %d files byte for byte" % count)


main()
