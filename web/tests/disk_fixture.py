"""A ZIP file holding a 1.44 MB floppy image that mtools makes, for the browser
tests: a live key macro file in a folder, one deleted after the rest was written
(its clusters free: read whole), one deleted before a long file took its
clusters (likely overwritten: no bytes), the long file, and a table written with
dd into a free cluster; and what the page must make of each, from the native
commands and from mtools' own account of the clusters (mshowfat).

    disk_fixture.py WORK NATIVE_MACROLIST EXAMPLES_DIR > expected.json

gives the ZIP's path and, for each row the page must show, { path, kind,
message, detail, zip, found, listing (base64, or null), sha256, size, record }."""

import base64
import csv
import io
import json
import os
import random
import re
import shutil
import subprocess
import sys
import zipfile

ZIP_NAME = "DISKS.ZIP"
IMAGE_NAME = "DISK1.IMG"
FREE_CLUSTER = 2000
# A 1.44 MB floppy's data starts at sector 33: 1 reserved, 2 FATs of 9, 14 of
# root folder; a cluster is a sector.
DATA_SECTOR = 33


def table(seed, keys):
    """A table of our own: keys with typed macros, and noise in the nodes no key
    reaches, as tables hold."""
    rand = random.Random(seed)
    heads = [1025] * 256
    nodes = [(rand.randrange(-32768, 32768), rand.randrange(-32768, 32768)) for _ in range(1024)]
    used = 0
    for n in range(keys):
        words = "key %d of table %d" % (n, seed)
        heads[59 + n] = used
        for i, c in enumerate(words):
            nodes[used + i] = (ord(c), used + i + 1 if i + 1 < len(words) else -1)
        used += len(words)
    return b"".join(h.to_bytes(2, "little", signed=True) for h in heads) + \
        b"".join(v.to_bytes(2, "little", signed=True) + x.to_bytes(2, "little", signed=True) for v, x in nodes)


def mtools(*args):
    return subprocess.run(list(args), check=True, capture_output=True,
                          env=dict(os.environ, MTOOLS_SKIP_CHECK="1")).stdout.decode()


def clusters_of(image, path):
    """The clusters of a live file, as mshowfat gives them."""
    shown = mtools("mshowfat", "-i", image, "::" + path)
    clusters = []
    for first, last in re.findall(r"(\d+)(?:-(\d+))?", shown[shown.index("<"):]):
        clusters.extend(range(int(first), int(last or first) + 1))
    return clusters


def native(work, native_macrolist, name, data):
    """What the native commands make of the bytes under the name: the listing or
    the message's first words, the detail of macrolist-check's report, and its
    JSON record."""
    folder = os.path.join(work, "native")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    with open(os.path.join(folder, name), "wb") as file:
        file.write(data)
    check = os.path.join(os.path.dirname(native_macrolist), "macrolist-check")
    message = subprocess.run([native_macrolist, name], cwd=folder, capture_output=True,
                             check=True).stdout.decode().rstrip("\n")
    report = subprocess.run([check, "--", name], cwd=folder, capture_output=True).stdout.decode()
    detail = list(csv.DictReader(io.StringIO(report, newline="")))[0]["detail"]
    record = json.loads(subprocess.run([check, "--format=json", "--", name], cwd=folder,
                                       capture_output=True).stdout)
    if message:
        return None, message[:message.index(' "')], detail, record
    with open(os.path.join(folder, os.path.splitext(name)[0] + ".kbl"), "rb") as file:
        return file.read(), "", "", record


def make(work, native_macrolist, examples):
    """Makes the ZIP in work; gives its path and the rows expected."""
    with open(os.path.join(examples, "KEYS.BIN"), "rb") as file:
        keys = file.read()
    gone, old, loose = table(1, 3), table(2, 4), table(3, 5)
    long = random.Random(4).randbytes(70000)
    files = os.path.join(work, "disk-files")
    os.makedirs(files, exist_ok=True)
    for name, data in [("GONE.BIN", gone), ("OLD.BIN", old), ("LONG.DAT", long)]:
        with open(os.path.join(files, name), "wb") as file:
            file.write(data)
    image = os.path.join(work, IMAGE_NAME)
    if os.path.exists(image):
        os.remove(image)
    mtools("mformat", "-C", "-i", image, "-f", "1440", "::")
    mtools("mmd", "-i", image, "::/UTIL")
    mtools("mcopy", "-i", image, os.path.join(examples, "KEYS.BIN"), "::/UTIL/KEYS.BIN")
    mtools("mcopy", "-i", image, os.path.join(files, "OLD.BIN"), "::/UTIL/OLD.BIN")
    mtools("mcopy", "-i", image, os.path.join(files, "GONE.BIN"), "::/UTIL/GONE.BIN")
    old_clusters, gone_clusters = clusters_of(image, "/UTIL/OLD.BIN"), clusters_of(image, "/UTIL/GONE.BIN")
    mtools("mdel", "-i", image, "::/UTIL/OLD.BIN")
    mtools("mcopy", "-i", image, os.path.join(files, "LONG.DAT"), "::/LONG.DAT")
    taken = set(clusters_of(image, "/LONG.DAT"))
    mtools("mdel", "-i", image, "::/UTIL/GONE.BIN")
    overwritten = [cluster for cluster in old_clusters if cluster in taken]
    assert overwritten and not taken & set(gone_clusters), "mtools put LONG.DAT elsewhere than the test needs"
    with open(image, "r+b") as file:
        file.seek((DATA_SECTOR + FREE_CLUSTER - 2) * 512)
        file.write(loose)
    with open(image, "rb") as file:
        image_bytes = file.read()
    zip_path = os.path.join(work, ZIP_NAME)
    with zipfile.ZipFile(zip_path, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.write(image, IMAGE_NAME)
    with open(zip_path, "rb") as file:
        zip_bytes = file.read()

    inside = ZIP_NAME + "/" + IMAGE_NAME + "/"
    rows = []

    def expect(path, data, found=None, how="", zip_name=None):
        listing, message, detail, record = native(work, native_macrolist, path.split("/")[-1].split(" <")[0], data)
        if found is not None:
            detail = "; ".join(part for part in ["found: " + found + ("; " + how if how else ""), detail] if part)
        kind = "listing" if listing is not None else "not-key-macro-file"
        rows.append({"path": path, "kind": kind, "message": "" if listing is not None else message + ' "' + path + '"',
                     "detail": detail, "zip": zip_name, "found": found,
                     "listing": None if listing is None else base64.b64encode(listing).decode(),
                     "sha256": __import__("hashlib").sha256(data).hexdigest(), "size": len(data), "record": record})

    expect(ZIP_NAME, zip_bytes)
    expect(ZIP_NAME + "/" + IMAGE_NAME, image_bytes)
    expect(inside + "UTIL/KEYS.BIN", keys, "directory", zip_name=inside + "UTIL/KEYS.kbl")
    expect(inside + "UTIL/_ONE.BIN <deleted>", gone, "deleted",
           "from its first cluster %d, contiguous, for its size; the FAT marks those clusters free: likely whole" %
           gone_clusters[0], zip_name=inside + "UTIL/_ONE.kbl")
    expect(inside + "LONG.DAT", long, "directory")
    expect(inside + "<free space>/cluster %d" % FREE_CLUSTER, loose, "free space",
           "a cluster the FAT marks free, whose first bytes hold a table's heads", zip_name=inside + "free space/cluster %d.kbl" % FREE_CLUSTER)
    # No bytes for the one whose clusters another file took: a row that could not be read.
    rows.append({"path": inside + "UTIL/_LD.BIN <deleted>", "kind": "unreadable",
                 "message": 'Unable to open "' + inside + 'UTIL/_LD.BIN <deleted>"',
                 "detail": "found: deleted; from its first cluster %d, contiguous, for its size; cluster %d is in use "
                           "by another file: likely overwritten" % (old_clusters[0], overwritten[0]),
                 "zip": None, "found": "deleted", "listing": None, "sha256": "", "size": "", "record": None})
    return zip_path, rows


if __name__ == "__main__":
    zip_path, expected = make(*(os.path.abspath(arg) for arg in sys.argv[1:4]))
    json.dump({"zip": zip_path, "rows": expected}, sys.stdout)
