#!/usr/bin/env python3
"""Times how long Lumarist takes to end after an ending signal, at moments a run cannot answer
its event loop: blocked opening a FIFO as its save target, blocked writing to a pipe nobody
reads, blocked opening a FIFO as the listing to compare with, and in the middle of a scan of
100,000 files (W1 of make_workloads.py).

Usage: ending_bench.py --lumarist PATH [--runs N] [--root DIR]
Prints, for each moment, the median and the largest time from the signal to the process's end
(the system's own teardown of the process included), the statuses seen (143 is 128 + TERM),
and whether any working folder was left behind.
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def ended_after(argv, env, delay, stdout):
    """Seconds from SIGTERM (sent `delay` s after the start) to the end, and the status."""
    proc = subprocess.Popen(argv, env=env, stdout=stdout, stderr=subprocess.DEVNULL)
    time.sleep(delay)
    start = time.perf_counter()
    proc.send_signal(signal.SIGTERM)
    status = proc.wait()
    return time.perf_counter() - start, status


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lumarist", required=True)
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--root")
    args = parser.parse_args()
    root = args.root or tempfile.mkdtemp(prefix="ending-bench-")
    w1 = os.path.join(root, "W1")
    if not os.path.isdir(w1):
        subprocess.run([sys.executable, os.path.join(HERE, "make_workloads.py"), root, "W1"],
                       check=True)
    runtime = tempfile.mkdtemp(prefix="ending-runtime-")
    fifo = os.path.join(runtime, "fifo")
    os.mkfifo(fifo)
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(XDG_RUNTIME_DIR=runtime, TMPDIR=runtime)
    small = os.path.join(HERE)  # a small folder: the bench's own
    reader, writer = os.pipe()  # a pipe nobody reads
    moments = [
        ("blocked opening a FIFO as the save target", [small, "/s", fifo], 0.5, None),
        ("blocked writing to a pipe nobody reads", [w1, "/s", "-"], 4.0, writer),
        ("blocked opening a FIFO to compare with", [small, "/cmp", fifo], 0.5, None),
        ("in the middle of the scan of W1", [w1, "/s", os.path.join(runtime, "out.txt")], 1.0,
         None),
    ]
    print("| moment | median ms | largest ms | status | working folders left |")
    print("|---|---|---|---|---|")
    for label, arguments, delay, stdout in moments:
        times, statuses = [], set()
        for _ in range(args.runs):
            seconds, status = ended_after([args.lumarist] + arguments, env, delay, stdout)
            times.append(seconds * 1000)
            statuses.add(status)
        left = [n for n in os.listdir(runtime) if n.startswith("lumarist-")]
        print("| %s | %.1f | %.1f | %s | %d |" % (label, statistics.median(times), max(times),
                                                 ",".join("killed by %d" % -s if s < 0 else str(s)
                                                          for s in sorted(statuses)), len(left)))
    os.close(reader)
    os.close(writer)
    shutil.rmtree(runtime)
    if not args.root:
        shutil.rmtree(root)


if __name__ == "__main__":
    main()
