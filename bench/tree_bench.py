#!/usr/bin/env python3
"""Times the record of a whole tree through the real program.

  tree   W2 (bench/make_workloads.py): the record of the whole tree (/json FILE /r) against
         today's listing of W2 (/s FILE), run in turns; then the compare of the record with the
         tree (/cmp), for one sub-folder of W2 and for all of it (entries per second should
         stay flat: the compare is linear); peak resident memory per entry of the record run.
  hash   2,000 files of 627 MB in all (made once, real data, warm in the page cache): the record
         with contents (/json - /hash) against sha256sum run by xargs -P2 over the same files,
         run in turns, pinned to two processors (taskset -c 0,1) and unpinned.

Every figure is a median of interleaved runs; the ratio is the median of the runs' own ratios.
The load average is printed with them: on a shared machine the figures move with it.

Usage: tree_bench.py [--runs N] [--root DIR] PATH-TO-LUMARIST tree|hash
"""
import argparse
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time


def measure(argv, stdout=subprocess.DEVNULL):
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=stdout, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if code not in (0, 4):
        sys.exit("failed (%d): %s\n%s" % (code, " ".join(argv), err))
    return wall, usage.ru_maxrss


def interleaved(commands, runs):
    """commands: name -> argv. Returns name -> list of wall times, taken in turns."""
    for argv in commands.values():
        measure(argv)  # warm-up
    times = {name: [] for name in commands}
    for _ in range(runs):
        for name, argv in commands.items():
            times[name].append(measure(argv)[0])
    return times


def load():
    return "load average %.1f %.1f %.1f" % os.getloadavg()


def tree(args, work):
    w2 = os.path.join(args.root, "W2")
    if not os.path.isdir(os.path.join(w2, "sub19")):
        sys.exit("W2 is missing: run bench/make_workloads.py %s W2" % args.root)
    record = os.path.join(work, "w2.jsonl")
    commands = {
        "listing": [args.program, w2, "/s", os.path.join(work, "w2.txt")],
        "record": [args.program, w2, "/json", record, "/r"],
    }
    print(load())
    times = interleaved(commands, args.runs)
    ratios = [r / l for r, l in zip(times["record"], times["listing"])]
    for name, values in times.items():
        print("%-8s W2 median %.3f s  (%s)" % (name, statistics.median(values),
                                               " ".join("%.3f" % v for v in values)))
    print("record / listing: median of ratios %.2f" % statistics.median(ratios))
    entries = sum(1 for _ in open(record, "rb")) - 1
    empty = os.path.join(args.root, "EMPTY")
    os.makedirs(empty, exist_ok=True)
    _, base = measure([args.program, empty, "/json", os.path.join(work, "e.jsonl"), "/r"])
    _, peak = measure(commands["record"][:-1] + ["/r"])
    print("record of %d entries: peak %d KiB, empty folder %d KiB: %.0f bytes per entry"
          % (entries, peak, base, (peak - base) * 1024 / entries))

    part = os.path.join(w2, "sub00")
    part_record = os.path.join(work, "part.jsonl")
    measure([args.program, part, "/json", part_record, "/r"])
    part_entries = sum(1 for _ in open(part_record, "rb")) - 1
    compares = {
        "part": [args.program, part, "/cmp", part_record, "/s", os.path.join(work, "c1.txt")],
        "whole": [args.program, w2, "/cmp", record, "/s", os.path.join(work, "c2.txt")],
    }
    print(load())
    ctimes = interleaved(compares, args.runs)
    for name, count in (("part", part_entries), ("whole", entries)):
        t = statistics.median(ctimes[name])
        print("compare %-5s %7d entries: median %.3f s, %.0f entries/s"
              % (name, count, t, count / t))
    print(load())


def make_files(folder):
    """2,000 files, 627 MB in all, of random content; made once."""
    done = os.path.join(folder, ".complete")
    if os.path.exists(done):
        return
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(31)
    total = 627 * 1000 * 1000
    sizes = [rng.randint(1, 1000) for _ in range(2000)]
    scale = total / sum(sizes)
    block = os.urandom(1 << 20)
    for i, weight in enumerate(sizes):
        size = int(weight * scale)
        sub = os.path.join(folder, "d%02d" % (i % 20))
        os.makedirs(sub, exist_ok=True)
        with open(os.path.join(sub, "f%04d.bin" % i), "wb") as f:
            left = size
            while left > 0:
                piece = block[(i * 4099) % 4096:][:left]
                f.write(piece)
                left -= len(piece)
    open(done, "w").close()


def hashing(args, work):
    folder = os.path.join(args.root, "HASH627")
    make_files(folder)
    files = []
    for sub, _, names in os.walk(folder):
        files += [os.path.join(sub, n) for n in names if n.endswith(".bin")]
    total = sum(os.path.getsize(f) for f in files)
    listfile = os.path.join(work, "files")
    with open(listfile, "wb") as f:
        f.write(b"\0".join(os.fsencode(p) for p in files))
    sha = "xargs -0 -P2 -n 1000 sha256sum < %s > /dev/null" % listfile
    for pinned in (True, False):
        pin = ["taskset", "-c", "0,1"] if pinned else []
        commands = {
            "sha256sum -P2": pin + ["sh", "-c", sha],
            "record /hash": pin + [args.program, folder, "/json", os.path.join(work, "h.jsonl"),
                                   "/hash"],
        }
        print(load())
        times = interleaved(commands, args.runs)
        ratios = [s / r for s, r in zip(times["sha256sum -P2"], times["record /hash"])]
        print("%s, %d files, %.0f MB" % ("pinned to processors 0,1" if pinned else "unpinned",
                                         len(files), total / 1e6))
        for name, values in times.items():
            t = statistics.median(values)
            print("  %-14s median %.3f s  %.2f GB/s  (%s)" % (
                name, t, total / t / 1e9, " ".join("%.3f" % v for v in values)))
        print("  throughput /hash / sha256sum: median of ratios %.2f" % statistics.median(ratios))
    print(load())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--root", default="/tmp/lumarist-bench")
    parser.add_argument("program")
    parser.add_argument("what", choices=["tree", "hash"])
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as work:
        (tree if args.what == "tree" else hashing)(args, work)


if __name__ == "__main__":
    main()
