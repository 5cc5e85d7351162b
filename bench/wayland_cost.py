#!/usr/bin/env python3
"""What the saver costs on a Wayland desktop, beside mpv drawing the same animation through
shared memory: CPU of the player and of the compositor in a steady state, and the player's
peak RSS, each on a fresh headless sway with one 1920 x 1080 output (software rendering,
as tests/e2e/wayland_e2e.py runs it; as root, sway runs as that script's test user).

  bench/wayland_cost.py [--saver build/bin/anigif-saver] [--gif build/resources/builtin_animation.gif]
                        [--seconds 20] [--only saver|mpv]

CPU is counted from /proc over the measuring window after a settling period, as a share of
one core; peak RSS is the player's VmHWM at the end.
"""
import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, HERE)
from saver_cost import steady_cost  # noqa: E402
from wayland_e2e import Sway, compositor_user  # noqa: E402


def measure(argv, settle, seconds):
    """(player % of a core, compositor % of a core, player peak RSS in MB)."""
    with Sway(compositor_user()) as sway:
        player = subprocess.Popen(argv, env=sway.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return steady_cost(player, sway.proc.pid, settle, seconds)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--saver", default="build/bin/anigif-saver")
    p.add_argument("--gif", default="build/resources/builtin_animation.gif", help="what mpv plays")
    p.add_argument("--settle", type=float, default=3.0, help="seconds before measuring")
    p.add_argument("--seconds", type=float, default=20.0, help="length of the measuring window")
    p.add_argument("--only", choices=("saver", "mpv"))
    args = p.parse_args()

    players = {
        "saver": [os.path.abspath(args.saver)],
        "mpv": ["mpv", "--vo=wlshm", "--fs", "--loop", "--no-audio", "--no-config", "--really-quiet",
                           os.path.abspath(args.gif)],
    }
    for name, argv in players.items():
        if args.only and name != args.only:
            continue
        player, compositor, rss = measure(argv, args.settle, args.seconds)
        print(f"1920x1080 {name}: player {player:.1f}% + sway {compositor:.1f}% = {player + compositor:.1f}% of a core, "
              f"player peak RSS {rss:.1f} MB")


if __name__ == "__main__":
    main()
