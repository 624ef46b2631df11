#!/usr/bin/env python3
"""Holds the disk image reader against real tools: images made here by mtools
(360 KB, 720 KB, 1.2 MB and 1.44 MB floppies), by sfdisk and mkfs.fat (an MBR
hard disk with a FAT16 and a FAT32 partition and an extended one holding two
logical ones) and by dsktrans (ImageDisk copies of the floppies), read by
The Sleuth Kit's fls and icat, which are the oracle.

    python3 tests/disk_tools_test.py LIST_IMAGE

LIST_IMAGE is tests/support/list_image, which runs the reader over an image and
prints each file it finds with the SHA-256 of its bytes. For every live file and
every deleted one that fls lists, the reader gives the same path (a deleted one
marked " <deleted>", or " <deleted 2>" for a second of that name in its folder),
the same size, and, where icat gives the bytes that were put there, those bytes.
Where a deleted file's clusters were taken by a file written after it, icat gives
that other file's bytes, and the reader must say overwritten and give none.
Where a file written after a deleted one took the slot of its long name's last
part, fls prints the name cut short; the reader gives the 8.3 name then. A table
whose folder was deleted and whose folder's cluster was reused has no entry left:
the free-space search finds it. Every table put in the images is made by our own
code (list_image --tables). It exits with 77, which CTest takes as skipped, when
one of the tools is missing.
"""

import hashlib
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

TOOLS = ["mformat", "mmd", "mcopy", "mdel", "mdeltree", "mshortname", "mkfs.fat", "sfdisk", "dsktrans", "fls", "icat"]
SKIPPED = 77
FLOPPIES = [360, 720, 1200, 1440]
DELETED_MARK = re.compile(r" <deleted(?: [0-9]+)?>(?=/|$)")

failures = []


def fail(message):
    failures.append(message)
    print("disk_tools_test: " + message, file=sys.stderr)


def run(*command, env=None, stdin=None):
    result = subprocess.run(command, capture_output=True, env=env, input=stdin)
    if result.returncode != 0:
        sys.exit("disk_tools_test: %s failed: %s" % (" ".join(command), result.stderr.decode(errors="replace")))
    return result.stdout


def sha(data):
    return hashlib.sha256(data).hexdigest()


class Contents:
    """The files put in the images, by name, and their bytes."""

    def __init__(self, folder, list_image):
        self.folder = folder
        run(list_image, "--tables", folder, "12")
        rng = random.Random(35)
        self.write("notes", bytes(rng.randrange(256) for _ in range(7001)))
        self.write("frag", bytes(rng.randrange(256) for _ in range(13824)))
        self.write("small", b"a file of one cluster\r\n")
        self.write("empty", b"")

    def write(self, name, data):
        with open(os.path.join(self.folder, name), "wb") as out:
            out.write(data)

    def path(self, name):
        return os.path.join(self.folder, name)

    def bytes(self, name):
        with open(self.path(name), "rb") as data:
            return data.read()


def forget_next_free(target):
    """On FAT32, mtools takes the next free cluster after the last it took, as the
    FSInfo sector keeps it, not the first free one: that hint is set to unknown,
    so that the next file fills the first gap as on FAT12 and FAT16."""
    image, _, offset = target.partition("@@")
    offset = int(offset or 0)
    with open(image, "r+b") as volume:
        volume.seek(offset)
        boot = volume.read(512)
        if boot[82:90] != b"FAT32   ":
            return
        volume.seek(offset + int.from_bytes(boot[48:50], "little") * 512 + 492)
        volume.write(b"\xff\xff\xff\xff")


def fill_volume(target, contents):
    """Puts the files in the volume mtools reaches as target ("IMAGE" or
    "IMAGE@@OFFSET"), deletes some, and overwrites one: what each path holds and
    what each deleted path held, as a dict from path to the name in contents."""
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLS_NO_VFAT="0")

    def m(tool, *args):
        run(tool, "-i", target, *args, env=env)

    def put(name, path):
        m("mcopy", contents.path(name), "::" + path)

    for folder in ["UTIL", "UTIL/DEEP", "LONG", "OLDDIR"]:
        m("mmd", "::" + folder)
    put("KEY00.BIN", "KEYS.BIN")
    put("KEY01.BIN", "UTIL/KEYS.BIN")
    put("notes", "UTIL/NOTES.TXT")
    put("KEY02.BIN", "UTIL/DEEP/Macros for the editor.bin")
    put("empty", "EMPTY.TXT")
    put("KEY03.BIN", "UTIL/GAP.BIN")
    put("KEY04.BIN", "UTIL/WALL.BIN")
    # The gap GAP.BIN leaves is the first free: FRAG.DAT, in another folder so that
    # it takes no slot of GAP.BIN's entry, fills it and goes on after WALL.BIN, in
    # two pieces, and GAP.BIN's bytes are gone.
    m("mdel", "::UTIL/GAP.BIN")
    forget_next_free(target)
    put("frag", "FRAG.DAT")
    put("KEY05.BIN", "LONG/a rather long file name for keys.bin")
    put("KEY06.BIN", "UTIL/DEEP/longer name, deleted.bin")
    put("KEY07.BIN", "UTIL/DEEP/DUP.BIN")
    put("KEY08.BIN", "UTIL/DEEP/SUP.BIN")
    put("KEY09.BIN", "OLDDIR/INSIDE.BIN")
    # A table whose folder is deleted and whose folder's cluster a new file takes:
    # no entry names it, and its clusters are free.
    m("mmd", "::TMP")
    put("KEY10.BIN", "TMP/LOST.BIN")
    m("mdeltree", "::TMP")
    put("small", "FILL.TXT")
    for path in ["LONG/a rather long file name for keys.bin", "UTIL/DEEP/longer name, deleted.bin",
                 "UTIL/DEEP/DUP.BIN", "UTIL/DEEP/SUP.BIN", "UTIL/KEYS.BIN"]:
        m("mdel", "::" + path)
    m("mdeltree", "::OLDDIR")
    # The first free slot of LONG is the one of the deleted long name's last part.
    put("empty", "LONG/X.BIN")


# What each path of a filled volume holds, and, for a deleted one, what it held,
# under the name fls gives it: the first letter of an 8.3 name lost, a long name
# whole.
LIVE = {"KEYS.BIN": "KEY00.BIN", "UTIL/NOTES.TXT": "notes", "UTIL/DEEP/Macros for the editor.bin": "KEY02.BIN",
        "EMPTY.TXT": "empty", "UTIL/WALL.BIN": "KEY04.BIN", "FRAG.DAT": "frag", "FILL.TXT": "small",
        "LONG/X.BIN": "empty"}
DELETED = {"UTIL/_EYS.BIN": ["KEY01.BIN"], "UTIL/_AP.BIN": ["KEY03.BIN"],
           "UTIL/DEEP/longer name, deleted.bin": ["KEY06.BIN"], "UTIL/DEEP/_UP.BIN": ["KEY07.BIN", "KEY08.BIN"],
           "_LDDIR/_NSIDE.BIN": ["KEY09.BIN"]}
LONG_NAME = "a rather long file name for keys.bin"
OVERWRITTEN = {"UTIL/_AP.BIN"}
LOST = "KEY10.BIN"


def fls_files(image, offset):
    """The regular files fls gives for the volume at offset (in sectors): path,
    deleted, size, and the bytes icat gives."""
    where = ["-o", str(offset)] if offset else []
    files = []
    for line in run("fls", "-r", "-p", "-l", *where, image).decode().splitlines():
        fields = line.split("\t")
        kind, name = fields[0], fields[1]
        if not kind.startswith("r/r") or name.startswith("$"):
            continue
        deleted = "*" in kind
        inode = kind.split()[-1].rstrip(":")
        data = run("icat", *where, image, inode)
        files.append({"path": name, "deleted": deleted, "size": int(fields[6]), "bytes": data})
    return files


def reader_files(list_image, image, free_space=False):
    """The files the reader gives, and its summary."""
    result = subprocess.run([list_image] + (["--free-space"] if free_space else []) + [image],
                            capture_output=True)
    if result.returncode != 0:
        fail("list_image %s: status %d: %s" % (image, result.returncode, result.stderr.decode(errors="replace")))
    files, summary = [], None
    for line in result.stdout.decode().splitlines():
        fields = line.split("\t")
        if fields[0] == "summary":
            summary = [int(field) for field in fields[1:]]
            continue
        found, size, readable, digest, path, short, detail = fields
        files.append({"found": found, "size": int(size), "readable": readable == "1", "sha": digest, "path": path,
                      "short": short, "detail": detail})
    return files, summary


def short_names_of(target):
    """The 8.3 names mtools gave the live files with long names, by path."""
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    names = {}
    for path in LIVE:
        if path.split("/")[-1] != path.split("/")[-1].upper():
            names[path] = run("mshortname", "-i", target, "::" + path, env=env).decode().strip().split("/")[-1]
    return names


def compare_volume(name, fls, ours, contents, prefix, short_names):
    """Holds the reader's files of one volume, their paths under prefix, against
    fls's: the same live files with the same bytes, the same deleted ones, whole
    where icat gives what was put there, overwritten where it gives another's."""
    ours = [f for f in ours if f["path"].startswith(prefix) and f["found"] in ("directory", "deleted")]
    for f in ours:
        f["plain"] = DELETED_MARK.sub("", f["path"][len(prefix):])
    live_bytes = [f["bytes"] for f in fls if not f["deleted"]]
    whole = overwritten = 0
    for theirs in fls:
        path = theirs["path"]
        if theirs["deleted"] and path.startswith("LONG/") and LONG_NAME.startswith(path[5:]) and path[5:] != LONG_NAME:
            # The long name's last part was reused: fls prints what is left of
            # it, "LONG/a rather long file name fo"; the reader gives the 8.3 name.
            matches = [f for f in ours if f["plain"].startswith("LONG/_") and f["found"] == "deleted"]
            if len(matches) != 1 or not re.fullmatch(r"LONG/_[A-Z]{5}~1\.BIN", matches[0]["plain"]):
                fail("%s: %s (a long name cut short) is not given by its 8.3 name alone: %s"
                     % (name, path, [f["path"] for f in matches]))
                continue
            matches[0]["matched"] = True
            if theirs["bytes"] != contents.bytes("KEY05.BIN") or matches[0]["sha"] != sha(theirs["bytes"]):
                fail("%s: %s: not the bytes put there" % (name, matches[0]["path"]))
            whole += 1
            continue
        candidates = [f for f in ours if f["plain"] == path and (f["found"] == "deleted") == theirs["deleted"]
                      and "matched" not in f]
        if not candidates:
            fail("%s: the reader does not give %s%s" % (name, "deleted " if theirs["deleted"] else "", path))
            continue
        f = candidates[0]
        f["matched"] = True
        if f["size"] != theirs["size"]:
            fail("%s: %s: size %d, not %d" % (name, f["path"], f["size"], theirs["size"]))
        if not theirs["deleted"]:
            if not f["readable"] or f["sha"] != sha(theirs["bytes"]) or theirs["bytes"] != contents.bytes(LIVE[path]):
                fail("%s: %s: its bytes are not icat's (%s)" % (name, f["path"], f["detail"]))
            if f["short"] != short_names.get(path, ""):
                fail("%s: %s: 8.3 name %r, not mtools' %r" % (name, f["path"], f["short"], short_names.get(path, "")))
            continue
        held = [contents.bytes(each) for each in DELETED.get(path, [])]
        if theirs["bytes"] in held:
            whole += 1
            if not f["readable"] or f["sha"] != sha(theirs["bytes"]) or "likely whole" not in f["detail"]:
                fail("%s: %s: not its bytes whole as icat gives them (%s)" % (name, f["path"], f["detail"]))
        else:
            # icat reads the clusters as they are now: those of the file written since.
            overwritten += 1
            if path not in OVERWRITTEN or not any(theirs["bytes"] in data for data in live_bytes):
                fail("%s: icat gives %s bytes that are neither its own nor another file's" % (name, path))
            if f["readable"] or f["sha"] != "-" or "overwritten" not in f["detail"]:
                fail("%s: %s: its clusters are another file's, yet it is not said overwritten (%s)"
                     % (name, f["path"], f["detail"]))
    for f in ours:
        if "matched" not in f:
            fail("%s: the reader gives %s, which fls does not" % (name, f["path"]))
    duplicates = sorted(f["path"] for f in ours if f["plain"] == "UTIL/DEEP/_UP.BIN")
    if duplicates != [prefix + "UTIL/DEEP/_UP.BIN <deleted 2>", prefix + "UTIL/DEEP/_UP.BIN <deleted>"]:
        fail("%s: two deleted entries of one name are %s" % (name, duplicates))
    # Both cases are met, or the test proves nothing of them.
    if whole < 6 or overwritten != 1:
        fail("%s: %d deleted files whole and %d overwritten, not 6 and 1" % (name, whole, overwritten))


def check_free_space(name, list_image, image, contents, prefix, tables):
    """The free-space search gives the lost table, and only it, once per volume."""
    ours, _ = reader_files(list_image, image, free_space=True)
    found = [f for f in ours if f["found"] == "free-space" and f["path"].startswith(prefix)]
    lost = sha(contents.bytes(LOST))
    if len(found) != tables or any(f["sha"] != lost or not f["readable"] for f in found) or any(
            not re.fullmatch(r"<free space>/cluster [0-9]+", f["path"][len(prefix):]) for f in found):
        fail("%s: the free-space search gives %s, not the lost table %d time(s)"
             % (name, [(f["path"], f["sha"][:8]) for f in found], tables))


def check_summary(name, summary, image_disk, volumes, fat_bits, files, deleted, overwritten):
    """The summary: files with no bytes, the overwritten ones, are unreadable."""
    expected = [1, image_disk, volumes, fat_bits, files, deleted, 0, overwritten]
    if summary is None or summary[:8] != expected:
        fail("%s: summary %s, not %s" % (name, summary and summary[:8], expected))


def floppies(work, list_image, contents):
    for size in FLOPPIES:
        name = "floppy-%d.img" % size
        image = os.path.join(work, name)
        run("mformat", "-C", "-i", image, "-f", str(size), "::", env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))
        fill_volume(image, contents)
        ours, summary = reader_files(list_image, image)
        listed = [dict(f) for f in ours]
        fls = fls_files(image, 0)
        compare_volume(name, fls, ours, contents, "", short_names_of(image))
        check_summary(name, summary, 0, 1, 1, len(LIVE), 7, 1)
        check_free_space(name, list_image, image, contents, "", 1)
        # The same floppy as an ImageDisk image gives the same files, the same bytes.
        imd = os.path.join(work, "floppy-%d.imd" % size)
        run("dsktrans", "-otype", "imd", image, imd)
        unpacked, summary = reader_files(list_image, imd)
        if unpacked != listed:
            fail("%s: its ImageDisk copy gives other files: %s" % (name, unpacked))
        check_summary("floppy-%d.imd" % size, summary, 1, 1, 1, len(LIVE), 7, 1)


def hard_disk(work, list_image, contents):
    """An MBR disk: a FAT16 and a FAT32 partition, and an extended one holding a
    FAT12 and a FAT16 logical partition, numbered 5 and 6 as Linux does."""
    image = os.path.join(work, "disk.img")
    with open(image, "wb") as out:
        out.truncate(80 * 1024 * 1024)
    layout = ("label: dos\nstart=2048, size=32768, type=6\nstart=34816, size=69632, type=c\n"
              "start=104448, size=51200, type=5\nstart=106496, size=20480, type=1\n"
              "start=129024, size=20480, type=e\n")
    run("sfdisk", "-q", image, stdin=layout.encode())
    partitions = [(1, 2048, 32768, "16"), (2, 34816, 69632, "32"), (5, 106496, 20480, "12"),
                  (6, 129024, 20480, "16")]
    for number, start, sectors, bits in partitions:
        options = ["-s", "1"] if bits == "32" else []
        run("mkfs.fat", "-F", bits, *options, "--offset", str(start), image, str(sectors // 2))
        fill_volume("%s@@%d" % (image, start * 512), contents)
    ours, summary = reader_files(list_image, image)
    for number, start, _, bits in partitions:
        compare_volume("disk.img partition %d (FAT%s)" % (number, bits), fls_files(image, start), ours, contents,
                       "partition %d/" % number, short_names_of("%s@@%d" % (image, start * 512)))
    check_summary("disk.img", summary, 0, 4, 7, 4 * len(LIVE), 4 * 7, 4)
    for number, _, _, _ in partitions:
        check_free_space("disk.img partition %d" % number, list_image, image, contents, "partition %d/" % number, 1)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: disk_tools_test.py LIST_IMAGE")
    missing = [tool for tool in TOOLS if shutil.which(tool) is None and
               not os.path.exists(os.path.join("/usr/sbin", tool)) and not os.path.exists(os.path.join("/sbin", tool))]
    if missing:
        print("disk_tools_test: skipped: %s missing (Debian's mtools, dosfstools, fdisk, libdsk-utils, sleuthkit)"
              % ", ".join(missing))
        sys.exit(SKIPPED)
    os.environ["PATH"] += os.pathsep + "/usr/sbin" + os.pathsep + "/sbin"
    list_image = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        folder = os.path.join(work, "contents")
        os.mkdir(folder)
        contents = Contents(folder, list_image)
        floppies(work, list_image, contents)
        hard_disk(work, list_image, contents)
    if failures:
        sys.exit("disk_tools_test: %d failure(s)" % len(failures))


if __name__ == "__main__":
    main()
