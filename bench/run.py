#!/usr/bin/env python3
"""Times Lumarist's batch run against the command-line tools people would use instead, on the
workloads of make_workloads.py, alternating the two in one run, and prints medians, the ratio
Lumarist / peer, peak resident memory and processor time.

Usage: run.py [--runs N] [--lumarist [LABEL=]PATH ...] [--root DIR] [--cache warm|cold|both]
              [W1 W2 W3 W4]
Builds given with labels (before=..., after=...) take turns with the peer within each run, so a
change in the machine's load falls on all of them alike; each build's ratio is taken against the
peer's time of the same turn.

With a cold cache (W1 and W2 only; root, as it writes /proc/sys/vm/drop_caches) the system's
caches are dropped before each run of each command, and the command is then run once on the empty
folder, so that its program and libraries are read back in and only the listed folder comes from
the disk, as for a user who lists a backup disk with programs they use every day.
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
CPU_TIMES = {}  # command -> processor seconds of each run


def measure(argv, cwd, env=None, shell=False):
    """Wall seconds and the peak resident memory (KiB) of the largest process of one run; the
    processor time (user and system, every thread and child) is added to CPU_TIMES[argv]."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=cwd, env=env, shell=shell,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: %s" % (argv if not shell else argv))
    CPU_TIMES.setdefault(str(argv), []).append(usage.ru_utime + usage.ru_stime)
    return wall, usage.ru_maxrss


def drop_caches():
    subprocess.run(["sync"], check=True)
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


def compare(name, builds, peer, runs, cwd, env, cold=None):
    """builds: [(label, argv)]. cold: None for a warm cache, or the commands that read each
    build's and the peer's programs back in after the caches are dropped: ({label: argv}, peer
    command). Returns {label: (median seconds, peak KiB)}."""
    def ready(label=None):
        if cold is None:
            return
        drop_caches()
        if label is None:
            measure(cold[1], cwd, env, shell=True)
        else:
            measure(cold[0][label], cwd, env)

    if cold is None:
        for _, ours in builds:  # warm-up: the cache is warm for all
            measure(ours, cwd, env)
        measure(peer, cwd, env, shell=True)
    rows = {label: ([], [], []) for label, _ in builds}
    peer_walls, peer_mems = [], []
    for _ in range(runs):
        walls = {}
        for label, ours in builds:
            ready(label)
            w, m = measure(ours, cwd, env)
            walls[label] = w
            rows[label][0].append(w)
            rows[label][1].append(m)
        ready()
        w, m = measure(peer, cwd, env, shell=True)
        peer_walls.append(w)
        peer_mems.append(m)
        for label in walls:
            rows[label][2].append(walls[label] / w)
    result = {}
    peer_cpu = statistics.median(CPU_TIMES.pop(str(peer))[-runs:])
    for label, (a, ma, ratios) in rows.items():
        cpu = statistics.median(CPU_TIMES.pop(str(dict(builds)[label]))[-runs:])
        print("| %s | %s | %.3f | %.3f | %.2f | %d | %d | %.3f | %.3f |" % (
            name, label, statistics.median(a), statistics.median(peer_walls),
            statistics.median(ratios), max(ma) // 1024, max(peer_mems) // 1024, cpu, peer_cpu),
            flush=True)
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
    p.add_argument("--cache", choices=["warm", "cold", "both"], default="warm")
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
    print("| workload | build | Lumarist s | peer s | ratio | Lumarist MiB | peer MiB "
          "| Lumarist CPU s | peer CPU s |")
    print("|---|---|---|---|---|---|---|---|---|")
    caches = ["warm", "cold"] if args.cache == "both" else [args.cache]
    for w in args.workloads:
        target = os.path.join(root, w)
        ours = [(label, [lum, target, "/s", os.path.join(out, "%s-%s.txt" % (w, i))])
                for i, (label, lum) in enumerate(builds)]
        # After the caches are dropped: each program once on the empty folder.
        ours_warm = {label: [lum, empty, "/s", os.path.join(out, "warm-%s.txt" % i)]
                     for i, (label, lum) in enumerate(builds)}
        for cache in caches if w in ("W1", "W2") else []:
            cold = None if cache == "warm" else ours_warm
            title = "" if cache == "warm" else ", cold"
            if w == "W1":
                compare("W1 vs ls -la" + title, ours, "%s %s > %s/ls.txt" % (ls, target, out),
                        args.runs, out, env,
                        cold and (cold, "%s %s > %s/ls.txt" % (ls, empty, out)))
            elif w == "W2":
                compare("W2 vs du -sb + ls -la" + title, ours,
                        "du -sb %s/* > %s/du.txt && %s %s > %s/ls.txt" % (target, out, ls, target,
                                                                          out),
                        args.runs, out, env,
                        cold and (cold, "du -sb %s > %s/du.txt && %s %s > %s/ls.txt" % (
                            empty, out, ls, empty, out)))
        if w == "W3":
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
