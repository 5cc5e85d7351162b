#!/usr/bin/env python3
"""The .scr on a desktop of two monitors, under Wine on an X server of its own: Xorg's dummy
driver with two outputs placed by xrandr, the secondary left of the primary, so that Windows
gives it negative coordinates. Wine reports one monitor per output; the saver must cover
both: its form on the primary, black on the other, and a click there ends it.

Wine learns the monitors when its prefix is made, so this makes a prefix of its own on that
server (its own wineserver too) instead of using the session's.

The saver of the user's own GIF (anigif-gif.scr) is run there too, in its default mode: a
picture on each monitor.

usage: monitors_e2e_win32.py PATH/TO/anigif-saver.scr WINE PATH/TO/anigif-gif.scr PATH/TO/preview_host.exe
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import saver_e2e  # noqa: E402
from monitors_e2e import (BLACK, PRIMARY, SECONDARY, TwoMonitorXorg, grid, label_pixels,  # noqa: E402
                          monitor_screenshot, secondary_label_pixels, top_level_windows)
from saver_e2e_win32 import Program  # noqa: E402
from gif_saver_e2e_win32 import BLUE, RED, SETTINGS, halves_gif, near, reg_answer, windows_path  # noqa: E402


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
        s.wait_for_window("Form2")
        assert saver_e2e.poll(lambda: label_pixels(monitor_screenshot(ctx["xs"], PRIMARY)) > 100, saver_e2e.SHOWN,
                              step=0.2), "no labels on the primary monitor"
        pixel = monitor_screenshot(ctx["xs"], SECONDARY)
        lit = [(x, y) for x, y in grid(SECONDARY) if pixel(x, y) != BLACK]
        assert not lit, f"the other monitor is not black at {lit[:5]}"
        saver_e2e.run_x_client(["xdotool", "mousemove", "500", "400", "click", "1"], env=ctx["env"])
        s.ends_with_zero("a click on the other monitor")
    finally:
        s.kill()


def check_own_gif_on_each_monitor(ctx):
    """anigif-gif.scr with no monitors setting stored: the GIF filled to each monitor, and the
    clock and date on both."""
    gif = os.path.join(ctx["dir"], "halves.gif")
    with open(gif, "wb") as f:
        f.write(halves_gif())
    for setting in (["Path", "/d", windows_path(gif)], ["Stretch", "/t", "REG_DWORD", "/d", "2"]):
        reg_answer(ctx, "add", SETTINGS, "/v", *setting, "/f")
    s = Program(ctx["wine"], ctx["gif_scr"], "/s", env=ctx["env"])
    try:
        s.wait_for_window("Form2")
        seen = {}

        def labels_on_both(pixel):
            seen["primary"], seen["other"] = label_pixels(pixel), secondary_label_pixels(pixel)
            return min(seen.values()) > 100
        pixel = saver_e2e.shot_where(lambda: saver_e2e.screenshot(ctx["xs"])[2], labels_on_both)
        assert pixel, f"label pixels on the primary monitor {seen['primary']}, on the other {seen['other']}"
        for monitor in (PRIMARY, SECONDARY):
            x, y, w, h = monitor
            left, right = pixel(x + w // 4, y + h // 2), pixel(x + 3 * w // 4, y + h // 2)
            assert near(left, RED) and near(right, BLUE), f"monitor {monitor} shows {left} and {right}, not the GIF"
        saver_e2e.run_x_client(["xdotool", "mousemove", "500", "400", "click", "1"], env=ctx["env"])
        s.ends_with_zero("a click on the other monitor")
    finally:
        s.kill()


def check_display_change_survived(ctx):
    """Windows tells the saver the monitors changed (WM_DISPLAYCHANGE, sent to every top-level
    window as Windows sends it): the saver lists them again and covers them as before, and a
    click on the other monitor still ends it. Wine lists the monitors its prefix was made
    with, so none really comes or goes here: covering a list that did change is the display's
    unit test's to check."""
    s = Program(ctx["wine"], ctx["scr"], "/s", env=ctx["env"])
    try:
        s.wait_for_window("Form2")
        assert saver_e2e.poll(lambda: label_pixels(monitor_screenshot(ctx["xs"], PRIMARY)) > 100, saver_e2e.SHOWN,
                              step=0.2), "no labels on the primary monitor"
        before = top_level_windows(ctx["xs"])
        sent = subprocess.run([ctx["wine"], ctx["preview_host"], "displaychange"], env=ctx["env"], text=True,
                              capture_output=True, timeout=120)
        assert "displaychange sent" in sent.stdout, f"the message was not sent: {sent.stdout} {sent.stderr}"
        assert s.proc.poll() is None, f"the saver ended: {s.stderr()}"

        def covered_as_before():
            pixel = monitor_screenshot(ctx["xs"], SECONDARY)
            return (top_level_windows(ctx["xs"]) == before and all(pixel(x, y) == BLACK for x, y in grid(SECONDARY))
                    and label_pixels(monitor_screenshot(ctx["xs"], PRIMARY)) > 100)
        assert saver_e2e.poll(covered_as_before, saver_e2e.SHOWN, step=0.2), \
            f"not covered as before: {before} then {top_level_windows(ctx['xs'])}"
        saver_e2e.run_x_client(["xdotool", "mousemove", "500", "400", "click", "1"], env=ctx["env"])
        s.ends_with_zero("a click on the other monitor after the change")
    finally:
        s.kill()


def main():
    ctx = {"scr": sys.argv[1], "wine": sys.argv[2], "gif_scr": sys.argv[3], "preview_host": sys.argv[4]}
    if saver_e2e.missing_tools(("Xorg", "xrandr", "xdotool", "xwd", "wineboot", "wineserver"),
                               "install xserver-xorg-core, xserver-xorg-video-dummy, x11-xserver-utils, xdotool, "
                               "x11-apps and wine"):
        return 1
    with tempfile.TemporaryDirectory() as folder:
        with TwoMonitorXorg(folder) as xs:
            env = xs.env()
            env.update(WINEPREFIX=os.path.join(folder, "prefix"), WINEDEBUG="-all",
                       WINEDLLOVERRIDES="mscoree,mshtml=")
            ctx.update(xs=xs, env=env, dir=folder)
            # The window look-ups of the session's checks ask the X server DISPLAY names.
            os.environ["DISPLAY"] = xs.display
            try:
                make_prefix(env)
                return saver_e2e.run_checks("monitors e2e (Windows)",
                                            [check_both_monitors_covered, check_own_gif_on_each_monitor,
                                             check_display_change_survived],
                                            lambda check: check(ctx))
            finally:
                subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    sys.exit(main())
