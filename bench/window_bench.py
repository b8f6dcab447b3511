#!/usr/bin/env python3
"""Times the real window under Xvfb, with a small window manager, against the batch run.

For each folder (EMPTY, W1, W4 of make_workloads.py) the program is started in it as a user
would start it; the figures are the time until its window is on the screen (it shows before its
start-up listing, which it then makes in sight: W4's million entries should not keep it off the
screen for more than 0.5 s), and until it answers a key (Alt+F opens the File menu: a new window
of the process is mapped), beside the
batch run `lumarist FOLDER /s out.txt` of the same folder, alternating, with the peak resident
memory of each. Then the window navigates to W1, or the folder --navigate names (scan_gap_bench,
the same window driven from inside), and reports the scan, when the listing was on screen, the
largest gap between two turns of the event loop, and how soon the window was idle again after a
Cancel click at a few moments, in which step of the scan it was pressed, and the largest gap
after the click. A moment is milliseconds after the folder was chosen (at 0 Cancel is pressed as
soon as the button takes it: while the folder's names are read) or a step of the scan: "names
read", "folder pass", "file pass", "sort", "write" (Cancel is pressed at the step's first turn;
a scan_gap_bench older than the step names takes only milliseconds).

Usage: window_bench.py [--runs N] [--lumarist [LABEL=]PATH ...] [--gap-bench [LABEL=]PATH ...]
                       [--root DIR] [--cancel-at MOMENT,MOMENT] [--navigate W1|W4] [FOLDER ...]
Builds given with labels (before=..., after=...) take turns within each run, so that a change in
the machine's load falls on all of them alike.
Needs Xvfb, matchbox-window-manager, xdotool and xev (scripts/deps.sh).
"""
import argparse
import os
import re
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from run import labelled  # the same LABEL=PATH reading as the batch runner

HERE = os.path.dirname(os.path.abspath(__file__))


def free_display():
    for n in range(91, 200):
        if not os.path.exists("/tmp/.X11-unix/X%d" % n) and not os.path.exists("/tmp/.X%d-lock" % n):
            return ":%d" % n
    sys.exit("no free X display number")


def windows_of(pid, env):
    """The ids of the process's mapped windows."""
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    return set(out.split())


def wait_for(predicate, limit, step=0.005):
    deadline = time.perf_counter() + limit
    while time.perf_counter() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return None


def batch_run(lum, folder, out, env):
    start = time.perf_counter()
    proc = subprocess.Popen([lum, folder, "/s", os.path.join(out, "batch.txt")], cwd=out, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("batch run failed in %s" % folder)
    return time.perf_counter() - start, usage.ru_maxrss


class MapWatch:
    """Windows mapped on the screen, told as they are mapped: xev on the root window prints a
    line for each. Waiting on it costs the machine nothing, where asking the server with a new
    xdotool every few milliseconds would take a good part of a core from the program timed."""

    def __init__(self, env):
        self.proc = subprocess.Popen(["stdbuf", "-oL", "xev", "-root", "-event", "substructure"],
                                     env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

    def wait(self, ready, limit):
        """The moment (perf_counter) of the first map after which ready() holds, or None. ready()
        is asked at each map and, in case one was missed, once a second."""
        deadline = time.perf_counter() + limit
        while time.perf_counter() < deadline:
            readable, _, _ = select.select([self.proc.stdout], [], [], 1.0)
            moment = time.perf_counter()
            # Read as it comes, unbuffered: a line left in a buffer would wake nobody.
            if readable and b"MapNotify" not in os.read(self.proc.stdout.fileno(), 65536):
                continue
            if ready():
                return moment
        return None

    def close(self):
        self.proc.kill()
        self.proc.wait()


def window_run(lum, folder, env):
    """Seconds until mapped and until a key is answered, and the peak resident memory (KiB)."""
    watch = MapWatch(env)
    time.sleep(0.2)  # xev has asked for the events before the program starts
    start = time.perf_counter()
    proc = subprocess.Popen([lum], cwd=folder, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shown = set()

    def window_shown():
        shown.update(windows_of(proc.pid, env))
        return bool(shown)

    moment = watch.wait(window_shown, 600)
    if moment is None:
        proc.kill()
        sys.exit("the window never appeared in %s" % folder)
    mapped = moment - start
    subprocess.run(["xdotool", "key", "alt+f"], env=env, check=True)
    moment = watch.wait(lambda: len(windows_of(proc.pid, env)) > len(shown), 600)
    watch.close()
    if moment is None:
        proc.kill()
        sys.exit("the window never answered the key in %s" % folder)
    answered = moment - start
    # Up from the open File menu is its last command, Exit: the program ends as a user ends it.
    subprocess.run(["xdotool", "key", "Up", "Return"], env=env, check=True)
    # Reaped here, not by Popen, so that the rusage of the whole run is ours to read.
    def reaped():
        result = os.wait4(proc.pid, os.WNOHANG)
        return result if result[0] != 0 else None

    ended = wait_for(reaped, 30, 0.05)
    if not ended:
        proc.send_signal(signal.SIGTERM)
        ended = os.wait4(proc.pid, 0)
    proc.returncode = 0
    return mapped, answered, ended[2].ru_maxrss


def gap_run(bench, folder, env, cancel=None, start=None):
    argv = [bench, folder] + ([str(cancel)] if cancel is not None else [])
    env = dict(env, SCAN_GAP_START=start) if start else env
    out = subprocess.run(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         text=True, check=True).stdout
    figures = {}
    for key, pattern in (("scan", r"scan: ([\d.]+) s"), ("shown", r"on screen: ([\d.]+) s"),
                         ("gap", r"turns: ([\d.]+) ms"), ("cancel", r"end of scan: ([\d.]+) ms"),
                         ("pressed", r"pressed at ([\d.]+) s"),
                         ("after cancel", r"largest gap after it: ([\d.]+) ms")):
        m = re.search(pattern, out)
        if m:
            figures[key] = float(m.group(1))
    m = re.search(r"pressed at [\d.]+ s, in the (.*)\)", out)
    figures["pressed in"] = m.group(1) if m else ""
    m = re.search(r"from (.*) to (.*)", out)
    figures["between"] = "%s to %s" % m.groups() if m else ""
    return figures



def main():
    p = argparse.ArgumentParser()
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--lumarist", action="append")
    p.add_argument("--gap-bench", action="append")
    p.add_argument("--root", default="/tmp/lumarist-bench")
    p.add_argument("--cancel-at", default="0,names read,file pass,sort,write")
    p.add_argument("--navigate", default="W1")
    p.add_argument("folders", nargs="*", default=["EMPTY", "W1", "W4"])
    args = p.parse_args()
    builds = labelled(args.lumarist or [os.path.join(HERE, "..", "build", "lumarist")])
    gap_benches = labelled(args.gap_bench or
                           [os.path.join(HERE, "..", "build", "bench", "scan_gap_bench")])
    subprocess.run([sys.executable, os.path.join(HERE, "make_workloads.py"), args.root]
                   + sorted(set(args.folders + [args.navigate, "EMPTY"])), check=True)
    out = tempfile.mkdtemp(prefix="lumarist-window-bench-")
    runtime = tempfile.mkdtemp(prefix="lumarist-window-runtime-")
    os.chmod(runtime, 0o700)

    display = free_display()
    base = dict(os.environ, LC_ALL="C.UTF-8", XDG_RUNTIME_DIR=runtime)
    base.pop("WAYLAND_DISPLAY", None)
    base.pop("QT_QPA_PLATFORM", None)
    batch_env = dict(base)
    batch_env.pop("DISPLAY", None)
    xenv = dict(base, DISPLAY=display, QT_QPA_PLATFORM="xcb")
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wm = None
    try:
        if not wait_for(lambda: subprocess.run(["xdotool", "getdisplaygeometry"], env=xenv,
                                               stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL).returncode == 0, 10, 0.1):
            sys.exit("Xvfb did not start")
        wm = subprocess.Popen(["matchbox-window-manager", "-use_titlebar", "no"], env=xenv,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)

        print("| folder | build | batch s | window mapped s | window answers a key s "
              "| key - batch s | batch MiB | window MiB |")
        print("|---|---|---|---|---|---|---|---|")
        for name in args.folders:
            folder = os.path.join(args.root, name)
            for _, lum in builds:  # warm-up: the cache is warm for all
                batch_run(lum, folder, out, batch_env)
                window_run(lum, folder, xenv)
            rows = {label: ([], [], [], [], []) for label, _ in builds}
            for _ in range(args.runs):
                for label, lum in builds:
                    b, m, k, bm, wmem = rows[label]
                    wall, peak = batch_run(lum, folder, out, batch_env)
                    b.append(wall)
                    bm.append(peak)
                    mapped, answered, peak = window_run(lum, folder, xenv)
                    m.append(mapped)
                    k.append(answered)
                    wmem.append(peak)
            for label, (b, m, k, bm, wmem) in rows.items():
                print("| %s | %s | %.3f | %.3f | %.3f | %+.3f | %d | %d |" % (
                    name, label, statistics.median(b), statistics.median(m),
                    statistics.median(k), statistics.median([x - y for x, y in zip(k, b)]),
                    max(bm) // 1024, max(wmem) // 1024), flush=True)

        gap_benches = [(label, path) for label, path in gap_benches if os.path.exists(path)]
        if gap_benches:
            w1 = os.path.join(args.root, args.navigate)
            # The window starts in the workloads' own empty folder: the folder tree then follows
            # no busy folder (such as the temporary one) while the scan is timed.
            start = os.path.join(args.root, "EMPTY")
            print()
            print("| navigation to %s | build | scan s | listing on screen s | on screen - scan s "
                  "| largest gap ms | gap between steps | Cancel pressed at s | Cancel click to idle ms "
                  "| largest gap after the click ms |" % args.navigate)
            print("|---|---|---|---|---|---|---|---|---|---|")
            for _, bench in gap_benches:
                gap_run(bench, w1, xenv, start=start)  # warm-up
            cancels = [None] * args.runs + [x.strip() for x in args.cancel_at.split(",") if x.strip()]
            for cancel in cancels:
                for label, bench in gap_benches:
                    f = gap_run(bench, w1, xenv, cancel, start)
                    moment = ("cancel at %s ms" % cancel if cancel.isdigit() else
                              "cancel in the %s" % cancel) if cancel is not None else "whole scan"
                    print("| %s | %s | %.3f | %.3f | %+.3f | %.1f | %s | %s | %s | %s |" % (
                        moment, label,
                        f.get("scan", 0), f.get("shown", 0), f.get("shown", 0) - f.get("scan", 0),
                        f.get("gap", 0), f["between"],
                        ("%.3f" % f["pressed"]) + (" (%s)" % f["pressed in"] if f["pressed in"] else "")
                        if "pressed" in f else "",
                        "%.1f" % f["cancel"] if "cancel" in f else "",
                        "%.1f" % f["after cancel"] if "after cancel" in f else ""), flush=True)
    finally:
        if wm:
            wm.terminate()
            wm.wait()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(out, ignore_errors=True)
        shutil.rmtree(runtime, ignore_errors=True)


if __name__ == "__main__":
    main()
