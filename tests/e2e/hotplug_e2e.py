#!/usr/bin/env python3
"""End-to-end checks of a monitor that comes and goes while the saver runs, on the two-monitor
Xorg of monitors_e2e: the secondary output is off as the saver starts, switched on with xrandr
and off again. Once on, its part of the desktop shows what the mode says (each: the GIF with
the clock and date; span: the GIF spread over both; primary and the built-in saver: black);
once off, the saver runs on and a key still ends it with exit code 0.

usage: hotplug_e2e.py PATH/TO/anigif PATH/TO/anigif-saver
"""
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import saver_e2e  # noqa: E402
from anigif_saver_e2e import LEFT_RGB, RIGHT_RGB, AnigifSaver, halves_gif  # noqa: E402
from monitors_e2e import (BLACK, FRAMEBUFFER, PRIMARY, SECONDARY, TwoMonitorXorg, grid,  # noqa: E402
                          secondary_label_pixels, top_level_windows)


# xrandr moves what stays to the desktop's left edge when an output goes: alone, the primary
# monitor is here, and the saver's form must follow it there and back.
PRIMARY_ALONE = (0, 0, PRIMARY[2], PRIMARY[3])


def switch_secondary(xs, on):
    """The secondary output on at its place left of the primary, or off."""
    x, y, w, h = PRIMARY if on else PRIMARY_ALONE
    sx, sy, sw, sh = SECONDARY
    secondary = ["--mode", f"{sw}x{sh}", "--pos", f"{sx}x{sy}"] if on else ["--off"]
    saver_e2e.run_x_client(
        ["xrandr", "--fb", f"{FRAMEBUFFER[0]}x{FRAMEBUFFER[1]}", "--output", "DUMMY0", "--mode", f"{w}x{h}",
         "--pos", f"{x}x{y}", "--primary", "--output", "DUMMY1", *secondary], env=xs.env())
    listed = saver_e2e.run_x_client(["xrandr", "--listmonitors"], env=xs.env(), text=True).stdout
    assert listed.startswith(f"Monitors: {2 if on else 1}") and f"+{x}+{y}" in listed, \
        f"xrandr did not switch the output:\n{listed}"


def labels(pixel, monitor):
    """Label pixels where the form puts its clock and date on a 1280 x 1024 monitor."""
    x, y, _, h = monitor
    return saver_e2e.count_label_pixels(pixel, x + 440, x + 840, y + 980, y + h - 16)


def black(pixel):
    return all(pixel(x, y) == BLACK for x, y in grid(SECONDARY))


def gif_and_labels(pixel):
    """The GIF fitted to the 1024 x 768 monitor (all of it) and its own clock and date."""
    return pixel(300, 400) == LEFT_RGB and pixel(800, 400) == RIGHT_RGB and secondary_label_pixels(pixel) > 100


def spread_gif(pixel):
    """The GIF filled over both monitors: its left half reaches over the whole secondary."""
    return pixel(300, 400) == LEFT_RGB and pixel(900, 400) == LEFT_RGB


BOTH = (0, 0, FRAMEBUFFER[0], FRAMEBUFFER[1])


def covered_as(s, windows, monitor, shows=None):
    """A condition: the saver runs, its windows are exactly `windows`, the form's labels are
    on `monitor`, and the secondary shows what `shows` looks for. When it holds, its value is
    the moment the last screenshot it looked at was taken: reading the pixels takes longer
    than the saver does, and is not the saver's time."""
    def holds():
        assert s.proc.poll() is None, f"the saver ended: {s.stderr()}"
        found = top_level_windows(s.xs)
        if set(found) != set(windows):
            return None
        areas = {covering(found, monitor), covering(found, SECONDARY)}
        if None in areas:
            return None
        shots = {area: shot_of(s.xs, found, area) for area in areas}
        taken = time.monotonic()
        if labels(shots[covering(found, monitor)], monitor) <= 100:
            return None
        if shows and not shows(shots[covering(found, SECONDARY)]):
            return None
        return taken
    return holds


def covering(windows, monitor):
    """The smallest of `windows` over all of `monitor`."""
    mx, my, mw, mh = monitor
    over = [(x, y, w, h) for x, y, w, h in windows if x <= mx and y <= my and x + w >= mx + mw and y + h >= my + mh]
    return min(over, key=lambda r: r[2] * r[3]) if over else None


def shot_of(xs, windows, area):
    """The window over `area`, by desktop pixels."""
    _, _, pixel = saver_e2e.screenshot(xs, windows[area])
    return lambda px, py: pixel(px - area[0], py - area[1])


def comes_and_goes(s, windows, shows, what):
    """The secondary switched on and off under the running saver `s`: once on, the saver's
    windows are `windows` and the secondary shows `shows`; the form keeps to the primary
    wherever it is, and a key ends the saver after the secondary has gone."""
    xs = s.xs
    s.wait_for_window()
    assert saver_e2e.poll(covered_as(s, [PRIMARY_ALONE], PRIMARY_ALONE), saver_e2e.SHOWN, step=0.2), \
        f"not the form alone on the one monitor: {top_level_windows(xs)}"
    switch_secondary(xs, True)
    started = time.monotonic()
    seen = saver_e2e.poll(covered_as(s, windows, PRIMARY, shows), saver_e2e.SHOWN, step=0.02)
    assert seen, f"the monitor that came does not show {what}: {top_level_windows(xs)}"
    print(f"  the monitor that came shows {what}: seen {(seen - started) * 1000:.0f} ms after xrandr")
    switch_secondary(xs, False)
    started = time.monotonic()
    seen = saver_e2e.poll(covered_as(s, [PRIMARY_ALONE], PRIMARY_ALONE), saver_e2e.SHOWN, step=0.02)
    assert seen, f"the saver did not go back to the one monitor: {top_level_windows(xs)}"
    print(f"  back on the one monitor: seen {(seen - started) * 1000:.0f} ms after xrandr")
    assert not s.exited_within(0.3), f"the saver ended when the monitor went: {s.stderr()}"
    s.xdotool("key", "space")
    s.ends_with_zero("a key once the monitor had gone")


def check_each_mode(anigif, xs, gif):
    switch_secondary(xs, False)
    s = AnigifSaver(anigif, [gif, "--monitors", "each"], xs)
    try:
        comes_and_goes(s, [BOTH], gif_and_labels, "the GIF with its clock and date")
    finally:
        s.kill()


def check_span_mode(anigif, xs, gif):
    switch_secondary(xs, False)
    s = AnigifSaver(anigif, [gif, "--monitors", "span", "--stretch", "2"], xs)
    try:
        comes_and_goes(s, [BOTH], spread_gif, "the GIF spread over both monitors")
    finally:
        s.kill()


def check_primary_mode(anigif, xs, gif):
    switch_secondary(xs, False)
    s = AnigifSaver(anigif, [gif, "--monitors", "primary"], xs)
    try:
        comes_and_goes(s, [PRIMARY, SECONDARY], black, "black")
    finally:
        s.kill()


def check_key_as_the_monitor_comes(anigif, xs, gif):
    """A key pressed while the saver is covering the monitor that came is not lost: the
    window that holds the keyboard is moved and resized, never made anew."""
    switch_secondary(xs, False)
    s = AnigifSaver(anigif, [gif, "--monitors", "each"], xs)
    try:
        s.wait_for_window()
        assert saver_e2e.poll(covered_as(s, [PRIMARY_ALONE], PRIMARY_ALONE), saver_e2e.SHOWN, step=0.2), \
            f"not the form alone on the one monitor: {top_level_windows(xs)}"
        switch_secondary(xs, True)
        s.xdotool("key", "space")
        s.ends_with_zero("a key as the monitor came")
    finally:
        s.kill()


def check_built_in_saver(saver, xs):
    switch_secondary(xs, False)
    s = saver_e2e.Saver(saver, xs)
    try:
        comes_and_goes(s, [PRIMARY, SECONDARY], black, "black")
    finally:
        s.kill()


def main():
    anigif, saver = sys.argv[1], sys.argv[2]
    if saver_e2e.missing_two_monitor_xorg(("xdotool", "xwd", "xwininfo")):
        return 1
    checks = [check_each_mode, check_span_mode, check_primary_mode, check_key_as_the_monitor_comes,
              check_built_in_saver]
    with tempfile.TemporaryDirectory() as folder:
        gif = os.path.join(folder, "halves.gif")
        with open(gif, "wb") as f:
            f.write(halves_gif(48, 36))
        with TwoMonitorXorg(folder) as xs:
            def run(check):
                if check is check_built_in_saver:
                    check(saver, xs)
                else:
                    check(anigif, xs, gif)
            return saver_e2e.run_checks("hotplug e2e", checks, run)


if __name__ == "__main__":
    sys.exit(main())
