#!/usr/bin/env python3
"""A mutation run over the product's C++: faults planted one at a time, each built
and run against the tests that can see it, and a report of those no test caught.

    bench/mutate.py [--jobs N] [--most N] [--seed S] [--report FILE] [--keep] [--list] [PATH...]

PATH is a file or a folder of the repository (default: every folder of the
product, and web/glue.cpp). Each worker builds a copy of the tree of its own in
build-mutate/, plants one fault at a time in it, rebuilds what it touches and
runs the suites; a fault that leaves them all passing survives. The report goes
to build-mutate/report.txt, or FILE. Mutants that bench/equivalent_mutants.txt
names are counted apart, as no test can tell them from the code as it stands.
"""

import argparse
import concurrent.futures
import os
import queue
import random
import resource
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WORK = os.path.join(ROOT, "build-mutate")
EQUIVALENTS = os.path.join(ROOT, "bench", "equivalent_mutants.txt")

# The product's folders. The Windows half of the platform is built only for
# Windows, so a run on Linux leaves it out, as the build does.
FOLDERS = ["macrolist", "check", "listing", "macro", "text", "digest", "platform"]
WEB_GLUE = "web/glue.cpp"
NOT_ON_THIS_SYSTEM = re.compile(r"(_windows\.cpp|windows_[a-z_]+\.(cpp|h))$")

# The suites that wait on purpose (stops, held listings, leases, the harness's
# deadline): they run only for the folders whose code they hold, the platform
# and the driver of a run.
LONG_TESTS = ("Stopped\\.|EndToEnd\\.(LeavesAListingItCreatedToTheConversionThatHeldItWhileItWaited|"
              "GivesUpOnAListingAnotherHoldsTooLongAndGoesOn|WaitsForALeaseOnTheListingToEndAndThenWritesItWhole|"
              "MakesAgainAListingItsCreatorRemovedBeforeThisConversionHeldIt|"
              "WaitsForAListingAnotherHoldsAndThenWritesItWhole|"
              "LeavesTheListingOfTwoConversionsAtOnceWholeToOneOfThem|"
              "HarnessKillsARunPastItsDeadlineAndFailsTheTestNamingIt)")
WITH_LONG_TESTS = ("platform/", "macrolist/")
NATIVE_TARGETS = ["macrolist", "macrolist-check", "macrolist_unit_tests", "macrolist_end_to_end_tests",
                  "macrolist_fault_injection_tests", "list_image"]


# --- Where code stands -------------------------------------------------------

def code_mask(text):
    """The text with comments, string and character literals and preprocessor
    lines blanked (newlines kept), so that the operators see code alone and every
    offset stays that of the file."""
    out = list(text)
    n, at = len(text), 0
    line_start = True
    while at < n:
        c = text[at]
        if line_start and c == "#" or text.startswith("static_assert", at) and line_start:
            end = at
            while end < n and (text[end] != "\n" or text[end - 1] == "\\"):
                end += 1
            for k in range(at, end):
                out[k] = " "
            at = end
            continue
        if c == "\n":
            line_start = True
            at += 1
            continue
        if c in " \t":
            at += 1
            continue
        line_start = False
        if text.startswith("//", at):
            end = text.find("\n", at)
            end = n if end < 0 else end
        elif text.startswith("/*", at):
            end = text.find("*/", at) + 2
        elif text.startswith('R"', at):
            delimiter = text[at + 2:text.index("(", at)]
            end = text.index(")" + delimiter + '"', at) + len(delimiter) + 2
        elif c in "\"'" and not (c == "'" and at > 0 and text[at - 1].isalnum()):
            end = at + 1
            while text[end] != c:
                end += 2 if text[end] == "\\" else 1
            end += 1
        else:
            at += 1
            continue
        for k in range(at, end):
            if out[k] != "\n":
                out[k] = " "
        at = end
    return "".join(out)


def closing_paren(mask, opening):
    depth = 0
    for at in range(opening, len(mask)):
        if mask[at] == "(":
            depth += 1
        elif mask[at] == ")":
            depth -= 1
            if depth == 0:
                return at
    return -1


# --- The operators -------------------------------------------------------------
# Each gives (start, end, replacement) spans of the file's text: one mutant each.

MOVED = {"<": "<=", "<=": "<", ">": ">=", ">=": ">", "==": "!=", "!=": "=="}
COMPARISON = re.compile(r"(?<=\s)(<=|>=|==|!=|<|>)(?=\s)")
CONNECTIVE = re.compile(r"(?<=\s)(&&|\|\|)(?=\s)")
TRUTH = re.compile(r"\b(true|false)\b")
CONDITION = re.compile(r"\b(if|while)\s*\(")
CALL = re.compile(r"\b[A-Za-z_]\w*\s*\(")
KEYWORDS = {"return", "break", "continue", "goto", "case", "default", "using", "typedef", "static", "const",
            "constexpr", "auto", "struct", "enum", "namespace", "template", "throw", "if", "else", "for", "while",
            "do", "switch", "sizeof", "extern", "inline", "class", "union", "unsigned", "signed", "volatile",
            "thread_local", "alignas", "public", "private", "protected", "friend", "operator", "new", "delete",
            "static_assert", "asm", "register", "int", "char", "bool", "void", "long", "short", "double", "float"}
# A statement that does something: a call, an assignment, a step, a jump out.
STATEMENT = re.compile(r"(\+\+|--)?[A-Za-z_][\w:]*(\s*(\.|->)\s*\w+|\s*\[[^;\]]*\])*\s*"
                       r"(\(|=(?!=)|\+=|-=|\*=|/=|%=|\|=|&=|\^=|<<=|>>=|\+\+|--)")


def comparisons(mask):
    for m in COMPARISON.finditer(mask):
        yield "comparison moved", m.start(), m.end(), MOVED[m.group(1)]


def connectives(mask):
    for m in CONNECTIVE.finditer(mask):
        yield "condition turned", m.start(), m.end(), "||" if m.group(1) == "&&" else "&&"


def truths(mask):
    for m in TRUTH.finditer(mask):
        yield "truth turned", m.start(), m.end(), "false" if m.group(1) == "true" else "true"


def conditions(mask, text):
    for m in CONDITION.finditer(mask):
        opening = m.end() - 1
        closing = closing_paren(mask, opening)
        if closing < 0:
            continue
        inner = text[opening + 1:closing]
        if inner.strip() == "" or ";" in mask[opening:closing]:
            continue
        yield "condition negated", opening + 1, closing, "!(" + inner + ")"
        if m.group(1) == "if" and CALL.search(mask[opening + 1:closing]):
            yield "call's result ignored", opening + 1, closing, "((void)(" + inner + "), false)"


def statements(mask):
    """Statements that start after a ; { or } and do something, removed: the ;
    stays, so that a statement alone under an if leaves an empty one."""
    at = 0
    n = len(mask)
    depth = 0
    while at < n:
        c = mask[at]
        if c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
        if c in ";{}" and depth == 0:
            start = at + 1
            while start < n and mask[start] in " \t\n":
                start += 1
            end = statement_end(mask, start)
            word = re.match(r"[A-Za-z_]\w*", mask[start:])
            first = word.group(0) if word else ""
            if end > start and (first in ("break", "continue") or first not in KEYWORDS and
                                STATEMENT.match(mask, start) and "{" not in mask[start:end]):
                yield "statement removed", start, end, ""
        at += 1


def statement_end(mask, start):
    """Where the statement that starts here ends (its ;), or -1."""
    depth = 0
    for at in range(start, len(mask)):
        c = mask[at]
        if c in "([":
            depth += 1
        elif c in ")]":
            depth -= 1
            if depth < 0:
                return -1
        elif c in "{}" and depth == 0:
            return -1
        elif c == ";" and depth == 0:
            return at
    return -1


def mutants_of(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as source:
        text = source.read()
    mask = code_mask(text)
    found = list(comparisons(mask)) + list(connectives(mask)) + list(truths(mask)) + \
        list(conditions(mask, text)) + list(statements(mask))
    mutants, seen = [], {}
    for kind, start, end, replacement in sorted(found, key=lambda m: (m[1], m[0])):
        line = text.count("\n", 0, start) + 1
        line_start = text.rfind("\n", 0, start) + 1
        line_end = text.find("\n", start)
        original = text[line_start:line_end].strip()
        shown = replacement if kind != "statement removed" else "/* " + " ".join(text[start:end].split()) + " */"
        changed = (text[line_start:start] + shown + text[end:line_end]).strip()
        if "\n" in replacement or "\n" in text[start:end]:
            changed = " ".join((text[line_start:start] + shown).split()) + " ..."
        # A line changed alike in two places is told apart by its count.
        seen[(kind, changed)] = seen.get((kind, changed), 0) + 1
        if seen[(kind, changed)] > 1:
            changed += f" ({seen[(kind, changed)]})"
        mutants.append({"path": path, "line": line, "kind": kind, "start": start, "end": end,
                        "replacement": replacement, "original": original, "changed": changed})
    return text, mutants


def product_files(paths):
    chosen = []
    for path in paths or FOLDERS + [WEB_GLUE]:
        path = os.path.relpath(os.path.abspath(path), ROOT)
        full = os.path.join(ROOT, path)
        if os.path.isdir(full):
            for name in sorted(os.listdir(full)):
                if name.endswith((".cpp", ".h")) and not NOT_ON_THIS_SYSTEM.search(name):
                    chosen.append(os.path.join(path, name))
        elif os.path.isfile(full):
            chosen.append(path)
        else:
            sys.exit(f"mutate.py: no such file or folder: {path}")
    return chosen


KINDS = ("comparison moved", "condition turned", "condition negated", "call's result ignored",
         "statement removed", "truth turned")
SURVIVOR = re.compile(r"^\s*(?:survived: |timed out: )?(\S+):(\d+): (" + "|".join(KINDS) + r"): (.*)$")


def tried_again_key(path, line, kind, changed):
    """A mutant as another run of the same code gave it: its place and change."""
    return (path, int(line), kind, re.sub(r" \(\d+\)$", "", changed))


def survivors_in(report_path):
    """The mutants a report or a run's output gives as survived or timed out."""
    found = set()
    with open(report_path, encoding="utf-8") as lines:
        for line in lines:
            m = SURVIVOR.match(line.rstrip("\n"))
            if m:
                found.add(tried_again_key(*m.groups()))
    return found


def equivalents():
    """(path, kind, changed line) of the mutants named as equivalent."""
    named = set()
    if os.path.exists(EQUIVALENTS):
        with open(EQUIVALENTS, encoding="utf-8") as listed:
            for line in listed:
                if line.strip() and not line.startswith("#"):
                    path, kind, changed, _why = [field.strip() for field in line.split(" | ", 3)]
                    named.add((path, kind, changed))
    return named


# --- The workers -------------------------------------------------------------

# No file a suite writes grows past this: a fault that makes a program write
# without end stops there, not at a full disk. The largest file of the suites is
# a sparse one of a little over 2 GiB.
LARGEST_FILE = 4 << 30


def limit_files():
    resource.setrlimit(resource.RLIMIT_FSIZE, (LARGEST_FILE, LARGEST_FILE))


def run(command, cwd=None, timeout=None, env=None, output=None, limited=False):
    """(status, seconds); status None when the command ran past its time. The
    command runs in a process group of its own, which is killed when it ends or
    runs out of time: a fault that makes a program loop must leave nothing behind
    that goes on writing or spinning."""
    start = time.monotonic()
    sink = open(output, "wb") if output else subprocess.DEVNULL
    process = subprocess.Popen(command, cwd=cwd, stdout=sink, stderr=subprocess.STDOUT, env=env,
                               start_new_session=True, preexec_fn=limit_files if limited else None)
    if output:
        sink.close()
    try:
        status = process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        status = None
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait()
    return status, time.monotonic() - start


def kill_left_behind(folder):
    """Kills what still runs a program of the folder: a run that a test started
    in a process group of its own outlives the group's kill."""
    for pid in os.listdir("/proc"):
        try:
            if pid.isdigit() and os.readlink(f"/proc/{pid}/exe").startswith(folder + os.sep):
                os.kill(int(pid), signal.SIGKILL)
        except OSError:
            pass


class Worker:
    """A copy of the tree and its builds; one mutant at a time."""

    def __init__(self, number, web):
        self.dir = os.path.join(WORK, f"worker{number}")
        self.src = os.path.join(self.dir, "src")
        self.build = os.path.join(self.dir, "build")
        self.web = os.path.join(self.dir, "build-web") if web else None
        self.baseline = {}
        # A build of our own: warnings do not stop it, as a mutant may well warn.
        self.env = {name: value for name, value in os.environ.items() if name not in ("CI", "MAKEFLAGS")}

    def prepare(self):
        copy_tree(ROOT, self.src)
        steps = [["cmake", "-S", self.src, "-B", self.build, "-DMACROLIST_TESTS=ON"],
                 ["cmake", "--build", self.build, "--parallel", "2", "--target"] + NATIVE_TARGETS]
        if self.web:
            steps += [["emcmake", "cmake", "-S", self.src, "-B", self.web, "-DMACROLIST_TESTS=OFF"],
                      ["cmake", "--build", self.web, "--parallel", "2", "--target", "macrolist_web"]]
        for step in steps:
            # Once again on failure: a tree that a run stopped midway may hold a
            # half-written object file.
            status, _ = run(step, env=self.env)
            if status != 0:
                status, _ = run(step, env=self.env)
            if status != 0:
                raise RuntimeError(f"{self.dir}: {' '.join(step)} failed; run it to see why")

    def measure(self, kinds):
        """The time of each suite without a mutant: the base of the time limits.
        A suite that fails on a busy machine is given two more tries."""
        for kind in kinds:
            if kind == "web" and not self.web:
                continue
            for _ in range(3):
                status, seconds = run(self.tests(kind), env=self.env, cwd=self.dir, limited=True)
                if status == 0:
                    break
            if status != 0:
                raise RuntimeError(f"{self.dir}: the tests fail without a mutant: {' '.join(self.tests(kind))}")
            self.baseline[kind] = seconds

    def tests(self, kind):
        if kind == "web":
            return ["sh", "-c", f"node {self.src}/web/tests/module_test.js {self.web} {self.build}/macrolist "
                                f"{self.src}/examples && node {self.src}/web/tests/keyboard_test.js {self.web}"]
        # The unit suite first, to its first failure: most faults in the core end
        # there in a second, before the suites that run the commands start.
        unit = f"{self.build}/tests/macrolist_unit_tests --gtest_fail_fast --gtest_brief=1"
        suites = f"ctest --test-dir {self.build} --parallel 3 --stop-on-failure --timeout 60"
        if kind != "long":
            suites += f" -E '{LONG_TESTS}'"
        return ["sh", "-c", f"{unit} && {suites}"]

    def try_mutant(self, mutant, text):
        path = os.path.join(self.src, mutant["path"])
        kind = suite_kind(mutant["path"])
        mutated = text[:mutant["start"]] + mutant["replacement"] + text[mutant["end"]:]
        write_fresh(path, mutated)
        try:
            if kind == "web":
                build = ["cmake", "--build", self.web, "--parallel", "2", "--target", "macrolist_web"]
            else:
                build = ["cmake", "--build", self.build, "--parallel", "2", "--target"] + NATIVE_TARGETS
            log = os.path.join(self.dir, "build.log")
            status, _ = run(build, env=self.env, timeout=600, output=log)
            if status != 0:
                # The compiler's refusal of the change, or a machine that failed
                # the build (no room left on its disk): then the mutant is not tried.
                with open(log, "rb") as built:
                    said = built.read()
                refused = b"error" in said and os.path.basename(mutant["path"]).encode() in said and \
                    b"No space left" not in said
                if not refused:
                    raise OSError(f"the build failed without a compiler error: {log}")
                return "not built"
            status, _ = run(self.tests(kind), env=self.env, cwd=self.dir,
                            timeout=5 * self.baseline[kind] + 30, limited=True)
            kill_left_behind(self.dir)
            return "timed out" if status is None else "survived" if status == 0 else "killed"
        finally:
            write_fresh(path, text)


def suite_kind(path):
    """Which suites can see a fault in the file: those of the page, all of them,
    or all but the long ones."""
    return "web" if path == WEB_GLUE else "long" if path.startswith(WITH_LONG_TESTS) else "native"


def copy_tree(source, target):
    """Copies the repository's files into the worker's tree, writing only those
    that differ, so that a tree kept from an earlier run rebuilds only what changed."""
    skipped = {".git", "build", "node_modules"}
    for folder, folders, names in os.walk(source):
        folders[:] = [f for f in folders if f not in skipped and not f.startswith("build-")]
        into = os.path.join(target, os.path.relpath(folder, source))
        os.makedirs(into, exist_ok=True)
        for name in names:
            with open(os.path.join(folder, name), "rb") as original:
                data = original.read()
            copy = os.path.join(into, name)
            if os.path.exists(copy):
                with open(copy, "rb") as existing:
                    if existing.read() == data:
                        continue
            with open(copy, "wb") as out:
                out.write(data)
            shutil.copymode(os.path.join(folder, name), copy)


def write_fresh(path, text):
    """Writes the file with a time after any it had, so that make rebuilds it."""
    before = os.stat(path).st_mtime_ns
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)
    now = max(time.time_ns(), before + 1_000_000)
    os.utime(path, ns=(now, now))


# --- The report --------------------------------------------------------------

def folder_of(path):
    return path.split("/")[0] if path != WEB_GLUE else WEB_GLUE


def report(mutants, started, settings, seconds):
    outcomes = ("killed", "timed out", "survived", "not built", "equivalent", "not tried")
    lines = [f"Mutation run of {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime(started))}: {len(mutants)} mutants "
             f"in {len({m['path'] for m in mutants})} files, {settings}, {seconds / 60:.0f} min",
             "",
             f"{'folder':<14}{'mutants':>8}{'killed':>8}{'timed out':>11}{'survived':>10}{'not built':>11}"
             f"{'equivalent':>12}{'score':>8}"]
    folders = sorted({folder_of(m["path"]) for m in mutants}, key=lambda f: (f == WEB_GLUE, f))
    for folder in folders + ["all"]:
        chosen = [m for m in mutants if folder == "all" or folder_of(m["path"]) == folder]
        count = {outcome: sum(m["outcome"] == outcome for m in chosen) for outcome in outcomes}
        scored = count["killed"] + count["timed out"] + count["survived"]
        score = f"{100 * (count['killed'] + count['timed out']) / scored:.1f}%" if scored else "-"
        lines.append(f"{folder:<14}{len(chosen):>8}{count['killed']:>8}{count['timed out']:>11}"
                     f"{count['survived']:>10}{count['not built']:>11}{count['equivalent']:>12}{score:>8}")
    lines += ["", "The score is what the tests caught (killed or timed out) of the mutants that built and are "
                  "not named as equivalent."]
    untried = sum(m["outcome"] == "not tried" for m in mutants)
    if untried:
        lines.append(f"{untried} mutants could not be tried (the machine refused a file or a process): "
                     "run again to try them.")
    lines.append("")
    for outcome in ("survived", "timed out"):
        chosen = [m for m in mutants if m["outcome"] == outcome]
        lines.append(f"{outcome.capitalize()} ({len(chosen)}):")
        for m in sorted(chosen, key=lambda m: (m["path"], m["line"], m["kind"])):
            lines.append(f"  {m['path']}:{m['line']}: {m['kind']}: {m['changed']}")
            lines.append(f"      was: {m['original']}")
        lines.append("")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description="Plants faults in the product's C++ one at a time and runs "
                                                 "the tests that can see each.")
    parser.add_argument("paths", nargs="*", metavar="PATH", help="files or folders to mutate (default: all)")
    parser.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) * 4 // 5),
                        help="mutants tried at once, each in a tree of its own (default: 4/5 of the cores)")
    parser.add_argument("--most", type=int, help="try at most N mutants, drawn at random with the seed")
    parser.add_argument("--seed", type=int, default=1, help="the seed of --most's draw (default: 1)")
    parser.add_argument("--report", default=os.path.join(WORK, "report.txt"), help="where the report goes")
    parser.add_argument("--keep", action="store_true", help="keep the workers' trees for the next run")
    parser.add_argument("--again", metavar="REPORT",
                        help="try only the mutants that survived or timed out in REPORT (a report or the "
                             "lines a run printed), as after adding tests for them")
    parser.add_argument("--list", action="store_true", help="list the mutants and try none")
    args = parser.parse_args()

    files = product_files(args.paths)
    texts, mutants = {}, []
    for path in files:
        texts[path], found = mutants_of(path)
        mutants += found
    made = len(mutants)
    if args.again:
        wanted = survivors_in(args.again)
        mutants = [m for m in mutants if tried_again_key(m["path"], m["line"], m["kind"], m["changed"]) in wanted]
    if args.most is not None and args.most < len(mutants):
        mutants = sorted(random.Random(args.seed).sample(mutants, args.most),
                         key=lambda m: (m["path"], m["start"]))
    if args.list:
        for m in mutants:
            print(f"{m['path']}:{m['line']}: {m['kind']}: {m['changed']}")
        print(f"{len(mutants)} mutants in {len(files)} files", file=sys.stderr)
        return 0

    named = equivalents()
    to_try = []
    for m in mutants:
        m["outcome"] = "equivalent" if (m["path"], m["kind"], m["changed"]) in named else None
        if m["outcome"] is None:
            to_try.append(m)
    jobs = max(1, min(args.jobs, len(to_try)))
    start, started = time.monotonic(), time.time()
    web = any(m["path"] == WEB_GLUE for m in to_try)
    # The page's glue is built by two of the workers, which take its mutants first.
    workers = [Worker(n, web and n < 2) for n in range(jobs if to_try else 0)]
    print(f"building {jobs} trees in {WORK}", file=sys.stderr)
    os.makedirs(WORK, exist_ok=True)
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for done in [pool.submit(worker.prepare) for worker in workers]:
            done.result()
    # One at a time, so that the limits are not those of a machine busy building.
    kinds = sorted({suite_kind(m["path"]) for m in to_try})
    for worker in workers:
        worker.measure(kinds)

    # Mutants in file order: each worker takes the next, so that the workers stay
    # in one file and rebuild little when they move on.
    waiting, waiting_web = queue.Queue(), queue.Queue()
    for m in to_try:
        (waiting_web if m["path"] == WEB_GLUE else waiting).put(m)
    tried = [0]
    lock = threading.Lock()

    def next_of(mutants):
        try:
            return mutants.get_nowait()
        except queue.Empty:
            return None

    def work(worker):
        while True:
            m = next_of(waiting_web) if worker.web else None
            m = m or next_of(waiting)
            if m is None:
                return
            try:
                m["outcome"] = worker.try_mutant(m, texts[m["path"]])
            except OSError as error:
                # A machine out of room or processes: the mutant is not tried,
                # and the report says so.
                m["outcome"] = "not tried"
                with lock:
                    print(f"not tried: {m['path']}:{m['line']}: {m['kind']}: {error}", file=sys.stderr)
            with lock:
                tried[0] += 1
                if m["outcome"] in ("survived", "timed out", "not built"):
                    print(f"{m['outcome']}: {m['path']}:{m['line']}: {m['kind']}: {m['changed']}", file=sys.stderr)
                if tried[0] % 25 == 0 or tried[0] == len(to_try):
                    minutes = (time.monotonic() - start) / 60
                    print(f"{tried[0]} of {len(to_try)} tried, {minutes:.0f} min", file=sys.stderr)

    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for done in [pool.submit(work, worker) for worker in workers]:
            done.result()

    sample = f"those that survived in {args.again}" if args.again else \
        f"a sample of {len(mutants)} of {made} with seed {args.seed}" if len(mutants) < made else "all"
    text = report(mutants, started, f"{sample}, {jobs} jobs", time.monotonic() - start)
    os.makedirs(os.path.dirname(os.path.abspath(args.report)), exist_ok=True)
    with open(args.report, "w", encoding="utf-8") as out:
        out.write(text + "\n")
    print(text)
    if not args.keep:
        for worker in workers:
            shutil.rmtree(worker.dir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
