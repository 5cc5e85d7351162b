#!/usr/bin/env python3
"""What the running saver costs a desktop: its peak RSS, and the CPU it and the X server use
in a steady state, under Xvfb at a given screen size, or on the two-monitor Xorg of the
end-to-end tests (1024x768 left of a 1280x1024 primary).

  bench/saver_cost.py [--saver build/bin/anigif-saver] [--size 3840x2160] [--seconds 20]
  bench/saver_cost.py --two-monitors --saver build/bin/anigif -- saver cat.gif --monitors each

Arguments after -- go to the saver.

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


def steady_cost(program, server_pid, settle, seconds):
    """(program % of a core, display server % of a core, program peak RSS MB) over `seconds`
    after `settle` seconds; the program is ended afterwards."""
    try:
        time.sleep(settle)
        if program.poll() is not None:
            sys.exit(f"{program.args[0]} ended early (exit code {program.returncode})")
        p0, x0, t0 = cpu_seconds(program.pid), cpu_seconds(server_pid), time.monotonic()
        time.sleep(seconds)
        p1, x1, t1 = cpu_seconds(program.pid), cpu_seconds(server_pid), time.monotonic()
        rss = peak_rss_mb(program.pid)
    finally:
        program.terminate()
        program.wait()
    wall = t1 - t0
    return 100 * (p1 - p0) / wall, 100 * (x1 - x0) / wall, rss


def measure(args, command, env, server_pid, cwd):
    """(saver %, X server %, saver peak RSS MB) of `command` run against the server."""
    env = dict(env)
    env.pop("XSCREENSAVER_WINDOW", None)
    saver = subprocess.Popen(command, env=env, cwd=cwd, stderr=subprocess.DEVNULL)
    return steady_cost(saver, server_pid, args.settle, args.seconds)


def on_xvfb(args, command, tmp):
    display = free_display()
    xvfb = subprocess.Popen(["Xvfb", f":{display}", "-screen", "0", f"{args.size}x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(100):
            if os.path.exists(f"/tmp/.X11-unix/X{display}"):
                break
            time.sleep(0.05)
        return measure(args, command, dict(os.environ, DISPLAY=f":{display}"), xvfb.pid, tmp)
    finally:
        xvfb.terminate()
        xvfb.wait()


def on_two_monitors(args, command, tmp):
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
    import monitors_e2e  # noqa: E402  the end-to-end tests' own fixture

    with monitors_e2e.TwoMonitorXorg(tmp) as xs:
        return measure(args, command, xs.env(), xs.proc.pid, tmp)


def split_argv(marker):
    """(the command line before `marker`, what follows it), without the program name."""
    argv = sys.argv[1:]
    if marker not in argv:
        return argv, []
    return argv[:argv.index(marker)], argv[argv.index(marker) + 1:]


def main():
    argv, saver_args = split_argv("--")
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--saver", default="build/bin/anigif-saver")
    p.add_argument("--size", default="1920x1080")
    p.add_argument("--two-monitors", action="store_true", help="on the two-monitor Xorg instead of Xvfb")
    p.add_argument("--settle", type=float, default=3.0, help="seconds before measuring")
    p.add_argument("--seconds", type=float, default=20.0, help="length of the measuring window")
    args = p.parse_args(argv)

    command = [os.path.abspath(args.saver), *saver_args]
    with tempfile.TemporaryDirectory() as tmp:
        saver_pct, x_pct, rss = (on_two_monitors if args.two_monitors else on_xvfb)(args, command, tmp)
    where = "two monitors" if args.two_monitors else args.size
    print(f"{where}: saver {saver_pct:.1f}% + X server {x_pct:.1f}% = {saver_pct + x_pct:.1f}% of a core, "
          f"saver peak RSS {rss:.1f} MB")


if __name__ == "__main__":
    main()
