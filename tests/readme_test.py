#!/usr/bin/env python3
"""Runs the README's command blocks as a new user would: in a fresh clone, in
order, every block typed into one shell opened at the clone's root, and fails on
the first command that fails.

    python3 tests/readme_test.py          # in a fresh clone made in a temporary
                                          # folder, with this checkout's changes
    python3 tests/readme_test.py --here   # in this checkout, which must be as
                                          # freshly cloned (as in CI)

Every fenced block says what it is in its info string:
- sh: commands for a shell on Debian, run here. Each line is one command (a line
  ending in a backslash goes on to the next), and each must end with status 0.
- sh followed by the machine it is for ("sh on the Raspberry Pi"): commands for
  another machine, not run here.
- text: no command: a sample of output, a synopsis or a layout.
- bat: commands for cmd.exe on Windows, not run here.
A block with no info string, or another one, fails the test, so that no command
escapes it; so does a block that leaves the shell in another folder than the one
it started in, since the next block would run there. When the test runs as root,
a leading sudo is left out, as root needs none. NODE_PATH is unset, as on a fresh
machine.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RUN, SKIP = "sh", ("text", "bat")


def blocks(readme):
    """The fenced blocks of the README: (line number, info string, lines)."""
    found, current = [], None
    for number, line in enumerate(readme.splitlines(), 1):
        if line.startswith("```"):
            if current is None:
                current = (number, line[3:].strip(), [])
            else:
                found.append(current)
                current = None
        elif current is not None:
            current[2].append(line)
    if current is not None:
        sys.exit("README line %d: a block that never ends" % current[0])
    return found


def commands(first_line, lines):
    """The commands of a block, each with its line number: a line ending in a
    backslash goes on to the next; blank lines and comments are no commands."""
    found, pending, start = [], "", None
    for offset, line in enumerate(lines):
        if start is None:
            start = first_line + 1 + offset
        pending += line
        if pending.endswith("\\"):
            pending = pending[:-1] + "\n"
            continue
        if pending.strip() and not pending.lstrip().startswith("#"):
            found.append((start, pending))
        pending, start = "", None
    return found


def without_sudo(command):
    return re.sub(r"(^|&&|\|\||;)(\s*)sudo\s+", r"\1\2", command)


def script_of(readme):
    """One shell script of every command, each followed by a check of its status."""
    as_root = hasattr(os, "geteuid") and os.geteuid() == 0
    lines = ["set -o pipefail", 'root="$PWD"']
    count = 0
    for number, info, body in blocks(readme):
        if info in SKIP or info.startswith(RUN + " "):
            continue
        if info != RUN:
            sys.exit("README line %d: a block must say what it is (```sh, ```sh on MACHINE, ```text or "
                     "```bat), not %r"
                     % (number, info))
        count += 1
        lines.append("printf '\\n== README block %d (line %d), %%s s in\\n' \"$SECONDS\"" % (count, number))
        for line, command in commands(number, body):
            if as_root:
                command = without_sudo(command)
            lines.append(command)
            lines.append("status=$?; if [ $status -ne 0 ]; then printf '\\nREADME line %d failed with "
                         "status %%s\\n' $status; exit 1; fi" % line)
        lines.append("if [ \"$PWD\" != \"$root\" ]; then printf '\\nREADME block %d (line %d) left the "
                     "shell in %%s\\n' \"$PWD\"; exit 1; fi" % (count, number))
    lines.append("printf '\\nREADME: every command of its %d blocks ran\\n'" % count)
    return "\n".join(lines) + "\n"


def git(*arguments, cwd=ROOT, **options):
    return subprocess.run(["git", *arguments], cwd=cwd, check=True, **options)


def fresh_clone(folder):
    """A clone of this checkout in folder, with its changes and new files in place."""
    git("clone", "--quiet", ROOT, folder)
    diff = git("diff", "HEAD", "--binary", capture_output=True).stdout
    if diff:
        git("apply", "--whitespace=nowarn", cwd=folder, input=diff)
    new_files = git("ls-files", "--others", "--exclude-standard", "-z", capture_output=True).stdout
    for name in filter(None, new_files.decode().split("\0")):
        os.makedirs(os.path.dirname(os.path.join(folder, name)) or folder, exist_ok=True)
        shutil.copy2(os.path.join(ROOT, name), os.path.join(folder, name))
    return folder


def main():
    here = sys.argv[1:] == ["--here"]
    if sys.argv[1:] not in ([], ["--here"]):
        sys.exit(__doc__)
    if here:
        status = git("status", "--porcelain", "--ignored", capture_output=True, text=True).stdout
        if status:
            sys.exit("readme_test: this checkout is not as freshly cloned:\n" + status)
        clone = ROOT
    else:
        clone = fresh_clone(tempfile.mkdtemp(prefix="macrolist-readme-"))
        print("readme_test: in a fresh clone, " + clone)

    with open(os.path.join(clone, "README.md"), encoding="utf-8") as readme:
        script = script_of(readme.read())
    environment = {name: value for name, value in os.environ.items() if name != "NODE_PATH"}
    run = subprocess.run(["bash", "--noprofile", "--norc", "-c", script], cwd=clone, env=environment)
    sys.exit(run.returncode)


main()
