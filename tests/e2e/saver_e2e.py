#!/usr/bin/env python3
"""End-to-end checks of the saver as a user meets it: a real window on a virtual X
screen, real key presses, pointer moves and clicks (xdotool), screenshots (xwd).

usage: saver_e2e.py PATH/TO/anigif-saver
"""
import collections
import datetime
import os
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import time

WIDTH, HEIGHT = 1920, 1080
LABEL_RGB = (192, 192, 0)

# Deadlines for what the checks wait on. They bound how long a check waits for a condition,
# never how fast the product must be: on a loaded machine a daemon we do not own (Xvfb,
# Xorg, xscreensaver, sway, Wine) may take seconds to start, map a window or act, and a
# check polls for what it is about instead of sleeping a fixed time. The product's own
# promises are asserted where the check measures them itself (a signal to the exit).
APPEAR = 60.0   # a window mapped, a daemon answering, a program started
SHOWN = 20.0    # something drawn: labels, a picture, the animation moving
ENDS = 10.0     # a program ending after the input that ends it


def poll(condition, timeout, step=0.05):
    """condition()'s first true value within timeout seconds, else its last value."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return condition()


# What a failing check saw: the last screenshots it took and the stderr of the programs it
# started; run_checks writes them out and names them in the failure.
_seen = {"shots": collections.deque(maxlen=2), "programs": []}
_artifacts = None


def artifacts_folder():
    global _artifacts
    if _artifacts is None:
        _artifacts = os.environ.get("E2E_ARTIFACTS") or tempfile.mkdtemp(prefix="anigif-e2e-")
        os.makedirs(_artifacts, exist_ok=True)
    return _artifacts


def remember_screenshot(data, extension):
    _seen["shots"].append((data, extension))


# On these days of the month the saver shows its notice over the middle of the screen, where
# many checks look for the GIF.
NOTICE_DAYS = range(5, 31, 5)


def zone_without_notice_day(now=None):
    """A TZ in which today, and the next hour, is no notice day: UTC when it is not, else a
    zone far enough east or west of it that the date is the day before or after. Spelled as
    both the C library here and the Windows C run-time under Wine read it: a three-letter
    name and the hours west of UTC."""
    now = now or datetime.datetime.now(datetime.timezone.utc)
    for hours in (0, *range(-12, 15)):
        local = now + datetime.timedelta(hours=hours)
        if local.day not in NOTICE_DAYS and (local + datetime.timedelta(hours=1)).day not in NOTICE_DAYS:
            return f"UTC{-hours:+d}"
    raise AssertionError(f"no time zone keeps {now} off the notice days")


def start_program(argv, env=None, stdin=None, **kwargs):
    """Popen of argv with stdout piped and stderr kept in a file (read with stderr_of), so a
    failing check can show what the program said while it still runs. The program runs in a
    time zone where it is no notice day (zone_without_notice_day, or the one a Wine session
    runs in, ANIGIF_E2E_TZ), so that what a check sees does not depend on the
    date; the notice's own checks fake the date."""
    zone = os.environ.get("ANIGIF_E2E_TZ") or zone_without_notice_day()
    env = dict(os.environ if env is None else env, TZ=zone)
    err = tempfile.TemporaryFile()
    proc = subprocess.Popen(argv, env=env, stdin=stdin, stdout=subprocess.PIPE, stderr=err, **kwargs)
    proc.stderr_file = err
    _seen["programs"].append((os.path.basename(argv[0]) if argv else "?", proc))
    return proc


def stderr_of(proc):
    err = getattr(proc, "stderr_file", None)
    if err is None:
        return ""
    err.seek(0)
    return err.read().decode(errors="replace")


def what_was_seen(check_name):
    """The screenshots and programs' stderr the check left, as text for its failure line."""
    parts = []
    for i, (data, extension) in enumerate(_seen["shots"]):
        path = os.path.join(artifacts_folder(), f"{check_name}-{os.getpid()}-{time.time_ns()}-{i}.{extension}")
        with open(path, "wb") as f:
            f.write(data)
        parts.append(f"screenshot {path}")
    for name, proc in _seen["programs"]:
        text = stderr_of(proc).strip()
        if text:
            parts.append(f"{name} stderr: " + " / ".join(text.splitlines()[-5:]))
    return "; ".join(parts)


def exit_time(proc, timeout, since=None):
    """Seconds from since (a time.monotonic() reading, now by default) until proc ends,
    measured on its pidfd (no polling interval in the figure); None when it runs on past
    timeout. The process is reaped."""
    since = time.monotonic() if since is None else since
    try:
        fd = os.pidfd_open(proc.pid)
    except ProcessLookupError:  # reaped already: it ended before now
        return time.monotonic() - since
    try:
        ready, _, _ = select.select([fd], [], [], timeout)
        ended = time.monotonic()
    finally:
        os.close(fd)
    if not ready:
        return None
    proc.wait()
    return ended - since


def visible_windows(name, env=None):
    """Ids of the mapped windows called name, on the X server env names (ours by default)."""
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], env=env, capture_output=True,
                       text=True)
    return r.stdout.split() if r.returncode == 0 else []


def wait_for_window(name, env=None, proc=None, timeout=APPEAR):
    """The first mapped window called name; fails at once when proc, the program that is to
    open it, ends first."""
    def found():
        if proc is not None and proc.poll() is not None:
            raise AssertionError(f"exited early with {proc.returncode}: {stderr_of(proc)}")
        windows = visible_windows(name, env)
        return windows[0] if windows else None
    window = poll(found, timeout, step=0.1)
    assert window, f"no window named {name!r} appeared in {timeout:.0f} s"
    return window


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

    # When the last input or signal went to the program, if the check noted it.
    input_sent = None

    def exited_within(self, seconds):
        try:
            self.proc.wait(timeout=seconds)
            return True
        except subprocess.TimeoutExpired:
            return False

    def stderr(self):
        return stderr_of(self.proc)

    def send_signal(self, number):
        self.input_sent = time.monotonic()
        self.proc.send_signal(number)

    def ends_with_zero(self, what, timeout=ENDS):
        """Asserts that the program ends, with exit code 0, within timeout seconds; returns
        the seconds it took from the input noted last (from now when none was)."""
        took = exit_time(self.proc, timeout, self.input_sent)
        assert took is not None, f"{what} did not end it within {timeout:.0f} s"
        assert self.proc.returncode == 0, f"{what}: exit code {self.proc.returncode}: {self.stderr()}"
        print(f"  {what}: ended in {took * 1000:.0f} ms")
        return took

    def kill(self):
        stop(self.proc)


class Saver(Running):
    def __init__(self, binary, xs):
        self.xs = xs
        self.proc = start_program([binary, "/s", "--ignored"], env=xs.env())

    def wait_for_window(self):
        return wait_for_window("Form2", self.xs.env(), self.proc)

    def xdotool(self, *args):
        self.input_sent = time.monotonic()
        run_x_client(["xdotool", *args], env=self.xs.env())


def screenshot(xs, window=None):
    """Grabs the root window, or the window with that id; returns (width, height, (r, g, b)
    getter)."""
    data = run_x_client(["xwd", *(["-id", window] if window else ["-root"]), "-silent"], env=xs.env()).stdout
    remember_screenshot(data, "xwd")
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


def labels_counts(pixel, width=WIDTH, height=HEIGHT):
    """Label text pixels of the time and the date: olive text above the bottom edge, left and
    right of the centre (at 1920 x 1080, Label1 spans x 773..926 and Label2 993..1146 from y
    1040; the shape's border, the same colour, starts at y 1064, so the count stops above it)."""
    y0, y1 = height - 44, height - 17
    return (count_label_pixels(pixel, width // 2 - 200, width // 2 - 20, y0, y1),
            count_label_pixels(pixel, width // 2 + 20, width // 2 + 200, y0, y1))


def shot_where(shoot, shows, timeout=SHOWN):
    """The first picture shoot() (a pixel getter) takes in which shows(pixel) holds, taken
    every 0.2 s for up to timeout seconds; None when none did."""
    return poll(lambda: (lambda pixel: pixel if shows(pixel) else None)(shoot()), timeout, step=0.2)


def wait_for_labels(shoot, what, timeout=SHOWN, width=WIDTH, height=HEIGHT):
    """Waits until shoot() (a pixel getter) shows both labels (the first one-second tick
    writes them); returns that pixel getter. Prints how long they took."""
    started = time.monotonic()
    seen = {}

    def shown(pixel):
        seen["counts"] = labels_counts(pixel, width, height)
        return min(seen["counts"]) > 50
    pixel = shot_where(shoot, shown, timeout)
    assert pixel, f"{what}: label text missing {seen['counts']} after {timeout:.0f} s"
    print(f"  {what}: labels after {time.monotonic() - started:.1f} s")
    return pixel


def wait_for_animation(shoot, what, timeout=SHOWN):
    """Waits until the animation area of shoot() differs from what it showed first."""
    first = shoot()
    seen = {"differ": 0}

    def moved():
        seen["differ"] = animation_differs(first, shoot())
        return seen["differ"] > 20
    assert poll(moved, timeout, step=0.2), \
        f"{what}: the animation did not move in {timeout:.0f} s ({seen['differ']} samples differ)"


def assert_animates_with_labels(xs, what="the saver"):
    """The whole screen's animation moves and both labels show the time and date."""
    def shoot():
        w, h, pixel = screenshot(xs)
        assert (w, h) == (WIDTH, HEIGHT), f"the screen is {w}x{h}"
        return pixel
    wait_for_labels(shoot, what)
    wait_for_animation(shoot, what)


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
        s.ends_with_zero("a key press")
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
        s.ends_with_zero("a pointer move 1.5 s after the first")
    finally:
        s.kill()


def check_click_ends(binary, xs):
    s = start(binary, xs)
    try:
        time.sleep(0.5)
        # Move first (it only starts the grace counter), then click at once.
        s.xdotool("mousemove", "500", "400", "click", "1")
        s.ends_with_zero("a click on the animation")
    finally:
        s.kill()


def missing_tools(tools, hint):
    """Says which of `tools` are not on the PATH, with how to get them; True when any is missing."""
    missing = [t for t in tools if shutil.which(t) is None]
    if missing:
        print(f"missing {' '.join(missing)}: {hint}")
    return bool(missing)


def missing_two_monitor_xorg(tools):
    """Says what the two-monitor Xorg fixture lacks (Xorg, xrandr, the dummy driver, and `tools`
    beside them); True when anything is missing."""
    if missing_tools(("Xorg", "xrandr") + tuple(tools),
                     "install xserver-xorg-core, xserver-xorg-video-dummy, x11-xserver-utils, "
                     "xdotool, x11-apps and x11-utils"):
        return True
    if not os.path.exists("/usr/lib/xorg/modules/drivers/dummy_drv.so"):
        print("missing the Xorg dummy driver: install xserver-xorg-video-dummy")
        return True
    return False


def run_checks(title, checks, run_one):
    """Runs each check through run_one(check), printing PASS or FAIL for each and the closing
    count under `title`; the exit code for the suite."""
    passed = failed = 0
    for check in checks:
        started = time.monotonic()
        _seen["shots"].clear()
        _seen["programs"].clear()
        try:
            run_one(check)
            print(f"PASS {check.__name__} ({time.monotonic() - started:.1f} s)", flush=True)
            passed += 1
        except Exception as e:  # a fixture or tool that failed fails this check, not the suite
            message = str(e) if isinstance(e, AssertionError) else f"{type(e).__name__}: {e}"
            message = message.replace("\n", " / ")
            print(f"FAIL {check.__name__}: {message} ({time.monotonic() - started:.1f} s) "
                  f"[{what_was_seen(check.__name__)}]", flush=True)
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
