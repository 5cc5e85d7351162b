#!/usr/bin/env python3
"""The saver's first seconds on a machine whose font cache is cold: the longest gap between
two pictures of the animation (and from the last one to the end of the window) within the
first --seconds of each run, full screen at 1920x1080 under Xvfb, with the time of the first
picture and the number of pictures.

  bench/cold_fonts.py [--program NAME=PATH ...] [--runs 5] [--seconds 3] [--warm]

Each --program (default: after=build/bin/anigif-saver) is a saver to run, under a name of
its own; give two (e.g. before=/tmp/old/anigif-saver after=build/bin/anigif-saver) to see
them side by side: every round runs each once, in turn, the first one rotating. A PATH ending
in `anigif` runs `anigif saver` on the build's built-in animation GIF (near that program)
instead.

Cold means fontconfig has no cache of the installed fonts to read, as on the first start
after fonts were installed or on a fresh account: every run gets a fontconfig configuration
of its own (FONTCONFIG_FILE) that reads the system's fonts and its conf.d rules but keeps its
cache in an empty folder, and an empty XDG_CACHE_HOME. An empty XDG_CACHE_HOME alone is not
enough where the system's cache (/var/cache/fontconfig) is up to date. --warm gives every run
the same folder, filled by a first run that is not counted.

Pictures are timed as bench/frame_pacing.py times them (bench/present_clock.c preloaded): a
picture is an XShmPutImage or XPutImage holding the middle of the screen.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

from big_gifs import stop
from frame_pacing import MIDDLE, build_shim, read_presents, start_xvfb

FONTS_CONF = """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts</dir>
  <dir>/usr/local/share/fonts</dir>
  <cachedir>{cache}</cachedir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
</fontconfig>
"""


def cold_font_env(base, folder):
    """The environment of one run, with fontconfig's cache in `folder` (made empty if new)."""
    os.makedirs(os.path.join(folder, "fontconfig"), exist_ok=True)
    conf = os.path.join(folder, "fonts.conf")
    with open(conf, "w") as f:
        f.write(FONTS_CONF.format(cache=os.path.join(folder, "fontconfig")))
    return dict(base, FONTCONFIG_FILE=conf, XDG_CACHE_HOME=folder)


def command(path):
    if os.path.basename(path) != "anigif":
        return [path]
    here = os.path.dirname(path)
    for gif in (os.path.join(here, "builtin_animation.gif"),
                os.path.join(here, "..", "resources", "builtin_animation.gif")):
        if os.path.exists(gif):
            return [path, "saver", gif]
    sys.exit(f"no builtin_animation.gif near {path} for `anigif saver`")


def run_once(argv, env, seconds, log):
    """One run's figures (ms from the start), or why there are none."""
    if os.path.exists(log):
        os.remove(log)
    env = dict(env, PRESENT_CLOCK_LOG=log)
    start = time.monotonic_ns()  # CLOCK_MONOTONIC, as the shim's
    proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, start_new_session=True)
    try:
        proc.wait(timeout=seconds)
        return f"ended early (exit {proc.returncode}): {proc.stderr.read().decode(errors='replace').strip()}"
    except subprocess.TimeoutExpired:
        pass
    finally:
        stop(proc)
        proc.stderr.close()
    end = start + int(seconds * 1e9)
    frames, _, _ = read_presents(log, start, end)
    if not frames:
        return "no picture of the animation"
    ms = [(t - start) / 1e6 for t in frames]
    gaps = [b - a for a, b in zip(ms, ms[1:])] + [seconds * 1000 - ms[-1]]
    return {"first": ms[0], "longest": max(gaps), "count": len(ms)}


def parse_programs(values):
    programs = []
    for value in values or ["after=build/bin/anigif-saver"]:
        name, sep, path = value.partition("=")
        if not sep:
            name, path = os.path.basename(value), value
        programs.append((name, command(os.path.abspath(path))))
    return programs


def report(programs, outcomes, seconds, runs, warm, load):
    kind = "warm" if warm else "cold (an empty cache of its own every run)"
    print(f"1920x1080 under Xvfb, first {seconds:g} s of each run, font cache {kind}; {runs} runs each")
    print(f"{'program':10} {'longest gap ms: median':>22} {'worst':>6} {'first picture ms':>17} {'pictures':>9}")
    for name, _ in programs:
        good = [o for o in outcomes[name] if not isinstance(o, str)]
        bad = [o for o in outcomes[name] if isinstance(o, str)]
        if not good:
            print(f"{name:10} failed: {bad[0] if bad else 'not run'}")
            continue
        longest = [o["longest"] for o in good]
        print(f"{name:10} {statistics.median(longest):22.0f} {max(longest):6.0f} "
              f"{statistics.median(o['first'] for o in good):17.0f} "
              f"{statistics.median(o['count'] for o in good):9.0f}"
              + (f"  ({len(bad)} runs failed: {bad[0]})" if bad else ""))
        print(f"{'':10} longest gaps: {' '.join(f'{v:.0f}' for v in longest)}")
    print(f"load average (1, 5, 15 min) before {load[0]}, after {load[1]}")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--program", action="append", metavar="NAME=PATH")
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--seconds", type=float, default=3.0)
    p.add_argument("--warm", action="store_true", help="one font cache for every run, filled beforehand")
    args = p.parse_args()
    programs = parse_programs(args.program)
    load_before = os.getloadavg()
    outcomes = {name: [] for name, _ in programs}
    with tempfile.TemporaryDirectory() as tmp:
        shim = build_shim(tmp)
        display, xvfb = start_xvfb()
        env = dict(os.environ, DISPLAY=f":{display}", LD_PRELOAD=shim,
                   PRESENT_CLOCK_X=str(MIDDLE[0]), PRESENT_CLOCK_Y=str(MIDDLE[1]))
        for name in ("XSCREENSAVER_WINDOW", "WAYLAND_DISPLAY"):
            env.pop(name, None)
        log = os.path.join(tmp, "presents")
        try:
            if args.warm:
                run_once(programs[0][1], cold_font_env(env, os.path.join(tmp, "warm")), args.seconds, log)
            for run in range(args.runs):
                shift = run % len(programs)
                for name, argv in programs[shift:] + programs[:shift]:
                    folder = os.path.join(tmp, "warm" if args.warm else f"cold-{name}-{run}")
                    outcome = run_once(argv, cold_font_env(env, folder), args.seconds, log)
                    outcomes[name].append(outcome)
                    shown = outcome if isinstance(outcome, str) else \
                        f"longest gap {outcome['longest']:.0f} ms, first picture {outcome['first']:.0f} ms"
                    print(f"  run {run + 1} {name}: {shown}", file=sys.stderr)
        finally:
            xvfb.terminate()
            xvfb.wait()
    load_after = os.getloadavg()
    report(programs, outcomes, args.seconds, args.runs, args.warm,
           tuple(" ".join(f"{v:.2f}" for v in load) for load in (load_before, load_after)))


if __name__ == "__main__":
    main()
