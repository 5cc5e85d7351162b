#!/usr/bin/env python3
"""End-to-end checks of the .scr as Windows starts it, run under Wine on the X screen of
cmake/wine-session.sh (1920x1080, no window manager, a persistent wineserver).

usage: saver_e2e_win32.py PATH/TO/anigif-saver.scr PATH/TO/preview_host.exe WINE
"""
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from saver_e2e import APPEAR, ENDS, HEIGHT, WIDTH, missing_tools, poll, run_checks, visible_windows  # noqa: E402
import saver_e2e  # noqa: E402


class XScreen:
    """The session's screen: the one DISPLAY names."""

    def env(self):
        return dict(os.environ)


XS = XScreen()


def screenshot():
    return saver_e2e.screenshot(XS)


def xdotool(*args):
    saver_e2e.run_x_client(["xdotool", *args])


def press_return_until_exit(program, name, seconds):
    """Wine may replace a dialog's X window after it first maps it, so an id found a moment
    ago can be gone: look the window up again for every press."""
    end = time.monotonic() + seconds
    try:
        while time.monotonic() < end:
            for window in visible_windows(name):
                subprocess.run(["xdotool", "mousemove", "--window", window, "20", "20"], capture_output=True)
                subprocess.run(["xdotool", "key", "--window", window, "Return"], capture_output=True)
            if program.exited_within(0.3):
                return True
        return False
    finally:
        # A window that goes between the press and the release leaves the key held on the X
        # server, repeating into whatever program the next check starts.
        subprocess.run(["xdotool", "keyup", "Return"], capture_output=True)


def window_geometry(window):
    r = saver_e2e.run_x_client(["xdotool", "getwindowgeometry", "--shell", window], text=True)
    values = dict(line.split("=", 1) for line in r.stdout.split())
    return int(values["WIDTH"]), int(values["HEIGHT"])


class Program(saver_e2e.Running):
    def __init__(self, wine, *args, stdin=None, env=None):
        self.proc = saver_e2e.start_program([wine, *args], stdin=stdin, env=env)

    def wait_for_window(self, name):
        return saver_e2e.wait_for_window(name, proc=self.proc)

    def window_size(self, name, attempts=5):
        for _ in range(attempts - 1):
            try:
                return window_geometry(self.wait_for_window(name))
            except subprocess.CalledProcessError:  # replaced between the search and the query
                time.sleep(0.1)
        return window_geometry(self.wait_for_window(name))


def start_saver(ctx, *args, env=None):
    s = Program(ctx["wine"], ctx["scr"], *args, env=env)
    window = s.wait_for_window("Form2")
    return s, window


def check_screens_and_labels(ctx):
    s, window = start_saver(ctx, "/s")
    try:
        assert window_geometry(window) == (WIDTH, HEIGHT), f"window is {window_geometry(window)}"
        saver_e2e.assert_animates_with_labels(XS)
        assert s.proc.poll() is None, "saver ended without input"
    finally:
        s.kill()


def notice_pixels(pixel):
    """Pixels of the notice picture's area that are neither the animation's dark sky nor black."""
    bright = 0
    for y in range(390, 690, 6):
        for x in range(660, 1260, 6):
            r, g, b = pixel(x, y)
            bright += 1 if r + g + b > 600 else 0
    return bright


def font_config_with_own_cache(folder):
    """A fontconfig file that reads the system's configuration but keeps its caches in
    folder, listed first so that it is the one written."""
    path = os.path.join(folder, "fonts.conf")
    with open(path, "w") as f:
        f.write(f'<?xml version="1.0"?>\n<fontconfig><cachedir>{folder}</cachedir>'
                '<include ignore_missing="yes">/etc/fonts/fonts.conf</include></fontconfig>\n')
    return path


def animation_on_screen(pixel):
    """The built-in animation is drawn: black before it, it leaves most of the screen in its
    night-sky colours (only its hills are black)."""
    samples = [pixel(x, y) for y in range(20, 1000, 74) for x in range(20, WIDTH - 20, 82)]
    return sum(sample != (0, 0, 0) for sample in samples) > len(samples) // 2


def check_notice_on_day_five(ctx):
    if shutil.which("faketime") is None:
        raise AssertionError("faketime is not installed")
    counts = {}
    for day in (15, 13):
        with tempfile.TemporaryDirectory(prefix="anigif-fonts-") as fonts:
            env = dict(os.environ)
            # Under the faked clock fontconfig takes the machine's font caches for stale and
            # writes them anew, stamped with that clock; the next program to use fonts then
            # rebuilds them all (2 s here, more under load, on whatever thread asks first). A
            # cache folder of its own keeps the faked run from touching what others read.
            env["FONTCONFIG_FILE"] = font_config_with_own_cache(fonts)
            env["FAKETIME"] = f"@2026-03-{day:02d} 12:00:00"
            env["FAKETIME_DONT_RESET"] = "1"
            env["LD_PRELOAD"] = ":".join(p for p in ("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                                                     os.environ.get("LD_PRELOAD", "")) if p)
            s, _ = start_saver(ctx, "/s", env=env)
            try:
                # Under the faked clock a Wine program's timers may never fire (in the soak the
                # labels stayed unwritten for 20 s), but the form's load shows the notice and
                # its first paint shows the animation.
                if day == 15:
                    shown = poll(lambda: notice_pixels(screenshot()[2]), saver_e2e.SHOWN, step=0.2)
                    assert shown, "day 15: no notice on screen"
                pixel = saver_e2e.shot_where(lambda: screenshot()[2], animation_on_screen)
                assert pixel, f"day {day}: the animation is not on screen"
                counts[day] = notice_pixels(pixel)
            finally:
                s.kill()
    assert counts[15] > 10 * max(counts[13], 1), f"notice pixels: day 15 {counts[15]}, day 13 {counts[13]}"


def check_key_ends(ctx):
    s, _ = start_saver(ctx, "/s")
    try:
        time.sleep(0.5)
        # No window manager: keys go to the window under the pointer.
        xdotool("mousemove", "960", "540")
        time.sleep(0.2)
        xdotool("key", "shift")
        s.ends_with_zero("a key press")
    finally:
        s.kill()


def check_movement_rule(ctx):
    s, _ = start_saver(ctx, "/s")
    try:
        time.sleep(0.5)
        xdotool("mousemove", "300", "300")
        assert not s.exited_within(0.3), "the first pointer move ended the saver"
        time.sleep(1.5)
        xdotool("mousemove", "600", "500")
        s.ends_with_zero("a pointer move 1.5 s after the first")
    finally:
        s.kill()


def check_settings_box(ctx):
    s = Program(ctx["wine"], ctx["scr"], "/c")
    try:
        width, height = s.window_size("anigif-saver")
        assert width < WIDTH // 2 and height < HEIGHT // 2, f"the settings box is {width}x{height}"
        assert not visible_windows("Form2"), "the settings start opened the saver's window"
        assert press_return_until_exit(s, "anigif-saver", ENDS), "Return did not close the settings box"
        assert s.proc.returncode == 0, f"exit code {s.proc.returncode}"
    finally:
        s.kill()


class PreviewHost(Program):
    """preview_host.exe: answers each command line with one line of its own."""

    def __init__(self, wine, exe, width, height):
        super().__init__(wine, exe, str(width), str(height), stdin=subprocess.PIPE)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.decode(errors="replace").strip())

    def next_line(self, timeout=10.0):
        try:
            return self.lines.get(timeout=timeout)
        except queue.Empty:
            raise AssertionError("the preview host did not answer") from None

    def send(self, command):
        self.proc.stdin.write(command.encode() + b"\n")
        self.proc.stdin.flush()


def check_preview(ctx):
    host = PreviewHost(ctx["wine"], ctx["preview_host"], 152, 112)
    saver = None
    try:
        line = host.next_line(APPEAR)
        assert line.startswith("hwnd "), f"preview host said {line!r}"
        hwnd = line.split()[1]
        saver = Program(ctx["wine"], ctx["scr"], "/p", hwnd)
        # A window made visible is made first and shown at the end of its creation: a report
        # between the two sees it hidden.
        seen = {"child": ""}

        def child_shown():
            assert saver.proc.poll() is None, f"the preview exited early with {saver.proc.returncode}"
            host.send("report")
            seen["child"] = host.next_line()
            return seen["child"] == "child 152 112 visible"
        assert poll(child_shown, APPEAR, step=0.2), f"preview child: {seen['child']!r}"
        assert not visible_windows("Form2"), "the preview opened a window of its own"
        # What the preview draws is not checked here: Wine shows nothing that one process
        # draws into a child of another process's window (a plain FillRect neither). The
        # drawing at the preview's size is checked on the headless display instead.
        time.sleep(1.0)
        assert saver.proc.poll() is None, "the preview ended while its window was there"
        host.send("close")
        saver.ends_with_zero("its preview window closing")
    finally:
        if saver:
            saver.kill()
        host.kill()


def foreground_title(ctx):
    """'foreground TITLE' of the window that holds Windows' foreground ('(the desktop)' and
    '(none)' for those)."""
    r = subprocess.run([ctx["wine"], ctx["preview_host"], "foreground"], capture_output=True, text=True, timeout=APPEAR)
    return r.stdout.strip()


def check_focus_taken_and_gone(ctx):
    """Another program's window takes the focus and closes while the saver runs: a key then
    still ends the saver, and the other program never saw it."""
    s, _ = start_saver(ctx, "/s")
    other = PreviewHost(ctx["wine"], ctx["preview_host"], 300, 200)
    try:
        assert other.next_line(APPEAR).startswith("hwnd "), "the other window did not open"
        other.send("foreground")
        assert other.next_line() == "foreground yes", "the other window did not take the focus"
        other.send("close")
        closed = other.next_line()
        assert closed == "closed, 0 keys", f"the other window: {closed!r}"
        # The pointer stays where it is: a late movement would end the saver by itself.
        assert not s.exited_within(0.5), "the saver ended before any key"
        # Wine routes a key to the window that holds the foreground, whatever window X gives
        # it to; as the other window closes, the foreground may pass through Wine's desktop
        # before the saver takes it back, and a key typed meanwhile would go to the desktop.
        seen = {"foreground": ""}

        def saver_in_front():
            assert s.proc.poll() is None, f"the saver ended before any key: {s.stderr()}"
            seen["foreground"] = foreground_title(ctx)
            return seen["foreground"] == "foreground Form2"
        assert poll(saver_in_front, APPEAR, step=0.2), f"the saver did not take the focus back: {seen['foreground']!r}"
        xdotool("key", "a")
        s.ends_with_zero("a key after the other window closed")
    finally:
        other.kill()
        s.kill()


def main():
    ctx = {"scr": sys.argv[1], "preview_host": sys.argv[2], "wine": sys.argv[3]}
    if missing_tools(("xdotool", "xwd"), "install xdotool and x11-apps"):
        return 1
    if "DISPLAY" not in os.environ:
        print("no DISPLAY: run through cmake/wine-session.sh (make test-windows)")
        return 1
    checks = [check_screens_and_labels, check_notice_on_day_five, check_key_ends, check_movement_rule,
              check_settings_box, check_preview, check_focus_taken_and_gone]
    return run_checks("e2e (Windows)", checks, lambda check: check(ctx))


if __name__ == "__main__":
    sys.exit(main())
