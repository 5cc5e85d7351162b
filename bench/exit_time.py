#!/usr/bin/env python3
"""How soon the saver ends once it is told to, at chosen moments of its run under Xvfb: from
the signal (TERM, INT, HUP) or the input (a key, a click, mouse movement 1.1 s after the
first) to the process's exit, as the median and worst of --runs runs, with its exit code.

  bench/exit_time.py [--anigif build/bin/anigif] [--runs 5] [--only CASE]

The cases: a 1920x1080 GIF of 40 frames decoding into the full strip (`--frame-memory
4096`), told at 0.3, 0.6 and 1.0 s, while it reads, indexes and decodes; the built-in
animation (anigif-saver) told at 0.1 and 0.3 s; a folder of three such GIFs changing every
second, told at 1.1 and 1.6 s, while the next one is read and loaded, and a key at three
moments of its turns. Input goes to the saver's window with xdotool, half a second after it
is shown unless the case says later. The samples are made with make_sample_gif
and kept under a temporary folder for later runs.
"""
import argparse
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from saver_cost import free_display

SIZE = "1920x1080"
TIMEOUT = 10.0  # a saver that has not ended by then counts as that


def sample(maker, cache, name, frames):
    path = os.path.join(cache, f"{name}.gif")
    if not os.path.exists(path):
        subprocess.run([maker, path + ".part", "1920", "1080", str(frames), "noise"], check=True,
                       stdout=subprocess.DEVNULL)
        os.replace(path + ".part", path)
    return path


def window_shown(env):
    """True once a saver window is mapped (xdotool finds a visible window of its name)."""
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Form2"], env=env,
                       capture_output=True, text=True)
    return r.returncode == 0 and r.stdout.strip() != ""


SIGNALS = ("TERM", "INT", "HUP")


def tell(how, proc, env, at):
    """Tells the saver to end: a signal `at` seconds after the start, input `at` seconds
    (at least half a second) after its window is shown. Returns the moment it was told."""
    if how in SIGNALS:
        time.sleep(at)
        told = time.perf_counter()
        proc.send_signal(getattr(signal, "SIG" + how))
        return told
    deadline = time.perf_counter() + TIMEOUT
    while not window_shown(env) and time.perf_counter() < deadline:
        time.sleep(0.02)
    time.sleep(max(at, 0.5))  # the window mapped is not yet the window focused
    xdotool = ["xdotool"]
    if how == "key":
        told = time.perf_counter()
        subprocess.run(xdotool + ["key", "shift"], env=env, check=True)
    elif how == "click":
        subprocess.run(xdotool + ["mousemove", "960", "400"], env=env, check=True)
        time.sleep(0.05)
        told = time.perf_counter()
        subprocess.run(xdotool + ["click", "1"], env=env, check=True)
    else:  # late movement: the first move starts the 1.1 s, the one after it ends the saver
        subprocess.run(xdotool + ["mousemove", "300", "300"], env=env, check=True)
        time.sleep(1.2)
        told = time.perf_counter()
        subprocess.run(xdotool + ["mousemove", "700", "600"], env=env, check=True)
    return told


def run_once(argv, env, at, how):
    """(seconds from being told to the exit, exit code) of one run."""
    proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        told = tell(how, proc, env, at)
        code = proc.wait(timeout=TIMEOUT)
        return time.perf_counter() - told, code
    except subprocess.TimeoutExpired:
        return TIMEOUT, None
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def cases(args, cache):
    anigif = args.anigif
    saver = os.path.join(os.path.dirname(anigif), "anigif-saver")
    big = sample(args.maker, cache, "1080p-40", 40)
    folder = os.path.join(cache, "folder")
    os.makedirs(folder, exist_ok=True)
    for name, frames in (("a", 40), ("b", 30), ("c", 20)):
        link = os.path.join(folder, f"{name}.gif")
        if not os.path.exists(link):
            os.symlink(sample(args.maker, cache, f"1080p-{frames}", frames), link)
    full_strip = [anigif, "saver", big, "--frame-memory", "4096"]
    turns = [anigif, "saver", folder, "--change-after", "1", "--frame-memory", "4096"]
    table = []
    for at in (0.3, 0.6, 1.0):
        table.append((f"1080p x40 full strip, TERM at {at} s", full_strip, at, "TERM"))
    for how in ("INT", "HUP"):
        table.append((f"1080p x40 full strip, {how} at 0.6 s", full_strip, 0.6, how))
    for how in ("key", "click", "late movement"):
        table.append((f"1080p x40 full strip, {how} once shown", full_strip, 0.0, how))
    for at in (0.1, 0.3):
        table.append((f"built-in animation, TERM at {at} s", [saver], at, "TERM"))
    table.append(("built-in animation, key once shown", [saver], 0.0, "key"))
    for at in (1.1, 1.6):
        table.append((f"folder changing every 1 s, TERM at {at} s", turns, at, "TERM"))
    for at in (1.1, 1.4, 1.7):
        table.append((f"folder changing every 1 s, key {at} s after shown", turns, at, "key"))
    return table


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--anigif", default="build/bin/anigif")
    p.add_argument("--maker", default=None, help="make_sample_gif (default: beside --anigif)")
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--only", action="append", metavar="TEXT", help="cases whose name holds TEXT")
    p.add_argument("--cache", default=os.path.join(tempfile.gettempdir(), "anigif-exit-time"))
    args = p.parse_args()
    args.maker = args.maker or os.path.join(os.path.dirname(args.anigif), "make_sample_gif")
    os.makedirs(args.cache, exist_ok=True)

    display = free_display()
    xvfb = subprocess.Popen(["Xvfb", f":{display}", "-screen", "0", f"{SIZE}x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ, DISPLAY=f":{display}")
    env.pop("WAYLAND_DISPLAY", None)
    env.pop("XSCREENSAVER_WINDOW", None)
    try:
        deadline = time.monotonic() + 10
        while not os.path.exists(f"/tmp/.X11-unix/X{display}") and time.monotonic() < deadline:
            time.sleep(0.05)
        print(f"{'case':55} {'median ms':>10} {'worst ms':>9}  exit codes")
        worst_all = 0.0
        for name, argv, at, how in cases(args, args.cache):
            if args.only and not any(text in name for text in args.only):
                continue
            results = [run_once(argv, env, at, how) for _ in range(args.runs)]
            times = [t * 1000 for t, _ in results]
            codes = sorted({str(c) for _, c in results})
            worst_all = max(worst_all, max(times))
            print(f"{name:55} {statistics.median(times):10.0f} {max(times):9.0f}  {','.join(codes)}", flush=True)
        print(f"worst of all = {worst_all:.0f} ms")
    finally:
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    sys.exit(main())
