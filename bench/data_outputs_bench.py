#!/usr/bin/env python3
"""Times the data outputs through the real program on one folder (W1 of make_workloads.py by
default): the listing alone (/s), then with /csv, with /json and with /cmp against the folder's
own saved listing. The runs take turns within each round, so a change in the machine's load falls
on all of them alike; each ratio is taken against the listing alone of the same round. Prints the
median wall time, processor time (user + system, all threads), peak resident memory and the
median ratios.

Usage: data_outputs_bench.py [--runs N] [--cpus 0,1] [--folder DIR] PATH-TO-LUMARIST
--cpus pins the program (and this script) to those processors, as on a smaller machine.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def measure(argv, env):
    start = time.perf_counter()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if code not in (0, 4):  # 4: the compare found differences
        sys.exit("failed (%d): %s\n%s" % (code, " ".join(argv), err))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss // 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--cpus", help="processors to pin to, e.g. 0,1")
    parser.add_argument("--folder", default="/tmp/lumarist-bench/W1")
    parser.add_argument("lumarist")
    args = parser.parse_args()
    if args.cpus:
        os.sched_setaffinity(0, {int(c) for c in args.cpus.split(",")})
    if not os.path.isdir(args.folder):
        root, name = os.path.split(os.path.abspath(args.folder))
        subprocess.run([sys.executable, os.path.join(HERE, "make_workloads.py"), root, name],
                       check=True)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", TZ="UTC", LC_ALL="C.UTF-8")
    work = tempfile.mkdtemp(prefix="data-outputs-bench-")
    try:
        lum, folder = args.lumarist, args.folder
        out = os.path.join(work, "out.txt")
        saved = os.path.join(work, "saved.txt")
        subprocess.run([lum, folder, "/s", saved], env=env, check=True)
        runs = [("/s", [lum, folder, "/s", out]),
                ("/s /csv", [lum, folder, "/s", out, "/csv", os.path.join(work, "o.csv")]),
                ("/s /json", [lum, folder, "/s", out, "/json", os.path.join(work, "o.jsonl")]),
                ("/s /cmp", [lum, folder, "/cmp", saved, "/s", out])]
        for _, argv in runs:  # warm-up
            measure(argv, env)
        rows = {name: ([], [], [], [], []) for name, _ in runs}
        for _ in range(args.runs):
            base = None
            for name, argv in runs:
                wall, cpu, mem = measure(argv, env)
                if base is None:
                    base = (wall, cpu)
                walls, cpus, mems, wall_ratios, cpu_ratios = rows[name]
                walls.append(wall)
                cpus.append(cpu)
                mems.append(mem)
                wall_ratios.append(wall / base[0])
                cpu_ratios.append(cpu / base[1])
        print("| run | wall s | processor s | peak MiB | wall / `/s` | processor / `/s` |")
        print("|---|---|---|---|---|---|")
        for name, _ in runs:
            walls, cpus, mems, wall_ratios, cpu_ratios = rows[name]
            print("| %s | %.3f | %.3f | %d | %.2f | %.2f |" % (
                name, statistics.median(walls), statistics.median(cpus), max(mems),
                statistics.median(wall_ratios), statistics.median(cpu_ratios)), flush=True)
        print("load average: %s" % open("/proc/loadavg").read().split()[0:3])
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
