#!/usr/bin/env python3
"""End-to-end checks of the saver as a user meets it: a real window on a virtual X
screen, real key presses, pointer moves and clicks (xdotool), screenshots (xwd).

usage: saver_e2e.py PATH/TO/anigif-saver
"""
import os
import shutil
import struct
import subprocess
import sys
import time

WIDTH, HEIGHT = 1920, 1080
LABEL_RGB = (192, 192, 0)


def run_x_client(args, env=None, check=True, text=False):
    """Runs an X client (xdotool, xwd) and returns its CompletedProcess. The X servers here
    now and then turn a new connection away; only such a failure is tried again, so a key is
    never sent twice."""
    for attempt in range(5):
        r = subprocess.run(args, env=env, capture_output=True)
        if r.returncode == 0 or b"open display" not in r.stderr:
            break
        time.sleep(0.05 * (attempt + 1))
    if check and r.returncode != 0:
        raise subprocess.CalledProcessError(r.returncode, args, r.stdout, r.stderr)
    if text:
        r.stdout, r.stderr = r.stdout.decode(errors="replace"), r.stderr.decode(errors="replace")
    return r


class XServer:
    def __init__(self):
        self.proc = None
        self.display = None

    def __enter__(self):
        rfd, wfd = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(wfd), "-screen", "0", f"{WIDTH}x{HEIGHT}x24", "-nolisten", "tcp"],
            pass_fds=(wfd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(wfd)
        with os.fdopen(rfd) as r:
            number = r.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait(timeout=10)

    def env(self):
        e = dict(os.environ)
        e["DISPLAY"] = self.display
        e.pop("WAYLAND_DISPLAY", None)
        return e


def stop(proc):
    """Kills a program still running and reaps it."""
    if proc.poll() is None:
        proc.kill()
        proc.wait()


class Running:
    """A started program, in `proc`."""

    def exited_within(self, seconds):
        try:
            self.proc.wait(timeout=seconds)
            return True
        except subprocess.TimeoutExpired:
            return False

    def kill(self):
        stop(self.proc)


class Saver(Running):
    def __init__(self, binary, xs):
        self.xs = xs
        self.proc = subprocess.Popen([binary, "/s", "--ignored"], env=xs.env(),
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def wait_for_window(self, timeout=20.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if self.proc.poll() is not None:
                raise AssertionError(f"saver exited early with {self.proc.returncode}: "
                                     f"{self.proc.stderr.read().decode(errors='replace')}")
            r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Form2"],
                               env=self.xs.env(), capture_output=True, text=True)
            if r.returncode == 0 and r.stdout.strip():
                return r.stdout.split()[0]
            time.sleep(0.1)
        raise AssertionError("saver window did not appear")

    def xdotool(self, *args):
        run_x_client(["xdotool", *args], env=self.xs.env())


def screenshot(xs, window=None):
    """Grabs the root window, or the window with that id; returns (width, height, (r, g, b)
    getter)."""
    data = run_x_client(["xwd", *(["-id", window] if window else ["-root"]), "-silent"], env=xs.env()).stdout
    header = struct.unpack(">25I", data[:100])
    header_size, _, _, depth, width, height = header[0], header[1], header[2], header[3], header[4], header[5]
    byte_order, bits_per_pixel, bytes_per_line = header[7], header[11], header[12]
    red_mask, green_mask, blue_mask, ncolors = header[14], header[15], header[16], header[19]
    assert bits_per_pixel == 32, f"unexpected screen format: {bits_per_pixel} bpp, depth {depth}"
    offset = header_size + ncolors * 12
    fmt = "<I" if byte_order == 0 else ">I"

    def shift(mask):
        s = 0
        while mask and not (mask >> s) & 1:
            s += 1
        return s

    shifts = (shift(red_mask), shift(green_mask), shift(blue_mask))

    def pixel(x, y):
        (v,) = struct.unpack_from(fmt, data, offset + y * bytes_per_line + x * 4)
        return ((v & red_mask) >> shifts[0], (v & green_mask) >> shifts[1], (v & blue_mask) >> shifts[2])

    return width, height, pixel


def count_label_pixels(pixel, x0, x1, y0, y1):
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if pixel(x, y) == LABEL_RGB)


def animation_differs(p1, p2):
    # Sample a grid over the animation area above the labels.
    diffs = 0
    for y in range(20, 1000, 37):
        for x in range(20, WIDTH - 20, 41):
            if p1(x, y) != p2(x, y):
                diffs += 1
    return diffs


def assert_animates_with_labels(xs):
    """Two screenshots 0.5 s apart: the animation moves and both show the time and date."""
    time.sleep(1.5)  # the labels are written by the first one-second tick
    w, h, p1 = screenshot(xs)
    assert (w, h) == (WIDTH, HEIGHT)
    time.sleep(0.5)
    _, _, p2 = screenshot(xs)
    d = animation_differs(p1, p2)
    assert d > 20, f"animation area did not change between screenshots ({d} samples differ)"
    # Label1 spans x 773..926 and Label2 993..1146 px from y 1040; the shape's border
    # (the same colour) starts at y 1064, so count above it.
    for pix in (p1, p2):
        left = count_label_pixels(pix, 760, 940, 1036, 1063)
        right = count_label_pixels(pix, 980, 1160, 1036, 1063)
        assert left > 50 and right > 50, f"label text pixels missing: time {left}, date {right}"


def start(binary, xs):
    s = Saver(binary, xs)
    s.wait_for_window()
    return s


def check_screens_and_labels(binary, xs):
    s = start(binary, xs)
    try:
        assert_animates_with_labels(xs)
        assert s.proc.poll() is None, "saver ended without input"
    finally:
        s.kill()


def check_key_ends(binary, xs):
    s = start(binary, xs)
    try:
        time.sleep(0.5)
        s.xdotool("key", "shift")
        assert s.exited_within(1.0), "a key press did not end the saver within 1 s"
        assert s.proc.returncode == 0, f"exit code {s.proc.returncode}"
    finally:
        s.kill()


def check_movement_rule(binary, xs):
    s = start(binary, xs)
    try:
        time.sleep(0.5)
        s.xdotool("mousemove", "300", "300")
        assert not s.exited_within(0.3), "the first pointer move ended the saver"
        time.sleep(1.5)
        s.xdotool("mousemove", "600", "500")
        assert s.exited_within(1.0), "a pointer move 1.5 s after the first did not end the saver"
        assert s.proc.returncode == 0, f"exit code {s.proc.returncode}"
    finally:
        s.kill()


def check_click_ends(binary, xs):
    s = start(binary, xs)
    try:
        time.sleep(0.5)
        # Move first (it only starts the grace counter), then click at once.
        s.xdotool("mousemove", "500", "400", "click", "1")
        assert s.exited_within(1.0), "a click on the animation did not end the saver"
        assert s.proc.returncode == 0, f"exit code {s.proc.returncode}"
    finally:
        s.kill()


def missing_tools(tools, hint):
    """Says which of `tools` are not on the PATH, with how to get them; True when any is missing."""
    missing = [t for t in tools if shutil.which(t) is None]
    if missing:
        print(f"missing {' '.join(missing)}: {hint}")
    return bool(missing)


def run_checks(title, checks, run_one):
    """Runs each check through run_one(check), printing PASS or FAIL for each and the closing
    count under `title`; the exit code for the suite."""
    passed = failed = 0
    for check in checks:
        started = time.monotonic()
        try:
            run_one(check)
            print(f"PASS {check.__name__} ({time.monotonic() - started:.1f} s)")
            passed += 1
        except AssertionError as e:
            print(f"FAIL {check.__name__}: {e}")
            failed += 1
    print(f"{title}: {passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


def main():
    binary = sys.argv[1]
    if missing_tools(("Xvfb", "xdotool", "xwd"), "install xvfb, xdotool and x11-apps"):
        return 1
    checks = [check_screens_and_labels, check_key_ends, check_movement_rule, check_click_ends]
    with XServer() as xs:
        return run_checks("e2e", checks, lambda check: check(binary, xs))


if __name__ == "__main__":
    sys.exit(main())
