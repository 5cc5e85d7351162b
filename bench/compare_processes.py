#!/usr/bin/env python3
"""Whole-process comparisons: a command against a baseline command, run alternately so that
both meet the same machine load, reporting medians of wall time and CPU time, and the median
ratio of wall times (command / baseline) on the last line.

  bench/compare_processes.py [--runs N] "build/bin/anigif info x.gif" "build/bin/slurp_only x.gif"
  bench/compare_processes.py --suite build      # the load and start-up comparisons
  bench/compare_processes.py --startup build    # the start-up comparisons alone

--suite makes its sample files itself (build/bin/make_sample_gif) in a temporary folder.
"""
import argparse
import os
import shlex
import statistics
import subprocess
import sys
import tempfile
import time


def run_once(argv):
    """Wall seconds and CPU seconds of one run; output is discarded. (Peak RSS is left out:
    the child's figure starts from this interpreter's, which it was forked from.)"""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"{shlex.join(argv)} exited with {proc.returncode}")
    return wall, usage.ru_utime + usage.ru_stime


def compare(command, baseline, runs, warmup):
    a, b = shlex.split(command), shlex.split(baseline)
    for _ in range(warmup):  # page cache and dynamic loader caches warm for both
        run_once(a)
        run_once(b)
    results = {"command": [], "baseline": []}
    ratios, cpu_ratios = [], []
    for i in range(runs):
        # Alternate which goes first, so neither always runs right after the other.
        order = [("command", a), ("baseline", b)] if i % 2 == 0 else [("baseline", b), ("command", a)]
        pair = {}
        for name, argv in order:
            pair[name] = run_once(argv)
            results[name].append(pair[name])
        ratios.append(pair["command"][0] / pair["baseline"][0])
        cpu_ratios.append(pair["command"][1] / max(pair["baseline"][1], 1e-6))
    for name, text in (("command", command), ("baseline", baseline)):
        walls, cpus = zip(*results[name])
        print(f"{name:8}  wall {statistics.median(walls) * 1000:8.2f} ms  cpu {statistics.median(cpus) * 1000:8.2f} ms"
              f"  ({text})")
    # CPU time is steadier where other work competes for the cores; wall time is the figure.
    print(f"cpu ratio (median of {runs} pairs) = {statistics.median(cpu_ratios):.2f}")
    ratio = statistics.median(ratios)
    spread = (min(ratios), max(ratios))
    print(f"ratio (median of {runs} interleaved pairs, range {spread[0]:.2f}..{spread[1]:.2f}) = {ratio:.2f}")
    return ratio


def startup(bindir, one, runs, warmup):
    """anigif on a one-pixel GIF, and anigif --version, each against giftext on that GIF."""
    anigif = os.path.join(bindir, "anigif")
    print("== start-up: anigif info against giftext, one-pixel GIF (goal: at most 1.2)")
    start = compare(f"{anigif} info {one}", f"giftext {one}", runs * 3, warmup)
    print("== start-up alone: anigif --version against giftext, one-pixel GIF")
    compare(f"{anigif} --version", f"giftext {one}", runs * 3, warmup)
    return start


def suite(build, runs, warmup, load=True):
    bindir = os.path.join(build, "bin")
    with tempfile.TemporaryDirectory() as tmp:
        one = os.path.join(tmp, "1x1.gif")
        subprocess.run([os.path.join(bindir, "make_sample_gif"), one, "1", "1", "1"], check=True)
        if not load:
            print(f"start-up ratio = {startup(bindir, one, runs, warmup):.2f}")
            return
        big = os.path.join(tmp, "1920x1080x10.gif")
        subprocess.run([os.path.join(bindir, "make_sample_gif"), big, "1920", "1080", "10"], check=True)
        anigif = os.path.join(bindir, "anigif")
        print(f"== load: anigif info against a DGifSlurp-only process, 1920x1080, 10 frames, "
              f"{os.path.getsize(big) / 1e6:.1f} MB (goal: at most 1.0)")
        load_ratio = compare(f"{anigif} info {big}", f"{os.path.join(bindir, 'slurp_only')} {big}", runs, warmup)
        start = startup(bindir, one, runs, warmup)
        print(f"load ratio = {load_ratio:.2f}, start-up ratio = {start:.2f}")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--runs", type=int, default=21, help="interleaved pairs (default 21)")
    p.add_argument("--warmup", type=int, default=2)
    p.add_argument("--suite", metavar="BUILD_DIR", help="run the standard comparisons of that build")
    p.add_argument("--startup", metavar="BUILD_DIR", help="run that build's start-up comparisons alone")
    p.add_argument("command", nargs="?")
    p.add_argument("baseline", nargs="?")
    args = p.parse_args()
    if args.suite:
        suite(args.suite, args.runs, args.warmup)
    elif args.startup:
        suite(args.startup, args.runs, args.warmup, load=False)
    elif args.command and args.baseline:
        compare(args.command, args.baseline, args.runs, args.warmup)
    else:
        p.error("give a command and a baseline, or --suite BUILD_DIR")


if __name__ == "__main__":
    main()
