#!/usr/bin/env python3
"""Times Lumarist's batch run against the command-line tools people would use instead, on the
workloads of make_workloads.py, alternating the two in one run, and prints medians, the ratio
Lumarist / peer, and peak resident memory.

Usage: run.py [--runs N] [--lumarist PATH] [--root DIR] [W1 W2 W3 W4]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def measure(argv, cwd, env=None, shell=False):
    """Wall seconds and the peak resident memory (KiB) of the largest process of one run."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=cwd, env=env, shell=shell,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: %s" % (argv if not shell else argv))
    return wall, usage.ru_maxrss


def compare(name, ours, peer, runs, cwd, env):
    measure(ours, cwd, env)  # warm-up: the cache is warm for both
    measure(peer, cwd, env, shell=True)
    a, b, ma, mb = [], [], [], []
    for _ in range(runs):
        w, m = measure(ours, cwd, env)
        a.append(w)
        ma.append(m)
        w, m = measure(peer, cwd, env, shell=True)
        b.append(w)
        mb.append(m)
    ratios = [x / y for x, y in zip(a, b)]
    print("| %s | %.3f | %.3f | %.2f | %d | %d |" % (
        name, statistics.median(a), statistics.median(b), statistics.median(ratios),
        max(ma) // 1024, max(mb) // 1024), flush=True)
    return statistics.median(a), max(ma)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--lumarist", default=os.path.join(HERE, "..", "build-perf", "lumarist"))
    p.add_argument("--root", default="/tmp/lumarist-bench")
    p.add_argument("workloads", nargs="*", default=["W1", "W2", "W3", "W4"])
    args = p.parse_args()
    subprocess.run([sys.executable, os.path.join(HERE, "make_workloads.py"), args.root, "EMPTY"]
                   + args.workloads, check=True)
    lum = os.path.abspath(args.lumarist)
    out = tempfile.mkdtemp(prefix="lumarist-bench-out-")
    env = dict(os.environ, LC_ALL="C.UTF-8")
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    root = args.root
    ls = "ls -la --time-style=+%m/%d/%y"
    print("| workload | Lumarist s | peer s | ratio | Lumarist MiB | peer MiB |")
    print("|---|---|---|---|---|---|")
    for w in args.workloads:
        target = os.path.join(root, w)
        ours = [lum, target, "/s", os.path.join(out, w + ".txt")]
        if w == "W1":
            compare("W1 vs ls -la", ours, "%s %s > %s/ls.txt" % (ls, target, out), args.runs, out, env)
        elif w == "W2":
            compare("W2 vs du -sb + ls -la", ours,
                    "du -sb %s/* > %s/du.txt && %s %s > %s/ls.txt" % (target, out, ls, target, out),
                    args.runs, out, env)
        elif w == "W3":
            empty = os.path.join(root, "EMPTY")
            compare("W3 vs empty folder", ours,
                    "%s %s /s %s/empty.txt" % (lum, empty, out), args.runs, out, env)
        elif w == "W4":
            empty = os.path.join(root, "EMPTY")
            _, peak = compare("W4 vs empty folder", ours,
                              "%s %s /s %s/empty.txt" % (lum, empty, out), 3, out, env)
            _, base = measure([lum, empty, "/s", os.path.join(out, "e.txt")], out, env)
            print("W4: %.0f bytes per entry above the empty-folder run" %
                  ((peak - base) * 1024 / 1_000_000))


if __name__ == "__main__":
    main()
