#!/usr/bin/env python3
"""Creates the benchmark folders, exactly the same every time (fixed seed, sparse sizes, fixed
modification times).

  W1  one folder of 100,000 files, names of 6 to 30 characters
  W2  20 sub-folders holding 300,000 files in 5,000 folders
  W3  2,000 files with mixed-case and accented names
  W4  one folder of 1,000,000 empty files
  EMPTY an empty folder

Usage: make_workloads.py [ROOT] [W1 W2 ...]   (ROOT defaults to /tmp/lumarist-bench)
A workload that is complete already is left alone.
"""
import os
import random
import string
import sys

MTIME = 1_700_000_000
ALPHABET = string.ascii_letters + string.digits + "-_ ."
ACCENTED = "àáâäåçèéêëìíîïñòóôöùúûüýÿÀÁÂÄÅÇÈÉÊËÌÍÎÏÑÒÓÔÖÙÚÛÜÝ"


def name(rng, low, high, alphabet=ALPHABET):
    n = rng.randint(low, high)
    s = rng.choice(string.ascii_letters) + "".join(rng.choice(alphabet) for _ in range(n - 1))
    return s.rstrip(" .") or "x"


def make_file(path, size):
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        if size:
            os.ftruncate(fd, size)  # sparse: the size is real, the disk stays empty
        os.utime(fd, (MTIME, MTIME))
    finally:
        os.close(fd)


def flat(folder, count, rng, sizes=True, alphabet=ALPHABET):
    os.makedirs(folder, exist_ok=True)
    made = set()
    while len(made) < count:
        n = name(rng, 6, 30, alphabet)
        if n.lower() in made:
            continue
        made.add(n.lower())
        make_file(os.path.join(folder, n), rng.randint(0, 5_000_000) if sizes else 0)


def w1(root, rng):
    flat(os.path.join(root, "W1"), 100_000, rng)


def w2(root, rng):
    top = os.path.join(root, "W2")
    for s in range(20):
        for f in range(250):  # 20 x 250 = 5,000 folders
            folder = os.path.join(top, "sub%02d" % s, "folder%03d" % f)
            os.makedirs(folder, exist_ok=True)
            for i in range(60):  # 5,000 x 60 = 300,000 files
                make_file(os.path.join(folder, "file%02d.dat" % i), rng.randint(0, 100_000))
            os.utime(folder, (MTIME, MTIME))
        os.utime(os.path.join(top, "sub%02d" % s), (MTIME, MTIME))


def w3(root, rng):
    flat(os.path.join(root, "W3"), 2_000, rng, alphabet=string.ascii_letters + ACCENTED + " -")


def w4(root, rng):
    flat(os.path.join(root, "W4"), 1_000_000, rng, sizes=False)


def empty(root, rng):
    os.makedirs(os.path.join(root, "EMPTY"), exist_ok=True)


WORKLOADS = {"W1": w1, "W2": w2, "W3": w3, "W4": w4, "EMPTY": empty}


def main():
    args = sys.argv[1:]
    root = args.pop(0) if args and args[0].startswith("/") else "/tmp/lumarist-bench"
    wanted = args or list(WORKLOADS)
    for key in wanted:
        done = os.path.join(root, "." + key + ".done")
        if os.path.exists(done):
            continue
        print("creating", key, "in", root, flush=True)
        WORKLOADS[key](root, random.Random(key))
        open(done, "w").close()
    print(root)


if __name__ == "__main__":
    main()
