#!/usr/bin/env python3
"""Start-up benchmark: Korvant started offscreen with a calculation open.

Measures the time from starting the process to the main window being shown (the program log's
line "FormMain vist") and the resident memory once the window is idle. Each run starts the
program twice in a new home: the first start registers the file type with the desktop tools,
later starts find it in place. Goals: first window within 0.5 s, at most 80 MB resident.
Prints the best and the median of the runs (on a machine shared with other work the best run
is the program's own cost); exits with 1 when a median misses a goal.

    bench/startup/startup.py build-release/app/Korvant [file.ls] [--runs N]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

GOAL_START_S = 0.5
GOAL_RSS_MB = 80.0


def resident_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return float("nan")


def one_start(program, calc_file, home, idle_s):
    data = os.path.join(home, "data")
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               QT_QPA_PLATFORM="offscreen")
    log = os.path.join(data, "Korvant.log")
    if os.path.exists(log):
        os.remove(log)
    args = [program, calc_file, "/path=" + data + "/", "LOGG"]
    start = time.perf_counter()
    proc = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    shown = None
    try:
        while time.perf_counter() - start < 20:
            if proc.poll() is not None:
                raise RuntimeError(f"Korvant ended with {proc.returncode} before its window")
            try:
                with open(log, encoding="latin-1") as f:
                    if "FormMain vist" in f.read():
                        shown = time.perf_counter() - start
                        break
            except FileNotFoundError:
                pass
            time.sleep(0.002)  # polling the log (a benchmark, not a test)
        if shown is None:
            raise RuntimeError("no window within 20 s")
        time.sleep(idle_s)  # the calculations' timers have run by now
        rss = resident_mb(proc.pid)
    finally:
        proc.terminate()
        proc.wait(10)
    return shown, rss


def one_run(program, calc_file, idle_s):
    home = tempfile.mkdtemp(prefix="korvant-bench-")
    try:
        os.makedirs(os.path.join(home, ".config"))
        os.makedirs(os.path.join(home, "data"))
        first = one_start(program, calc_file, home, idle_s)
        later = one_start(program, calc_file, home, idle_s)
        return first, later
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("calc_file", nargs="?",
                        default=os.path.join(here, "..", "..", "tests", "data", "calc",
                                             "varebil.ls"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle", type=float, default=1.5)
    a = parser.parse_args()
    runs = [one_run(os.path.abspath(a.program), os.path.abspath(a.calc_file), a.idle)
            for _ in range(a.runs)]
    ok = True
    for label, index in (("first start", 0), ("later start", 1)):
        starts = [r[index][0] for r in runs]
        rss = [r[index][1] for r in runs]
        print(f"{label:12} to window  best {min(starts) * 1000:6.1f} ms  median "
              f"{statistics.median(starts) * 1000:6.1f} ms   (goal {GOAL_START_S * 1000:.0f} ms)")
        print(f"{label:12} resident   best {min(rss):6.1f} MB  median "
              f"{statistics.median(rss):6.1f} MB   (goal {GOAL_RSS_MB:.0f} MB)")
        ok = ok and statistics.median(starts) <= GOAL_START_S
        ok = ok and statistics.median(rss) <= GOAL_RSS_MB
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
