#!/usr/bin/env python3
"""Big GIFs played full screen at 1920x1080 under Xvfb by the saver (`anigif saver FILE`),
by mpv and by gifview, one after another: time to the first picture, peak RSS, and CPU over
the steady play that follows, as medians of interleaved runs.

  bench/big_gifs.py [--anigif build/bin/anigif] [--saver build/bin/anigif-saver]
                    [--runs 3] [--seconds 20] [--only NAME] [--players LIST] [--frame-memory MB]

The samples are made with make_sample_gif (beside --anigif unless --maker says otherwise)
and kept in a temporary folder under names that carry their parameters, so later runs reuse
them. "builtin" is the saver's own animation: anigif-saver without a file.

First picture: from just before the process starts until a 48x48 square in the middle of
the root window shows more than one colour (the root is black, and a window cleared to one
colour does not count), polled with XGetImage every few milliseconds. Peak RSS: VmHWM of the
process and its descendants at the end of the run. CPU: utime+stime of those processes and
of the X server over --seconds after the first picture, as a share of one core.
"""
import argparse
import ctypes
import ctypes.util
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from saver_cost import TICKS, cpu_seconds, free_display

SIZE = (1920, 1080)
# name, width, height, frames, content; no content is the saver's built-in animation.
SAMPLES = [
    ("builtin", 480, 270, 21, None),
    ("640x360x100", 640, 360, 100, "noise"),
    ("1080p-120-noise", 1920, 1080, 120, "noise"),
    ("1080p-200-plasma", 1920, 1080, 200, "plasma"),
    ("1080p-300-shapes", 1920, 1080, 300, "shapes"),
]
PROBE = 48  # side of the polled square, pixels
FIRST_PICTURE_TIMEOUT = 90.0


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_uint8)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
                ("obdata", ctypes.c_void_p),
                # create_image, destroy_image, get_pixel, put_pixel, sub_image, add_pixel
                ("f", ctypes.c_void_p * 6)]


class Screen:
    """A connection to the X server that reads the middle of the root window."""

    def __init__(self, display):
        x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XGetImage.restype = ctypes.POINTER(XImage)
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x11 = x11
        self.dpy = x11.XOpenDisplay(f":{display}".encode())
        if not self.dpy:
            sys.exit(f"cannot open display :{display}")
        self.root = x11.XDefaultRootWindow(self.dpy)
        self.destroy = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(XImage))

    def close(self):
        self.x11.XCloseDisplay(self.dpy)

    def middle_colors(self):
        """How many distinct pixel values the middle square holds (at most 2 are told apart)."""
        return self.colors_at(SIZE[0] // 2, SIZE[1] // 2)

    def colors_at(self, cx, cy):
        """How many distinct pixel values the square centred on (cx, cy) holds (at most 2)."""
        x, y = cx - PROBE // 2, cy - PROBE // 2
        image = self.x11.XGetImage(self.dpy, self.root, x, y, PROBE, PROBE, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return 0
        try:
            im = image.contents
            step = im.bits_per_pixel // 8
            data = ctypes.string_at(im.data, im.bytes_per_line * im.height)
            first = data[:step]
            for row in range(im.height):
                line = data[row * im.bytes_per_line:row * im.bytes_per_line + im.width * step]
                if line != first * im.width:
                    return 2
            return 1
        finally:
            self.destroy(image.contents.f[1])(image)


def tree(pid):
    """The process and its descendants still alive."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            children.setdefault(ppid, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo.extend(children.get(p, []))
    return found


def tree_cpu(pid):
    total = 0.0
    for p in tree(pid):
        try:
            total += cpu_seconds(p)
        except (OSError, IndexError):
            pass
    return total


def tree_peak_rss_mb(pid):
    total = 0.0
    for p in tree(pid):
        try:
            with open(f"/proc/{p}/status") as f:
                total += next((int(line.split()[1]) for line in f if line.startswith("VmHWM:")), 0) / 1024
        except OSError:
            pass
    return total


def sample_file(maker, cache, name, width, height, frames, content):
    path = os.path.join(cache, f"{content}-{width}x{height}x{frames}.gif")
    if not os.path.exists(path):
        partial = path + ".part"
        started = time.monotonic()
        subprocess.run([maker, partial, str(width), str(height), str(frames), content], check=True)
        os.replace(partial, path)
        print(f"made {name}: {os.path.getsize(path) / 1e6:.0f} MB in {time.monotonic() - started:.1f} s",
              file=sys.stderr)
    return path


def stop(proc):
    """Ends the process and whatever it started (it leads a session of its own)."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            pass
        try:
            proc.wait(timeout=5)
            break
        except subprocess.TimeoutExpired:
            continue


def run_once(argv, env, screen, xvfb_pid, seconds, settle, log):
    """One run: (first picture ms, peak RSS MB, own CPU %, X server CPU %), or the reason
    there is none."""
    # The previous program's window must be gone, or its picture would count as this one's.
    deadline = time.monotonic() + 10
    while screen.middle_colors() != 1 and time.monotonic() < deadline:
        time.sleep(0.05)
    with open(log, "w") as err:
        started = time.perf_counter()
        proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=err, stderr=err,
                                start_new_session=True)
        try:
            first = None
            while time.perf_counter() - started < FIRST_PICTURE_TIMEOUT:
                if screen.middle_colors() > 1:
                    first = time.perf_counter() - started
                    break
                if proc.poll() is not None:
                    break
                time.sleep(0.005)
            if first is None:
                stop(proc)
                with open(log) as f:
                    lines = [line.strip() for line in f if line.strip()]
                why = lines[-1] if lines else ""
                if proc.returncode not in (None, 0, -15):
                    return f"exit {proc.returncode}: {why}"
                return f"no picture in {FIRST_PICTURE_TIMEOUT:.0f} s"
            time.sleep(settle)
            p0, x0, t0 = tree_cpu(proc.pid), cpu_seconds(xvfb_pid), time.monotonic()
            time.sleep(seconds)
            p1, x1, t1 = tree_cpu(proc.pid), cpu_seconds(xvfb_pid), time.monotonic()
            rss = tree_peak_rss_mb(proc.pid)
            if proc.poll() is not None:
                return f"ended while playing (exit {proc.returncode})"
        finally:
            stop(proc)
    wall = t1 - t0
    return first * 1000, rss, 100 * (p1 - p0) / wall, 100 * (x1 - x0) / wall


def video_output(log):
    """mpv's choice of video output, as it logged it; empty for the others."""
    with open(log, errors="replace") as f:
        found = re.search(r"VO: \[(\w+)\]", f.read())
    return found.group(1) if found else ""


def players(args, path, width, height):
    """The commands that play one sample, by name."""
    if path is None:
        return [("anigif-saver", [args.saver])]
    budget = ["--frame-memory", str(args.frame_memory)] if args.frame_memory is not None else []
    result = [("anigif saver", [args.anigif, "saver", path] + budget),
              ("mpv", [args.mpv, "--fs", "--no-audio", "--loop=inf", path])]
    if args.gifview:
        # gifview has no full screen; its window goes in the middle, where the probe looks.
        x, y = (SIZE[0] - width) // 2, (SIZE[1] - height) // 2
        result.append(("gifview", [args.gifview, "--animate", "--geometry", f"+{x}+{y}", path]))
    return [r for r in result if not args.players or r[0] in args.players]


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--anigif", default="build/bin/anigif")
    p.add_argument("--saver", default=None, help="anigif-saver (default: beside --anigif)")
    p.add_argument("--maker", default=None, help="make_sample_gif (default: build/bin/make_sample_gif)")
    p.add_argument("--runs", type=int, default=3, help="runs of each program on each GIF (default 3)")
    p.add_argument("--seconds", type=float, default=20.0, help="steady play measured, after the first picture")
    p.add_argument("--settle", type=float, default=0.0, help="seconds between the first picture and the measuring")
    p.add_argument("--only", action="append", metavar="NAME",
                   help="one sample by name (repeatable): " + ", ".join(s[0] for s in SAMPLES))
    p.add_argument("--players", type=lambda v: v.split(","), default=None,
                   help="only these, comma-separated: anigif saver, mpv, gifview (default: all)")
    p.add_argument("--frame-memory", type=int, default=None, metavar="MB",
                   help="the saver's --frame-memory (default: its own)")
    p.add_argument("--cache", default=os.path.join(tempfile.gettempdir(), "anigif-big-gifs"))
    args = p.parse_args()
    args.anigif = os.path.abspath(args.anigif)
    args.saver = os.path.abspath(args.saver or os.path.join(os.path.dirname(args.anigif), "anigif-saver"))
    args.maker = os.path.abspath(args.maker or "build/bin/make_sample_gif")
    args.mpv = shutil.which("mpv")
    args.gifview = shutil.which("gifview")
    if not args.mpv:
        sys.exit("mpv is not installed")
    names = [s[0] for s in SAMPLES]
    if any(name not in names for name in args.only or []):
        p.error(f"--only takes one of: {', '.join(names)}")
    samples = [s for s in SAMPLES if not args.only or s[0] in args.only]

    os.makedirs(args.cache, exist_ok=True)
    files = {s[0]: s[4] and sample_file(args.maker, args.cache, *s) for s in samples}

    display = free_display()
    rows, outputs = [], set()
    with tempfile.TemporaryDirectory() as tmp:
        xvfb = subprocess.Popen(["Xvfb", f":{display}", "-screen", "0", f"{SIZE[0]}x{SIZE[1]}x24", "-br",
                                 "-nolisten", "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        screen = None
        try:
            for _ in range(200):
                if os.path.exists(f"/tmp/.X11-unix/X{display}"):
                    break
                time.sleep(0.05)
            time.sleep(0.2)
            screen = Screen(display)
            env = dict(os.environ, DISPLAY=f":{display}")
            env.pop("XSCREENSAVER_WINDOW", None)
            env.pop("WAYLAND_DISPLAY", None)
            for name, width, height, _, _ in samples:
                commands = players(args, files[name], width, height)
                results = {label: [] for label, _ in commands}
                for run in range(args.runs):
                    # Rotate who goes first, so no program always follows the same one.
                    order = commands[run % len(commands):] + commands[:run % len(commands)]
                    for label, argv in order:
                        if any(isinstance(o, str) and o.startswith("exit") for o in results[label]):
                            continue  # refused once: it will refuse again
                        log = os.path.join(tmp, "log")
                        outcome = run_once(argv, env, screen, xvfb.pid, args.seconds, args.settle, log)
                        results[label].append(outcome)
                        shown = outcome if isinstance(outcome, str) else \
                            "first %.0f ms, %.0f MB, cpu %.1f%% + X %.1f%%" % outcome
                        vo = video_output(log)
                        if vo:
                            outputs.add(f"{label}: {vo}")
                        print(f"  {name} run {run + 1} {label}{f' (vo {vo})' if vo else ''}: {shown}", file=sys.stderr)
                for label, _ in commands:
                    rows.append((name, label, results[label]))
        finally:
            if screen:
                screen.close()
            xvfb.terminate()
            xvfb.wait()
    print_table(rows, args)
    for line in sorted(outputs):
        print(f"video output of {line}")


def print_table(rows, args):
    print(f"{SIZE[0]}x{SIZE[1]} under Xvfb; medians of {args.runs} runs; CPU over {args.seconds:.0f} s after the "
          f"first picture, % of one core (program + X server)")
    print(f"{'GIF':18} {'program':14} {'first picture':>14} {'peak RSS':>10} {'CPU %':>18}")
    for name, label, outcomes in rows:
        good = [o for o in outcomes if not isinstance(o, str)]
        failed = [o for o in outcomes if isinstance(o, str)]
        if not good:
            why = ("refused, " if failed and failed[0].startswith("exit") else "failed, ") + failed[0] if failed else "not run"
            print(f"{name:18} {label:14} {why}")
            continue
        first, rss, cpu, x = (statistics.median(v) for v in zip(*good))
        note = f"  ({len(failed)} of {len(outcomes)} failed: {failed[0]})" if failed else ""
        print(f"{name:18} {label:14} {first:11.0f} ms {rss:7.0f} MB {cpu:6.1f} + {x:4.1f} = {cpu + x:5.1f}{note}")


if __name__ == "__main__":
    main()
