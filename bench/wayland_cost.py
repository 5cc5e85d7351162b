#!/usr/bin/env python3
"""What the saver costs on a Wayland desktop, beside mpv drawing the same animation through
shared memory: CPU of the player and of the compositor in a steady state, and the player's
peak RSS, each on a fresh headless sway with one 1920 x 1080 output or more (software
rendering, as tests/e2e/wayland_e2e.py runs it; as root, sway runs as that script's test user).

  bench/wayland_cost.py [--saver build/bin/anigif-saver] [--gif build/resources/builtin_animation.gif]
                        [--seconds 20] [--only saver|mpv] [--outputs N] [--hidden] [-- SAVER ARGUMENTS]

Arguments after -- go to the saver (`--saver build/bin/anigif -- saver cat.gif --monitors each`).
--hidden runs the saver on a sway nested in the headless one, whose one 1920 x 1080 output is
a window of the outer sway moved out of sight (its scratchpad): an output that asks for no pictures, as
one that is off or covered. The nested sway's CPU is counted as the compositor's.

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
from saver_e2e import APPEAR, poll  # noqa: E402
from wayland_e2e import Sway, compositor_user  # noqa: E402
from wayland_monitors_e2e import hidden_in_scratchpad, nested_in  # noqa: E402


def measure(argv, settle, seconds, outputs, size=(1920, 1080)):
    """(player % of a core, compositor % of a core, player peak RSS in MB), on outputs of `size`."""
    with Sway(compositor_user(), outputs, size) as sway:
        player = subprocess.Popen(argv, env=sway.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return steady_cost(player, sway.proc.pid, settle, seconds)


def measure_hidden(argv, settle, seconds):
    """As measure, on a nested sway whose output the outer sway does not show."""
    with Sway(compositor_user()) as outer, nested_in(outer, 1920, 1080) as sway:
        player = subprocess.Popen(argv, env=sway.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        outer.msg('[title="wlroots - WL-1"]', "move", "scratchpad")
        assert poll(lambda: hidden_in_scratchpad(outer.query("get_tree")), APPEAR), \
            "the nested output did not go to the scratchpad"
        return steady_cost(player, sway.proc.pid, settle, seconds)


def main():
    argv = sys.argv[1:]
    passed = argv[argv.index("--") + 1:] if "--" in argv else []
    argv = argv[:argv.index("--")] if "--" in argv else argv
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--saver", default="build/bin/anigif-saver")
    p.add_argument("--gif", default="build/resources/builtin_animation.gif", help="what mpv plays")
    p.add_argument("--settle", type=float, default=3.0, help="seconds before measuring")
    p.add_argument("--seconds", type=float, default=20.0, help="length of the measuring window")
    p.add_argument("--only", choices=("saver", "mpv"))
    p.add_argument("--outputs", type=int, default=1, help="1920 x 1080 outputs side by side")
    p.add_argument("--hidden", action="store_true", help="one output that asks for no pictures")
    args = p.parse_args(argv)

    players = {
        "saver": [os.path.abspath(args.saver), *passed],
        "mpv": ["mpv", "--vo=wlshm", "--fs", "--loop", "--no-audio", "--no-config", "--really-quiet",
                           os.path.abspath(args.gif)],
    }
    where = "one hidden output" if args.hidden else f"{args.outputs} x 1920x1080"
    for name, command in players.items():
        if args.only and name != args.only:
            continue
        if args.hidden:
            player, compositor, rss = measure_hidden(command, args.settle, args.seconds)
        else:
            player, compositor, rss = measure(command, args.settle, args.seconds, args.outputs)
        print(f"{where} {name}: player {player:.1f}% + sway {compositor:.1f}% = {player + compositor:.1f}% of a core, "
              f"player peak RSS {rss:.1f} MB")


if __name__ == "__main__":
    main()
