#!/usr/bin/env python3
"""Processor time (user + system) of a batch run of an empty folder, beside a minimal QtCore
program (QCoreApplication and QLocale::system(), bench/MinimalCore.cpp) and `ls -la` of the same
folder, without a display. Medians of N runs, taken in turns so that the machine's load falls on
all alike; and the shared objects each command has the dynamic loader start (LD_DEBUG=libs), with
the Qt libraries among them by name.

Usage: startup_cpu.py --minimal PATH [--runs N] [--lumarist [LABEL=]PATH ...]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile


def cpu(argv, cwd, env):
    """Processor seconds of one run, its children included."""
    proc = subprocess.Popen(argv, cwd=cwd, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: %s" % argv)
    return usage.ru_utime + usage.ru_stime


def libraries(argv, cwd, env):
    """The shared objects the loader starts for one run, and the Qt ones among them."""
    run = subprocess.run(argv, cwd=cwd, env=dict(env, LD_DEBUG="libs"),
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    started = [line.split()[-1] for line in run.stderr.splitlines() if "calling init:" in line]
    qt = sorted({os.path.basename(path).split(".so")[0] for path in started
                 if os.path.basename(path).startswith("libQt")})
    return len(started), qt


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=30)
    parser.add_argument("--minimal", required=True)
    parser.add_argument("--lumarist", action="append", default=[])
    args = parser.parse_args()
    builds = []
    for item in args.lumarist or [os.path.join(os.path.dirname(__file__), "..", "build",
                                               "lumarist")]:
        label, _, path = item.rpartition("=")
        builds.append((label or "lumarist", os.path.abspath(path)))

    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(name, None)
    with tempfile.TemporaryDirectory() as root:
        empty = os.path.join(root, "EMPTY")
        os.mkdir(empty)
        out = os.path.join(root, "out.txt")
        commands = [(label, [path, empty, "/s", out]) for label, path in builds]
        commands.append(("minimal QtCore", [os.path.abspath(args.minimal)]))
        commands.append(("ls -la", ["ls", "-la", empty]))
        for _, argv in commands:  # warm-up
            cpu(argv, root, env)
        times = {label: [] for label, _ in commands}
        for _ in range(args.runs):
            for label, argv in commands:
                times[label].append(cpu(argv, root, env))
        loaded = {label: libraries(argv, root, env) for label, argv in commands}
    minimal = statistics.median(times["minimal QtCore"])
    print("| Command | CPU ms (median of %d) | / minimal QtCore | objects started | Qt libraries |"
          % args.runs)
    print("|---|---|---|---|---|")
    for label, _ in commands:
        median = statistics.median(times[label])
        count, qt = loaded[label]
        print("| %s | %.1f | %.2f | %d | %s |" % (label, median * 1000, median / minimal, count,
                                                 " ".join(qt) or "none"))


if __name__ == "__main__":
    main()
