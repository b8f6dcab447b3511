#!/usr/bin/env python3
"""Times the compare with a saved listing (/cmp) through the real program: a folder of 10,000 and
of 100,000 files compared with its full listing, with a listing cut inside the names (/hl), with
its JSON Lines record, and 27,000 names that show alike. The listing alone (/s) is the baseline.
Prints the median wall time and processor time (user + system, all threads) of each, its peak
resident memory, and cut / full. On a loaded machine the wall time is mostly the scan waiting for
its reader threads; the processor time shows the compare's own cost.

Usage: compare_bench.py [--runs N] [--root DIR] PATH-TO-LUMARIST
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def measure(argv, env):
    start = time.perf_counter()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    cpu = usage.ru_utime + usage.ru_stime
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit("failed (%d): %s\n%s" % (code, " ".join(argv), proc.stderr.read().decode()))
    proc.stderr.close()
    return wall, cpu, usage.ru_maxrss


def median_run(argv, env, runs):
    measure(argv, env)  # warm-up
    walls, cpus, mems = [], [], []
    for _ in range(runs):
        w, c, m = measure(argv, env)
        walls.append(w)
        cpus.append(c)
        mems.append(m)
    return statistics.median(walls), statistics.median(cpus), max(mems) // 1024


def make_folder(path, names):
    os.mkdir(path)
    for name in names:
        fd = os.open(os.path.join(path.encode(), name), os.O_CREAT | os.O_WRONLY, 0o644)
        os.close(fd)
        os.utime(os.path.join(path.encode(), name), (1_000_000_000, 1_000_000_000))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--root")
    parser.add_argument("lumarist")
    args = parser.parse_args()
    root = tempfile.mkdtemp(dir=args.root, prefix="compare-bench-")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", TZ="UTC", LC_ALL="C.UTF-8")
    try:
        workloads = []
        for count in (10_000, 100_000):
            names = [b"a file of the archive, number %07d.txt" % i for i in range(count)]
            workloads.append(("%dk" % (count // 1000), names))
        # Three control characters each: every name shows as "x???.txt".
        alike = [b"x%c%c%c.txt" % (a, b, c)
                 for a in range(1, 32) for b in range(1, 32) for c in range(1, 32)][:27_000]
        workloads.append(("27k alike", alike))
        print("| workload | run | wall s | processor s | peak MiB |")
        print("|---|---|---|---|---|")
        for label, names in workloads:
            folder = os.path.join(root, label.replace(" ", "-"))
            make_folder(folder, names)
            lum = args.lumarist
            full = os.path.join(root, "full.txt")
            cut = os.path.join(root, "cut.txt")
            record = os.path.join(root, "record.jsonl")
            out = os.path.join(root, "out.txt")
            subprocess.run([lum, folder, "/s", full], env=env, check=True)
            subprocess.run([lum, folder, "/hl", "30", "/s", cut], env=env, check=True)
            subprocess.run([lum, folder, "/json", record], env=env, check=True)
            rows = [("listing only", [lum, folder, "/s", out]),
                    ("full", [lum, folder, "/cmp", full, "/s", out]),
                    ("cut /hl 30", [lum, folder, "/cmp", cut, "/s", out]),
                    ("JSON record", [lum, folder, "/cmp", record, "/s", out])]
            times = {}
            for name, argv in rows:
                wall, cpu, mem = median_run(argv, env, args.runs)
                times[name] = (wall, cpu)
                print("| %s | %s | %.3f | %.3f | %d |" % (label, name, wall, cpu, mem), flush=True)
            print("| %s | cut / full | %.2f | %.2f | |" % (
                label, times["cut /hl 30"][0] / times["full"][0],
                times["cut /hl 30"][1] / times["full"][1]))
            shutil.rmtree(folder)
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
