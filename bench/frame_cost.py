#!/usr/bin/env python3
"""What a frame costs, a build against another, side by side in one run: the saver's CPU
and the display server's, as bench/saver_cost.py measures them under Xvfb (and, with
--wayland, as bench/wayland_cost.py does on a headless sway), at each screen size asked,
the two builds taking turns so that both meet the same machine.

  bench/frame_cost.py --base OLD/bin/anigif-saver [--saver build/bin/anigif-saver]
                      [--sizes 1920x1080,3840x2160] [--rounds 3] [--seconds 15] [--wayland]

Arguments after -- go to both savers. Each line gives the medians over the rounds; the last
figure of a size is the ratio (saver + server) of --saver to --base, the goal at most 0.6.
"""
import argparse
import os
import statistics
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import saver_cost  # noqa: E402


class Settings:
    """What saver_cost's measuring functions read of their arguments."""

    def __init__(self, size, settle, seconds):
        self.size, self.settle, self.seconds = size, settle, seconds


def on_xvfb(command, size, settle, seconds):
    with tempfile.TemporaryDirectory() as tmp:
        saver, server, _ = saver_cost.on_xvfb(Settings(size, settle, seconds), command, tmp)
    return saver, server


def on_sway(command, size, settle, seconds):
    import wayland_cost  # noqa: E402  (needs sway; imported only when asked)

    width, height = (int(v) for v in size.split("x"))
    saver, server, _ = wayland_cost.measure(command, settle, seconds, 1, (width, height))
    return saver, server


def main():
    argv = sys.argv[1:]
    passed = argv[argv.index("--") + 1:] if "--" in argv else []
    argv = argv[:argv.index("--")] if "--" in argv else argv
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--base", required=True, help="the saver to compare against")
    p.add_argument("--saver", default="build/bin/anigif-saver")
    p.add_argument("--sizes", default="1920x1080,3840x2160")
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--settle", type=float, default=3.0)
    p.add_argument("--seconds", type=float, default=15.0)
    p.add_argument("--wayland", action="store_true", help="on a headless sway instead of Xvfb")
    args = p.parse_args(argv)

    builds = {"base": [os.path.abspath(args.base), *passed], "saver": [os.path.abspath(args.saver), *passed]}
    measure = on_sway if args.wayland else on_xvfb
    server_name = "sway" if args.wayland else "X server"
    for size in args.sizes.split(","):
        runs = {name: [] for name in builds}
        for r in range(args.rounds):
            # Alternate which goes first, so neither always follows the other.
            order = list(builds) if r % 2 == 0 else list(reversed(builds))
            for name in order:
                runs[name].append(measure(builds[name], size, args.settle, args.seconds))
        totals = {}
        for name, figures in runs.items():
            saver = statistics.median(f[0] for f in figures)
            server = statistics.median(f[1] for f in figures)
            totals[name] = statistics.median(f[0] + f[1] for f in figures)
            print(f"{size} {name:5}: saver {saver:.2f}% + {server_name} {server:.2f}% = {totals[name]:.2f}% of a core "
                  f"(medians of {args.rounds})")
        print(f"{size} ratio saver/base = {totals['saver'] / max(totals['base'], 1e-9):.2f}")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
