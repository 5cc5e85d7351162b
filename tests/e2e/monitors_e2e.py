#!/usr/bin/env python3
"""End-to-end checks of `anigif saver` on a real two-monitor X server (Xorg with the dummy
driver, two outputs switched on and placed with xrandr): what covers each monitor in every
--monitors mode, input on either monitor ending the saver, and the keyboard and pointer
grab that keeps keys out of other programs whatever happens to the focus.

usage: monitors_e2e.py PATH/TO/anigif
"""
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import saver_e2e  # noqa: E402
from anigif_saver_e2e import LEFT_RGB, RIGHT_RGB, AnigifSaver, halves_gif  # noqa: E402

# The secondary monitor left of the primary, so that the primary does not start at 0,0 and
# a mix-up of the two shows.
SECONDARY = (0, 0, 1024, 768)
PRIMARY = (1024, 0, 1280, 1024)
FRAMEBUFFER = (2304, 1024)
BLACK = (0, 0, 0)

XORG_CONF = """Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 256000
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual 2304 1024
    EndSubSection
EndSection
"""


class TwoMonitorXorg(saver_e2e.XServer):
    """Xorg with the dummy driver on a free display, its config in a temporary folder."""

    def __init__(self, folder):
        super().__init__()
        self.folder = folder

    def __enter__(self):
        conf = os.path.join(self.folder, "xorg.conf")
        with open(conf, "w") as f:
            f.write(XORG_CONF)
        os.makedirs(os.path.join(self.folder, "conf.d"), exist_ok=True)
        rfd, wfd = os.pipe()
        self.proc = subprocess.Popen(
            ["Xorg", "-displayfd", str(wfd), "-noreset", "-nolisten", "tcp", "-config", conf,
             "-configdir", os.path.join(self.folder, "conf.d"), "-logfile", os.path.join(self.folder, "Xorg.log")],
            pass_fds=(wfd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(wfd)
        with os.fdopen(rfd) as r:
            number = r.readline().strip()
        if not number:
            raise RuntimeError("Xorg did not start; see " + os.path.join(self.folder, "Xorg.log"))
        self.display = ":" + number
        self.place_monitors()
        return self

    def place_monitors(self):
        x, y, w, h = PRIMARY
        sx, sy, sw, sh = SECONDARY
        saver_e2e.run_x_client(["xrandr", "--addmode", "DUMMY1", f"{sw}x{sh}"], env=self.env())
        saver_e2e.run_x_client(
            ["xrandr", "--fb", f"{FRAMEBUFFER[0]}x{FRAMEBUFFER[1]}",
             "--output", "DUMMY0", "--mode", f"{w}x{h}", "--pos", f"{x}x{y}", "--primary",
             "--output", "DUMMY1", "--mode", f"{sw}x{sh}", "--pos", f"{sx}x{sy}"], env=self.env())
        listed = saver_e2e.run_x_client(["xrandr", "--listmonitors"], env=self.env(), text=True).stdout
        assert listed.startswith("Monitors: 2"), f"xrandr did not make two monitors:\n{listed}"

    def env(self):
        e = super().env()
        e.pop("XSCREENSAVER_WINDOW", None)
        return e


def grid(area, step=61):
    x0, y0, w, h = area
    return [(x, y) for y in range(y0 + 20, y0 + h - 20, step) for x in range(x0 + 20, x0 + w - 20, step)]


# The frame the form draws just inside a monitor's edge, 15 pixels wide, is in the labels' colour.
FRAME = 15


def label_pixels(pixel):
    """Label text on the primary monitor: its labels span x 453..826 and y 984..1017 of it."""
    x, y, _, h = PRIMARY
    return saver_e2e.count_label_pixels(pixel, x + 440, x + 840, y + 980, y + h - FRAME - 1)


def secondary_label_pixels(pixel):
    """Label text on the other monitor, laid out as the primary's: x 325..698, y 728..761."""
    x, y, _, h = SECONDARY
    return saver_e2e.count_label_pixels(pixel, x + 310, x + 712, y + 724, y + h - FRAME - 1)


def start(anigif, xs, gif, *options):
    """The saver started, with its labels drawn on the primary monitor."""
    s = AnigifSaver(anigif, [gif, *options], xs)
    s.wait_for_window()
    started = time.monotonic()
    assert saver_e2e.poll(lambda: label_pixels(monitor_screenshot(xs, PRIMARY)) > 100, saver_e2e.SHOWN, step=0.2), \
        "no labels on the primary monitor"
    print(f"  labels on the primary after {time.monotonic() - started:.1f} s")
    return s


def top_level_windows(xs):
    """{(x, y, width, height): id} of the root's children that are mapped."""
    tree = saver_e2e.run_x_client(["xwininfo", "-root", "-children"], env=xs.env(), text=True).stdout
    windows = {}
    for line in tree.splitlines():
        found = re.match(r"\s+(0x[0-9a-f]+) .*\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+-?\d+\+-?\d+$", line)
        if found:
            window, w, h, x, y = found.groups()
            windows[(int(x), int(y), int(w), int(h))] = window
    return windows


def monitor_screenshot(xs, monitor):
    """What the window over `monitor` shows, by desktop pixels. Each window on its own: over
    windows of several colormaps xwd -root writes pixels in another layout."""
    mx, my, mw, mh = monitor
    windows = top_level_windows(xs)
    covering = [(x, y, w, h) for x, y, w, h in windows if x <= mx and y <= my and x + w >= mx + mw and y + h >= my + mh]
    assert covering, f"no window covers the monitor {monitor}: {windows}"
    x, y, w, h = min(covering, key=lambda r: r[2] * r[3])
    _, _, pixel = saver_e2e.screenshot(xs, windows[(x, y, w, h)])
    return lambda px, py: pixel(px - x, py - y)


def check_primary_mode(anigif, xs, gif):
    """The form on the primary monitor, black on the other; a click there ends the saver."""
    s = start(anigif, xs, gif, "--monitors", "primary")
    try:
        pixel = monitor_screenshot(xs, PRIMARY)
        x, y, _, _ = PRIMARY
        # 48 x 36 fitted to 1280 x 1024 is 1280 x 960 in the middle.
        assert pixel(x + 300, y + 500) == LEFT_RGB and pixel(x + 1000, y + 500) == RIGHT_RGB, "no GIF on the primary"
        assert label_pixels(pixel) > 100, "no labels on the primary monitor"
        pixel = monitor_screenshot(xs, SECONDARY)
        lit = [(px, py) for px, py in grid(SECONDARY) if pixel(px, py) != BLACK]
        assert not lit, f"the other monitor is not black at {lit[:5]}"
        s.xdotool("mousemove", "500", "400", "click", "1")
        s.ends_with_zero("a click on the other monitor")
    finally:
        s.kill()


def check_span_mode(anigif, xs, gif):
    """One form over both monitors, the GIF filling it, the labels on the primary part."""
    s = start(anigif, xs, gif, "--monitors", "span", "--stretch", "2")
    try:
        _, _, pixel = saver_e2e.screenshot(xs)
        # Filled over 2304 x 1024: the GIF's left half ends at x 1152, on the primary.
        assert pixel(500, 400) == LEFT_RGB, f"the other monitor shows {pixel(500, 400)}, not the GIF's left half"
        assert pixel(1100, 900) == LEFT_RGB and pixel(1250, 400) == RIGHT_RGB and pixel(2200, 500) == RIGHT_RGB, \
            "the GIF does not fill the bounding box"
        assert label_pixels(pixel) > 100, "no labels on the primary monitor's part"
        # Inside the frame the form draws round its edge, in the labels' colour.
        stray = saver_e2e.count_label_pixels(pixel, 20, SECONDARY[2] - 20, 20, SECONDARY[3] - 20)
        assert stray == 0, f"{stray} label pixels on the other monitor"
        s.xdotool("key", "space")
        s.ends_with_zero("a key")
    finally:
        s.kill()


def check_each_mode(anigif, xs, gif):
    """A picture on each monitor, fitted to it, with its own clock and date."""
    s = start(anigif, xs, gif, "--monitors", "each")
    try:
        assert saver_e2e.poll(lambda: secondary_label_pixels(saver_e2e.screenshot(xs)[2]) > 100, saver_e2e.SHOWN,
                              step=0.2), "no labels on the other monitor"
        _, _, pixel = saver_e2e.screenshot(xs)
        x, y, _, _ = PRIMARY
        # 48 x 36 fitted to 1280 x 1024 is 1280 x 960 in the middle, rows 32 to 991, bars of 32
        # rows above and below; to 1024 x 768, all of it.
        assert pixel(x + 300, y + 500) == LEFT_RGB and pixel(x + 1000, y + 500) == RIGHT_RGB, "no GIF on the primary"
        assert pixel(x + 300, y + 34) == LEFT_RGB and pixel(x + 300, y + 989) == LEFT_RGB, "the GIF is not centred"
        assert pixel(x + 300, y + 20) == BLACK and pixel(x + 300, y + 1000) == BLACK, \
            "the primary's GIF is not fitted to the primary"
        assert pixel(300, 400) == LEFT_RGB and pixel(800, 400) == RIGHT_RGB, \
            f"the other monitor shows {pixel(300, 400)} and {pixel(800, 400)}, not the GIF fitted to it"
        assert label_pixels(pixel) > 100, "no labels on the primary monitor"
        assert secondary_label_pixels(pixel) > 100, "no labels on the other monitor"
    finally:
        s.kill()


def check_each_mode_ends_on_input_on_either_monitor(anigif, xs, gif):
    """The default mode is each: a key, a click on either monitor and late movement end it."""
    exits = {
        "a key": [("key", "space")],
        "a click on the primary": [("mousemove", "1600", "500", "click", "1")],
        "a click on the other monitor": [("mousemove", "500", "400", "click", "1")],
        # The first movement only starts the grace counter; one 1.5 s later ends it.
        "late movement on the other monitor": [("mousemove", "300", "300"), 1.5, ("mousemove", "600", "500")],
    }
    for what, steps in exits.items():
        s = start(anigif, xs, gif)
        try:
            for step in steps:
                if isinstance(step, float):
                    assert not s.exited_within(step), f"{what}: the first movement ended the saver"
                else:
                    s.xdotool(*step)
            s.ends_with_zero(what)
        finally:
            s.kill()


class Xev:
    """A top-level window of another program, logging the keys it receives."""

    def __init__(self, xs, name):
        self.xs = xs
        self.name = name
        self.proc = subprocess.Popen(["xev", "-name", name, "-event", "keyboard"], env=xs.env(),
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.window = saver_e2e.wait_for_window(name, xs.env())

    def take_focus(self):
        saver_e2e.run_x_client(["xdotool", "windowfocus", "--sync", self.window], env=self.xs.env())

    def close(self):
        """Ends the program; returns what it printed."""
        saver_e2e.stop(self.proc)
        return self.proc.stdout.read()


def check_focus_lost_to_nothing(anigif, xs, gif):
    """Another window takes the focus and goes, leaving it on nothing: a key still ends the saver."""
    s = start(anigif, xs, gif)
    try:
        other = Xev(xs, "anigif-e2e-notice")
        other.take_focus()
        printed = other.close()
        time.sleep(0.3)
        s.xdotool("key", "a")
        s.ends_with_zero("a key after the focus was lost")
        assert "KeyPress" not in printed, "the window that held the focus received a key"
    finally:
        s.kill()


def check_keys_never_reach_the_program_below(anigif, xs, gif):
    """The focus on another program's window while the saver runs: the key is the saver's."""
    s = start(anigif, xs, gif)
    below = Xev(xs, "anigif-e2e-below")
    try:
        below.take_focus()
        time.sleep(0.3)
        s.xdotool("key", "a")
        s.ends_with_zero("a key with the focus on another program")
        printed = below.close()
        assert "KeyPress" not in printed and "KeyRelease" not in printed, \
            f"the program below received the key:\n{printed}"
    finally:
        below.close()
        s.kill()


# Holds the keyboard grab, as a screen locker or a menu does, until told to let go.
KEYBOARD_GRAB_HOLDER = r"""
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
x.XUngrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
d = x.XOpenDisplay(None)
status = x.XGrabKeyboard(d, x.XDefaultRootWindow(d), 0, 1, 1, 0)
x.XSync(d, 0)
print("grabbed" if status == 0 else "refused %d" % status, flush=True)
sys.stdin.readline()
x.XUngrabKeyboard(d, 0)
x.XSync(d, 0)
print("released", flush=True)
sys.stdin.readline()
"""


def check_grab_waits_for_another_client(anigif, xs, gif):
    """Another client holds the keyboard as the saver starts and lets go a moment later: the
    saver takes the grab then, so a key with the focus elsewhere is still the saver's."""
    holder = subprocess.Popen([sys.executable, "-c", KEYBOARD_GRAB_HOLDER], env=xs.env(), text=True,
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    s = below = None
    try:
        assert holder.stdout.readline().strip() == "grabbed", "the other client did not get the keyboard"
        s = AnigifSaver(anigif, [gif], xs)
        s.wait_for_window()
        time.sleep(0.3)
        holder.stdin.write("\n")
        holder.stdin.flush()
        assert holder.stdout.readline().strip() == "released"
        below = Xev(xs, "anigif-e2e-after-grab")
        below.take_focus()
        time.sleep(0.3)
        s.xdotool("key", "a")
        s.ends_with_zero("a key once the other client let go")
        printed = below.close()
        assert "KeyPress" not in printed, f"the focused program received the key:\n{printed}"
    finally:
        holder.kill()
        if below:
            below.close()
        if s:
            s.kill()


def check_given_window_ignores_the_mode(anigif, xs, gif):
    """Under a screen-saver daemon's window the saver draws there alone, whatever the mode."""
    given = Xev(xs, "anigif-e2e-given")
    env = xs.env()
    env["XSCREENSAVER_WINDOW"] = given.window
    s = saver_e2e.start_program([anigif, "saver", gif, "--monitors", "span"], env=env)
    try:
        def shows_the_gif():
            assert s.poll() is None, f"the saver ended: {saver_e2e.stderr_of(s)}"
            _, _, pixel = saver_e2e.screenshot(xs, given.window)
            # Clear of xev's little inner window; the GIF's left half ends 89 pixels in.
            return pixel(80, 100) == LEFT_RGB and pixel(120, 100) == RIGHT_RGB
        assert saver_e2e.poll(shows_the_gif, saver_e2e.SHOWN, step=0.2), "the given window does not show the GIF"
        windows = top_level_windows(xs)
        assert [int(w, 16) for w in windows.values()] == [int(given.window)], \
            f"the saver opened windows of its own: {windows}"
    finally:
        saver_e2e.stop(s)
        given.close()


def main():
    anigif = sys.argv[1]
    if saver_e2e.missing_two_monitor_xorg(("xdotool", "xwd", "xev")):
        return 1
    checks = [check_primary_mode, check_span_mode, check_each_mode, check_each_mode_ends_on_input_on_either_monitor,
              check_focus_lost_to_nothing, check_keys_never_reach_the_program_below,
              check_grab_waits_for_another_client, check_given_window_ignores_the_mode]
    with tempfile.TemporaryDirectory() as folder:
        gif = os.path.join(folder, "halves.gif")
        with open(gif, "wb") as f:
            f.write(halves_gif(48, 36))
        with TwoMonitorXorg(folder) as xs:
            return saver_e2e.run_checks("monitors e2e", checks, lambda check: check(anigif, xs, gif))


if __name__ == "__main__":
    sys.exit(main())
