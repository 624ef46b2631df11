"""Collections made for the page's benchmark and screenshots: typical key macro
files, as people filled them, and folders that mix them with everything else an
old PC's disk holds."""

import os
import random


def typical_table(rand, term=None):
    """A table as people fill them: 10 to 60 keys, macros of 1 to 40 items, mostly
    text, some keystrokes, now and then a tail of another key's macro; with term,
    one more key whose macro types it."""
    heads = [1025] * 256
    nodes = [(rand.randrange(-32768, 32768), rand.randrange(-32768, 32768)) for _ in range(1024)]
    used = 0
    keys = rand.sample(range(256), rand.randint(10, 60))
    for n, key in enumerate(keys):
        length = min(rand.randint(1, 40), 1024 - used)
        values = None
        if term is not None and n == 0:
            values = [ord(c) for c in "echo " + term] + [262]
            length = len(values)
        tail = rand.randrange(used) if used > 0 and rand.random() < 0.1 and values is None else -1
        if length == 0:
            heads[key] = tail
            continue
        heads[key] = used
        for i in range(length):
            if values is not None:
                value = values[i]
            else:
                value = rand.randrange(256, 512) if rand.random() < 0.15 else rand.randrange(32, 127)
            nodes[used + i] = (value, used + i + 1 if i + 1 < length else tail)
        used += length
    image = b"".join(head.to_bytes(2, "little", signed=True) for head in heads)
    return image + b"".join(v.to_bytes(2, "little", signed=True) + n.to_bytes(2, "little", signed=True)
                            for v, n in nodes)


def damaged_table(rand):
    """A table of a key macro file's size that the converter refuses: a head out of
    range."""
    image = bytearray(typical_table(rand))
    key = rand.randrange(256)
    image[2 * key:2 * key + 2] = (1030 + rand.randrange(100)).to_bytes(2, "little", signed=True)
    return bytes(image)


TEXTS = [b"@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS;C:\\UTILS\r\n", b"FILES=30\r\nBUFFERS=20\r\nDEVICE=HIMEM.SYS\r\n",
         b"Notes for the backup of 1994\r\n", b"[windows]\r\nload=\r\nrun=\r\n"]
NAMES = ["README", "NOTES", "LETTER", "INVOICE", "BACKUP", "SETUP", "INSTALL", "REPORT", "MEMO", "LIST"]
FOLDERS = ["DOS", "UTILS", "WORD", "WORD/LETTERS", "GAMES", "MACROS", "MACROS/OLD", "WINDOWS", "WINDOWS/SYSTEM"]


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as file:
        file.write(data)


def mixed_folder(path, count, seed, macro_files, term=None, with_term=0, damaged=None):
    """A folder of count files, as an old PC's disk holds them: macro_files typical
    key macro files in DISKnn folders, with_term of them typing the term; damaged
    key macro files (a twentieth of the rest, unless given); and the rest text
    files, short files and programs of up to 16 KB. Gives the paths, from the
    folder, of the key macro files that type the term."""
    rand = random.Random(seed)
    damaged = count // 20 if damaged is None else damaged
    with_term_paths = []
    for n in range(macro_files):
        name = "DISK%d/%s%d.KEY" % (n % 40 + 1, rand.choice(NAMES), n)
        typed = n < with_term
        write(os.path.join(path, name), typical_table(rand, term if typed else None))
        if typed:
            with_term_paths.append(name)
    for n in range(damaged):
        write(os.path.join(path, "DISK%d/BROKEN%d.KEY" % (n % 40 + 1, n)), damaged_table(rand))
    for n in range(count - macro_files - damaged):
        folder = rand.choice(FOLDERS)
        kind = rand.random()
        if kind < 0.4:
            name, data = "%s%d.TXT" % (rand.choice(NAMES), n), rand.choice(TEXTS) * rand.randint(1, 40)
        elif kind < 0.55:
            name, data = "%s%d.BAT" % (rand.choice(NAMES), n), TEXTS[0]
        elif kind < 0.65:
            name, data = "EMPTY%d.DAT" % n, b""
        else:
            name, data = "%s%d.EXE" % (rand.choice(NAMES), n), rand.randbytes(rand.randint(100, 16384))
        write(os.path.join(path, folder, name), data)
    return with_term_paths


def typical_folder(path, count, seed, term=None, with_term=0):
    """A folder of count typical key macro files, with_term of them typing the term."""
    rand = random.Random(seed)
    for n in range(count):
        write(os.path.join(path, "K%05d.BIN" % n), typical_table(rand, term if n < with_term else None))
