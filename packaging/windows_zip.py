#!/usr/bin/env python3
"""Writes the Windows ZIP of a release, with the web page beside the executables:

    windows_zip.py INSTALLED PAGE NODE_MODULES OUT.zip

INSTALLED is what `cmake --install` put in place for Windows (the executables,
their manuals as text and LICENSE.txt). The ZIP holds it in one folder named as
OUT is, macrolist-VERSION-win64 or -win32, as the ZIP of `cpack -G ZIP` does,
with PAGE as macrolist.html beside it; macrolist.txt starts with a line on how
to open the page, and LICENSE.txt goes on with the notices of the libraries
bundled into the page (their versions and licences from NODE_MODULES, where npm
installed them for the page's build).

The bytes depend on those files alone: the entries in the order of their names,
each dated SOURCE_DATE_EPOCH (which must be given), with fixed permissions and
no extra fields, deflated at level 9."""

import datetime
import json
import os
import sys
import zipfile

if len(sys.argv) != 5:
    sys.exit("usage: windows_zip.py INSTALLED PAGE NODE_MODULES OUT.zip")
installed, page, modules, out = sys.argv[1:]
epoch = os.environ.get("SOURCE_DATE_EPOCH")
if not epoch:
    sys.exit("windows_zip.py: SOURCE_DATE_EPOCH is not set")
# A ZIP's DOS time holds even seconds, from 1980 on.
stamp = datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc).timetuple()[:6]


def windows_text(text):
    return text.replace("\r\n", "\n").replace("\n", "\r\n").encode("utf-8")


def read(path):
    with open(path, "rb") as file:
        return file.read()


def notice(name, what):
    with open(os.path.join(modules, name, "package.json"), encoding="utf-8") as file:
        version = json.load(file)["version"]
    with open(os.path.join(modules, name, "LICENSE"), encoding="utf-8") as file:
        text = file.read().strip()
    return "%s %s, %s, under the MIT licence:\n\n%s\n" % (name, version, what, text)


contents = {name: read(os.path.join(installed, name)) for name in os.listdir(installed)}
expected = {"LICENSE.txt", "macrolist.exe", "macrolist.txt", "macrolist-check.exe", "macrolist-check.txt"}
if set(contents) != expected:
    sys.exit("windows_zip.py: %s holds %s, not %s" % (installed, sorted(contents), sorted(expected)))
contents["macrolist.html"] = read(page)
contents["macrolist.txt"] = windows_text("macrolist.html, beside this file, is the converter as a web page: "
                                         "double-click it to open it in a browser; it works offline.\n\n") + \
    contents["macrolist.txt"]
contents["LICENSE.txt"] += windows_text(
    "\n"
    "macrolist.html, the web page, bundles the libraries below. The loader of the\n"
    "converter's WebAssembly and the runtime and C library compiled into it are\n"
    "emscripten's: Copyright (c) 2010-2022 The Emscripten Authors, under the MIT\n"
    "licence above.\n\n" +
    notice("fflate", "the ZIP writer and inflater") + "\n" +
    notice("iconv-lite", "whose code page tables the page holds"))

folder = os.path.basename(out)[:-len(".zip")]
with zipfile.ZipFile(out + ".part", "w") as archive:
    for name in sorted(contents):
        entry = zipfile.ZipInfo(folder + "/" + name, stamp)
        entry.create_system = 3
        entry.external_attr = (0o100755 if name.endswith(".exe") else 0o100644) << 16
        entry.compress_type = zipfile.ZIP_DEFLATED
        archive.writestr(entry, contents[name], compresslevel=9)
os.replace(out + ".part", out)
