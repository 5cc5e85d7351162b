#!/usr/bin/env python3
"""What the running saver costs a desktop: its peak RSS, and the CPU it and the X server use
in a steady state, under Xvfb at a given screen size.

  bench/saver_cost.py [--saver build/bin/anigif-saver] [--size 3840x2160] [--seconds 20]

CPU is counted from /proc over the measuring window after a settling period, as a share of
one core; peak RSS is the saver's VmHWM at the end.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime


def peak_rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return 0.0


def free_display():
    for n in range(90, 190):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return n
    sys.exit("no free X display number")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--saver", default="build/bin/anigif-saver")
    p.add_argument("--size", default="1920x1080")
    p.add_argument("--settle", type=float, default=3.0, help="seconds before measuring")
    p.add_argument("--seconds", type=float, default=20.0, help="length of the measuring window")
    args = p.parse_args()

    display = free_display()
    with tempfile.TemporaryDirectory() as tmp:
        xvfb = subprocess.Popen(["Xvfb", f":{display}", "-screen", "0", f"{args.size}x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            for _ in range(100):
                if os.path.exists(f"/tmp/.X11-unix/X{display}"):
                    break
                time.sleep(0.05)
            env = dict(os.environ, DISPLAY=f":{display}")
            env.pop("XSCREENSAVER_WINDOW", None)
            saver = subprocess.Popen([os.path.abspath(args.saver)], env=env, cwd=tmp, stderr=subprocess.DEVNULL)
            try:
                time.sleep(args.settle)
                if saver.poll() is not None:
                    sys.exit(f"the saver ended early (exit code {saver.returncode})")
                s0, x0, t0 = cpu_seconds(saver.pid), cpu_seconds(xvfb.pid), time.monotonic()
                time.sleep(args.seconds)
                s1, x1, t1 = cpu_seconds(saver.pid), cpu_seconds(xvfb.pid), time.monotonic()
                rss = peak_rss_mb(saver.pid)
            finally:
                saver.terminate()
                saver.wait()
        finally:
            xvfb.terminate()
            xvfb.wait()
    wall = t1 - t0
    saver_pct, x_pct = 100 * (s1 - s0) / wall, 100 * (x1 - x0) / wall
    print(f"{args.size}: saver {saver_pct:.1f}% + X server {x_pct:.1f}% = {saver_pct + x_pct:.1f}% of a core, "
          f"saver peak RSS {rss:.1f} MB")


if __name__ == "__main__":
    main()
