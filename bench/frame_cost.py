#!/usr/bin/env python3
"""What a frame costs, a build against another, side by side in one run: the saver's CPU
and its display server's, each pair on a display server of its own (Xvfb, or with --wayland
a headless sway), both pairs running at the same time and measured over the same seconds, so
that both meet the same machine load; the rounds alternate which pair starts first.

  bench/frame_cost.py --base OLD/bin/anigif-saver [--saver build/bin/anigif-saver]
                      [--sizes 1920x1080,3840x2160] [--rounds 5] [--seconds 15] [--wayland]

Arguments after -- go to both savers. Each line gives the medians over the rounds; the last
figure of a size is the median of the rounds' ratios (saver + server) of --saver to --base.

CPU is counted over the measuring window after a settling period, as a share of one core:
the time the scheduler ran each thread (/proc/PID/task/*/schedstat, in nanoseconds), which a
program that runs in short bursts between waits needs; the clock ticks that bench/saver_cost.py
counts miss or double such bursts by chance, a few percent of a 15-second window.
"""
import argparse
import contextlib
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def cpu_seconds(pid):
    """CPU time of every thread the process has now, in seconds."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that ended meanwhile
    return total / 1e9


@contextlib.contextmanager
def xvfb(size, display):
    server = subprocess.Popen(["Xvfb", f":{display}", "-screen", "0", f"{size}x24", "-nolisten", "tcp"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(200):
            if os.path.exists(f"/tmp/.X11-unix/X{display}"):
                break
            time.sleep(0.05)
        env = {k: v for k, v in os.environ.items() if k not in ("XSCREENSAVER_WINDOW", "WAYLAND_DISPLAY")}
        yield server.pid, dict(env, DISPLAY=f":{display}")
    finally:
        server.terminate()
        server.wait()


@contextlib.contextmanager
def sway(size, display):
    sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
    from wayland_e2e import Sway, compositor_user  # noqa: E402  (needs sway: imported when asked)

    del display
    width, height = (int(v) for v in size.split("x"))
    with Sway(compositor_user(), 1, (width, height)) as compositor:
        yield compositor.proc.pid, compositor.env()


def free_displays(count):
    found = []
    for n in range(90, 250):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            found.append(n)
            if len(found) == count:
                return found
    sys.exit("no free X display numbers")


def measure_pair(commands, server_of, size, settle, seconds):
    """{name: (saver %, server %)} for the commands run at once, each on its own server."""
    with contextlib.ExitStack() as stack:
        running = {}
        for name, display in zip(commands, free_displays(len(commands))):
            server_pid, env = stack.enter_context(server_of(size, display))
            saver = subprocess.Popen(commands[name], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            stack.callback(lambda p=saver: (p.terminate(), p.wait()))
            running[name] = (saver, server_pid)
        time.sleep(settle)
        for name, (saver, _) in running.items():
            if saver.poll() is not None:
                sys.exit(f"{name} ended early (exit code {saver.returncode})")
        start = {name: (cpu_seconds(s.pid), cpu_seconds(x)) for name, (s, x) in running.items()}
        t0 = time.monotonic()
        time.sleep(seconds)
        end = {name: (cpu_seconds(s.pid), cpu_seconds(x)) for name, (s, x) in running.items()}
        wall = time.monotonic() - t0
    return {name: (100 * (end[name][0] - start[name][0]) / wall, 100 * (end[name][1] - start[name][1]) / wall)
            for name in running}


def main():
    argv = sys.argv[1:]
    passed = argv[argv.index("--") + 1:] if "--" in argv else []
    argv = argv[:argv.index("--")] if "--" in argv else argv
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--base", required=True, help="the saver to compare against")
    p.add_argument("--saver", default="build/bin/anigif-saver")
    p.add_argument("--sizes", default="1920x1080,3840x2160")
    p.add_argument("--rounds", type=int, default=5)
    p.add_argument("--settle", type=float, default=3.0)
    p.add_argument("--seconds", type=float, default=15.0)
    p.add_argument("--wayland", action="store_true", help="on headless sways instead of Xvfb")
    args = p.parse_args(argv)

    builds = {"base": [os.path.abspath(args.base), *passed], "saver": [os.path.abspath(args.saver), *passed]}
    server_of = sway if args.wayland else xvfb
    server_name = "sway" if args.wayland else "X server"
    for size in args.sizes.split(","):
        runs = {name: [] for name in builds}
        ratios = []
        for r in range(args.rounds):
            order = dict(builds) if r % 2 == 0 else dict(reversed(list(builds.items())))
            figures = measure_pair(order, server_of, size, args.settle, args.seconds)
            for name, f in figures.items():
                runs[name].append(f)
            ratios.append(sum(figures["saver"]) / max(sum(figures["base"]), 1e-9))
        for name, figures in runs.items():
            saver = statistics.median(f[0] for f in figures)
            server = statistics.median(f[1] for f in figures)
            total = statistics.median(f[0] + f[1] for f in figures)
            print(f"{size} {name:5}: saver {saver:.2f}% + {server_name} {server:.2f}% = {total:.2f}% of a core "
                  f"(medians of {args.rounds})")
        print(f"{size} ratio saver/base = {statistics.median(ratios):.2f} "
              f"(rounds {', '.join(f'{x:.2f}' for x in ratios)})")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
