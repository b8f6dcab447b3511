#!/usr/bin/env python3
"""Times Lumarist's batch run against the command-line tools people would use instead, on the
workloads of make_workloads.py, alternating the two in one run, and prints medians, the ratio
Lumarist / peer, and peak resident memory.

Usage: run.py [--runs N] [--lumarist [LABEL=]PATH ...] [--root DIR] [W1 W2 W3 W4]
Builds given with labels (before=..., after=...) take turns with the peer within each run, so a
change in the machine's load falls on all of them alike; each build's ratio is taken against the
peer's time of the same turn.
"""
import argparse
import atexit
import os
import shutil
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


def compare(name, builds, peer, runs, cwd, env):
    """builds: [(label, argv)]. Returns {label: (median seconds, peak KiB)}."""
    for _, ours in builds:  # warm-up: the cache is warm for all
        measure(ours, cwd, env)
    measure(peer, cwd, env, shell=True)
    rows = {label: ([], [], []) for label, _ in builds}
    peer_walls, peer_mems = [], []
    for _ in range(runs):
        walls = {}
        for label, ours in builds:
            w, m = measure(ours, cwd, env)
            walls[label] = w
            rows[label][0].append(w)
            rows[label][1].append(m)
        w, m = measure(peer, cwd, env, shell=True)
        peer_walls.append(w)
        peer_mems.append(m)
        for label in walls:
            rows[label][2].append(walls[label] / w)
    result = {}
    for label, (a, ma, ratios) in rows.items():
        print("| %s | %s | %.3f | %.3f | %.2f | %d | %d |" % (
            name, label, statistics.median(a), statistics.median(peer_walls),
            statistics.median(ratios), max(ma) // 1024, max(peer_mems) // 1024), flush=True)
        result[label] = (statistics.median(a), max(ma))
    return result


def labelled(builds):
    """[(label, absolute path)] from LABEL=PATH or PATH arguments."""
    out = []
    for given in builds:
        label, _, path = given.rpartition("=")
        out.append((label or os.path.basename(path), os.path.abspath(path)))
    return out


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--lumarist", action="append")
    p.add_argument("--root", default="/tmp/lumarist-bench")
    p.add_argument("workloads", nargs="*", default=["W1", "W2", "W3", "W4"])
    args = p.parse_args()
    subprocess.run([sys.executable, os.path.join(HERE, "make_workloads.py"), args.root, "EMPTY"]
                   + args.workloads, check=True)
    builds = labelled(args.lumarist or [os.path.join(HERE, "..", "build-perf", "lumarist")])
    out = tempfile.mkdtemp(prefix="lumarist-bench-out-")
    atexit.register(shutil.rmtree, out, True)  # a W4 run leaves hundreds of MB of listings
    env = dict(os.environ, LC_ALL="C.UTF-8")
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    root = args.root
    empty = os.path.join(root, "EMPTY")
    ls = "ls -la --time-style=+%m/%d/%y"
    print("| workload | build | Lumarist s | peer s | ratio | Lumarist MiB | peer MiB |")
    print("|---|---|---|---|---|---|---|")
    for w in args.workloads:
        target = os.path.join(root, w)
        ours = [(label, [lum, target, "/s", os.path.join(out, "%s-%s.txt" % (w, i))])
                for i, (label, lum) in enumerate(builds)]
        if w == "W1":
            compare("W1 vs ls -la", ours, "%s %s > %s/ls.txt" % (ls, target, out), args.runs, out, env)
        elif w == "W2":
            compare("W2 vs du -sb + ls -la", ours,
                    "du -sb %s/* > %s/du.txt && %s %s > %s/ls.txt" % (target, out, ls, target, out),
                    args.runs, out, env)
        elif w == "W3":
            # Each build against the empty folder listed by the same build: what the names cost
            # above the run's fixed cost, which a change to the start-up moves for both.
            for (label, lum), own in zip(builds, ours):
                compare("W3 vs empty folder", [own],
                        "%s %s /s %s/empty.txt" % (lum, empty, out), args.runs, out, env)
        elif w == "W4":
            peaks = compare("W4 vs empty folder", ours,
                            "%s %s /s %s/empty.txt" % (builds[0][1], empty, out), 3, out, env)
            for label, lum in builds:
                _, base = measure([lum, empty, "/s", os.path.join(out, "e.txt")], out, env)
                print("W4 %s: %.0f bytes per entry above the empty-folder run" %
                      (label, (peaks[label][1] - base) * 1024 / 1_000_000))


if __name__ == "__main__":
    main()
