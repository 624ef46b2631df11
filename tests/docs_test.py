#!/usr/bin/env python3
"""Runs the command blocks of the README and of every file under docs/ as a new
user would: in a fresh clone, in order, every block typed into one shell opened
at the clone's root, and fails on the first command that fails.

    python3 tests/docs_test.py          # in a fresh clone made in a temporary
                                        # folder, with this checkout's changes
    python3 tests/docs_test.py --here   # in this checkout, which must be as
                                        # freshly cloned (as in CI)

The README comes first, then each file under docs/ in the order the README first
links it; a file under docs/ that the README does not link fails the test, since
no reader would find it.

Every fenced block says what it is in its info string:
- sh: commands for a shell on Debian, run here. Each line is one command (a line
  ending in a backslash goes on to the next), and each must end with status 0.
- sh as root: the same, for a root shell (where sudo is used, it goes in front).
  They run when the test runs as root, as in CI; otherwise they are left out, and
  the test says so.
- sh followed by the machine it is for ("sh on the Raspberry Pi"): commands for
  another machine, not run here.
- text: no command: a sample of output, a synopsis or a layout.
- bat: commands for cmd.exe on Windows, not run here.
A block with no info string, or another one, fails the test, so that no command
escapes it; so does a block that leaves the shell in another folder than the one
it started in, since the next block would run there. NODE_PATH is unset, as on a
fresh machine.

Where MACROLIST_DOCS_HOOK names a program, it runs before each command, with the
document, the command's line and the command as its three arguments; the command
runs once it has ended, and a hook that fails fails the test. .ci/run's hook
waits there for a build that it started in the background of a folder the
command names, so that no command builds or uses a folder that the background
still builds.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RUN, AS_ROOT, SKIP = "sh", "sh as root", ("text", "bat")


def documents(clone):
    """The README, then the files under docs/ in the order the README links them."""
    with open(os.path.join(clone, "README.md"), encoding="utf-8") as readme:
        linked = re.findall(r"\]\((docs/[^)#\s]+\.md)", readme.read())
    order = ["README.md"] + list(dict.fromkeys(linked))
    docs = os.path.join(clone, "docs")
    present = sorted("docs/" + name for name in os.listdir(docs) if name.endswith(".md")) \
        if os.path.isdir(docs) else []
    unlinked = [name for name in present if name not in order]
    missing = [name for name in order if not os.path.isfile(os.path.join(clone, name))]
    if unlinked or missing:
        sys.exit("docs_test: linked from the README but missing: %s; not linked from it: %s"
                 % (", ".join(missing) or "none", ", ".join(unlinked) or "none"))
    return order


def blocks(name, text):
    """The fenced blocks of a document: (line number, info string, lines)."""
    found, current = [], None
    for number, line in enumerate(text.splitlines(), 1):
        if line.startswith("```"):
            if current is None:
                current = (number, line[3:].strip(), [])
            else:
                found.append(current)
                current = None
        elif current is not None:
            current[2].append(line)
    if current is not None:
        sys.exit("%s line %d: a block that never ends" % (name, current[0]))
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


def quoted(text):
    return "'" + text.replace("'", "'\\''") + "'"


def script_of(clone):
    """One shell script of every command, each followed by a check of its status."""
    as_root = hasattr(os, "geteuid") and os.geteuid() == 0
    lines = ["set -o pipefail", 'root="$PWD"']
    count, left_out = 0, []
    for name in documents(clone):
        with open(os.path.join(clone, name), encoding="utf-8") as document:
            found = blocks(name, document.read())
        for number, info, body in found:
            if info in SKIP or (info.startswith(RUN + " ") and info != AS_ROOT):
                continue
            if info not in (RUN, AS_ROOT):
                sys.exit("%s line %d: a block must say what it is (```sh, ```sh as root, ```sh on MACHINE, "
                         "```text or ```bat), not %r" % (name, number, info))
            where = "%s line %d" % (name, number)
            if info == AS_ROOT and not as_root:
                left_out.append(where)
                continue
            count += 1
            lines.append("printf '\\n== %%s s in: %s\\n' \"$SECONDS\"" % where)
            for line, command in commands(number, body):
                lines.append("if [ -n \"${MACROLIST_DOCS_HOOK:-}\" ]; then \"$MACROLIST_DOCS_HOOK\" %s %d %s || "
                             "{ printf '\\nthe hook failed before %%s\\n' %s; exit 1; }; fi"
                             % (quoted(name), line, quoted(command), quoted("%s line %d" % (name, line))))
                lines.append(command)
                lines.append("status=$?; if [ $status -ne 0 ]; then printf '\\n%%s failed with status %%s\\n' "
                             "%s $status; exit 1; fi" % quoted("%s line %d" % (name, line)))
            lines.append("if [ \"$PWD\" != \"$root\" ]; then printf '\\nthe block at %%s left the shell in %%s\\n' "
                         "%s \"$PWD\"; exit 1; fi" % quoted(where))
    if left_out:
        lines.append("printf '\\nleft out, as they are for a root shell: %s\\n'" % ", ".join(left_out))
    lines.append("printf '\\nevery command of the %d blocks ran\\n'" % count)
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
            sys.exit("docs_test: this checkout is not as freshly cloned:\n" + status)
        clone = ROOT
    else:
        clone = fresh_clone(tempfile.mkdtemp(prefix="macrolist-docs-"))
        print("docs_test: in a fresh clone, " + clone)

    script = script_of(clone)
    environment = {name: value for name, value in os.environ.items() if name != "NODE_PATH"}
    run = subprocess.run(["bash", "--noprofile", "--norc", "-c", script], cwd=clone, env=environment)
    sys.exit(run.returncode)


main()
