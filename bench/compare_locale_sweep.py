#!/usr/bin/env python3
"""Saves a listing and compares it under every locale this machine can generate, each in its
own character set (the list in /usr/share/i18n/SUPPORTED, each made with localedef into a
private folder): unchanged the compare must end with status 0 and mark nothing; after a change,
status 4 and exactly the changes. Each locale is tried with the regional dates, with ISO dates, and with the saved lines'
trailing blanks stripped. Kept out of the tests: it runs the program a few thousand times.

Usage: compare_locale_sweep.py [--jobs N] [--only REGEX] PATH-TO-LUMARIST
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

AFTERNOON = 1_000_000_000 + 13 * 3600
FORMS = [("regional", [], False), ("iso", ["/iso"], False), ("stripped", [], True)]
CHANGED = ["*  a.txt", "*  b.txt", "*  c.txt", "-  gone.txt", "+  new.txt"]


def write(path, data, mtime=AFTERNOON):
    with open(path, "wb") as f:
        f.write(data)
    os.utime(path, (mtime, mtime))


def marked(path):
    """The marked lines of the result at `path`; None when there is no result."""
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        lines = f.read().split(b"\r\n")
    sep = next((i for i, line in enumerate(lines) if line.startswith(b"=" * 10)), None)
    if sep is None:
        return None
    out = []
    for line in lines[sep + 1:]:
        if not line:
            break
        end = line.find(b"  ", 3)
        out.append((line if end < 0 else line[:end]).decode("utf-8", "replace"))
    return out


def why(run):
    """What the program said on standard error, on one line."""
    return " / ".join(run.stderr.decode("utf-8", "replace").split("\n")).strip(" /")[:300]


def try_locale(lumarist, locpath, name, charset):
    source = re.sub(r"\.[^@]*", "", name)  # "sr_RS.UTF-8@latin" is made from "sr_RS@latin"
    made = subprocess.run(["localedef", "-i", source, "-f", charset, os.path.join(locpath, name)],
                          capture_output=True, text=True)
    if not os.path.exists(os.path.join(locpath, name, "LC_TIME")):
        return name, "skipped", "localedef: " + made.stderr.strip()[:120]
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", TZ="UTC", LOCPATH=locpath,
               LC_ALL=name, LANG=name)
    failures = []
    for form, switches, strip in FORMS:
        root = tempfile.mkdtemp(prefix="sweep-")
        try:
            tree = os.path.join(root, "tree")
            os.makedirs(os.path.join(tree, "docs"))
            for n, size in (("a.txt", 10), ("b.txt", 20), ("c.txt", 30), ("gone.txt", 5),
                            ("n\u00e9e \u65e5\u672c.txt", 7)):
                write(os.path.join(tree, n), b"x" * size)
            saved = os.path.join(root, "saved.txt")
            result = os.path.join(root, "result.txt")
            run = subprocess.run([lumarist, tree] + switches + ["/s", saved], env=env,
                                 capture_output=True)
            if run.returncode != 0:
                failures.append("%s: save status %d: %s" % (form, run.returncode, why(run)))
                continue
            if strip:
                with open(saved, "rb") as f:
                    text = f.read()
                text = b"\r\n".join(line.rstrip(b" ") for line in text.split(b"\r\n"))
                with open(saved, "wb") as f:
                    f.write(text)
            cmp = [lumarist, tree, "/cmp", saved, "/s", result]
            run = subprocess.run(cmp, env=env, capture_output=True)
            same = marked(result)
            if run.returncode != 0 or same is None or same:
                failures.append("%s: unchanged gave status %d, %s %s" %
                                (form, run.returncode, same, why(run)))
                continue
            os.unlink(os.path.join(tree, "gone.txt"))
            write(os.path.join(tree, "new.txt"), b"n")
            write(os.path.join(tree, "a.txt"), b"x" * 11)
            os.utime(os.path.join(tree, "b.txt"), (AFTERNOON + 40 * 86400,) * 2)
            os.chmod(os.path.join(tree, "c.txt"), 0o444)
            run = subprocess.run(cmp, env=env, capture_output=True)
            changed = marked(result)
            if run.returncode != 4 or changed != CHANGED:
                failures.append("%s: changed gave status %d, %s %s" %
                                (form, run.returncode, changed, why(run)))
        finally:
            shutil.rmtree(root, ignore_errors=True)
    return name, "failed" if failures else "passed", "; ".join(failures)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--only")
    parser.add_argument("lumarist")
    args = parser.parse_args()
    names = []
    with open("/usr/share/i18n/SUPPORTED") as f:
        for line in f:
            name, charset = line.split()
            if not args.only or re.search(args.only, name):
                names.append((name, charset))
    locpath = tempfile.mkdtemp(prefix="sweep-locales-")
    counts = {"passed": 0, "failed": 0, "skipped": 0}
    try:
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            for name, outcome, why in pool.map(
                    lambda n: try_locale(os.path.abspath(args.lumarist), locpath, *n), names):
                counts[outcome] += 1
                print("%s %s%s" % (outcome, name, ": " + why if why else ""), flush=True)
    finally:
        shutil.rmtree(locpath, ignore_errors=True)
    print("%d locales: %d passed, %d failed, %d skipped" %
          (len(names), counts["passed"], counts["failed"], counts["skipped"]))
    sys.exit(1 if counts["failed"] else 0)


if __name__ == "__main__":
    main()
