#!/usr/bin/env python3
"""The .scr on a desktop of two monitors, under Wine on an X server of its own: Xorg's dummy
driver with two outputs placed by xrandr, the secondary left of the primary, so that Windows
gives it negative coordinates. Wine reports one monitor per output; the saver must cover
both: its form on the primary, black on the other, and a click there ends it.

Wine learns the monitors when its prefix is made, so this makes a prefix of its own on that
server (its own wineserver too) instead of using the session's.

usage: monitors_e2e_win32.py PATH/TO/anigif-saver.scr WINE
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import saver_e2e  # noqa: E402
from monitors_e2e import BLACK, PRIMARY, SECONDARY, TwoMonitorXorg, grid, label_pixels, monitor_screenshot  # noqa: E402
from saver_e2e_win32 import Program  # noqa: E402


def make_prefix(wine_env):
    subprocess.run(["wineboot", "--init"], env=wine_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=True, timeout=240)
    # Without a window manager, every window close otherwise waits for one.
    subprocess.run(["wine", "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", "N", "/f"],
                   env=wine_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=120)
    subprocess.run(["wineserver", "-w"], env=wine_env, timeout=120)


def check_both_monitors_covered(ctx):
    s = Program(ctx["wine"], ctx["scr"], "/s", env=ctx["env"])
    try:
        s.wait_for_window("Form2", timeout=60)
        time.sleep(2.0)  # the labels are written by the first one-second tick
        pixel = monitor_screenshot(ctx["xs"], PRIMARY)
        assert label_pixels(pixel) > 100, "no labels on the primary monitor"
        pixel = monitor_screenshot(ctx["xs"], SECONDARY)
        lit = [(x, y) for x, y in grid(SECONDARY) if pixel(x, y) != BLACK]
        assert not lit, f"the other monitor is not black at {lit[:5]}"
        saver_e2e.run_x_client(["xdotool", "mousemove", "500", "400", "click", "1"], env=ctx["env"])
        assert s.exited_within(5.0), "a click on the other monitor did not end the saver"
        assert s.proc.returncode == 0, f"exit code {s.proc.returncode}"
    finally:
        s.kill()


def main():
    ctx = {"scr": sys.argv[1], "wine": sys.argv[2]}
    if saver_e2e.missing_tools(("Xorg", "xrandr", "xdotool", "xwd", "wineboot", "wineserver"),
                               "install xserver-xorg-core, xserver-xorg-video-dummy, x11-xserver-utils, xdotool, "
                               "x11-apps and wine"):
        return 1
    with tempfile.TemporaryDirectory() as folder:
        with TwoMonitorXorg(folder) as xs:
            env = xs.env()
            env.update(WINEPREFIX=os.path.join(folder, "prefix"), WINEDEBUG="-all",
                       WINEDLLOVERRIDES="mscoree,mshtml=")
            ctx.update(xs=xs, env=env)
            # The window look-ups of the session's checks ask the X server DISPLAY names.
            os.environ["DISPLAY"] = xs.display
            try:
                make_prefix(env)
                return saver_e2e.run_checks("monitors e2e (Windows)", [check_both_monitors_covered],
                                            lambda check: check(ctx))
            finally:
                subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    sys.exit(main())
