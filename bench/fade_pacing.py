#!/usr/bin/env python3
"""Whether a fade between a folder's pictures keeps the frames on time: `anigif saver FOLDER`
under Xvfb at 1920x1080, a folder of two GIFs taking turns every --turn seconds, once with
--transition fade and once with --transition none, run after run, with the time of every
picture sent to the X server noted (bench/present_clock.c preloaded, as frame_pacing.py does).

  bench/fade_pacing.py [--anigif build/bin/anigif] [--seconds 30] [--settle 2] [--runs 3]
                       [--turn 3] [--fade 1] [--delay 4]

The two GIFs (written here) are 480x270 of one grey each, whose frames after the first change
only a 48x48 square in the middle, every --delay hundredths of a second. So a frame is a
picture that holds the middle of the screen but not its top-left corner; what holds both is a
whole repaint: the first frame of a pass or of a turn, and each step of a fade. The figures are
those of the frames alone: their count against what the GIF's delays ask for in the window,
the median and 95th percentile of the intervals between two frames with no whole repaint
between them, and how many of those exceeded 1.5 delays (late). The two settings lose the
same frames to whole repaints (every turn's first), so their counts compare directly; a fade
that held the frames up would show as fewer frames, longer intervals and late ones.
"""
import argparse
import os
import statistics
import struct
import sys
import tempfile

from frame_pacing import MIDDLE, build_shim, run_once, start_xvfb
from big_gifs import stop

CORNER = (40, 40)  # clear of the labels, and of every frame after the first
WIDTH, HEIGHT, PATCH = 480, 270, 48
FRAMES = 240
LATE = 1.5


def lzw_literals(indices, code_size):
    """Image data with a clear code before every index: the table never grows, every code is
    code_size + 1 bits wide."""
    clear, end, width = 1 << code_size, (1 << code_size) + 1, code_size + 1
    out, bits, nbits = bytearray(), 0, 0
    for code in [c for index in indices for c in (clear, index)] + [end]:
        bits |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        out.append(bits & 0xFF)
    blocks = bytearray([code_size])
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        blocks += bytes([len(chunk)]) + chunk
    return bytes(blocks + b"\0")


def patch_gif(grey, delay_cs):
    """A grey picture whose every later frame paints the middle square in the next of seven
    colours, for ever."""
    table = [(grey, grey, grey), (230, 30, 30), (30, 230, 30), (30, 30, 230), (230, 230, 30), (30, 230, 230),
             (230, 30, 230), (250, 250, 250)]
    data = bytearray(b"GIF89a" + struct.pack("<HH", WIDTH, HEIGHT) + bytes([0xF2, 0, 0]))
    data += b"".join(bytes(c) for c in table)
    data += b"!\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    gce = b"!\xf9\x04\x04" + struct.pack("<H", delay_cs) + b"\x00\x00"
    data += gce + b"," + struct.pack("<HHHH", 0, 0, WIDTH, HEIGHT) + b"\x00" + lzw_literals([0] * (WIDTH * HEIGHT), 3)
    left, top = (WIDTH - PATCH) // 2, (HEIGHT - PATCH) // 2
    for k in range(1, FRAMES):
        data += gce + b"," + struct.pack("<HHHH", left, top, PATCH, PATCH) + b"\x00"
        data += lzw_literals([1 + k % 7] * (PATCH * PATCH), 3)
    return bytes(data + b";")


def write_folder(folder, delay_cs):
    for name, grey in (("a.gif", 60), ("b.gif", 180)):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(patch_gif(grey, delay_cs))


def read_frames(path, start, end):
    """(frame times, whole repaints) within [start, end]: a frame holds the middle alone, a whole
    repaint the corner too; a frame after a whole repaint starts a new run of intervals (None
    marks the break)."""
    frames, whole = [], 0
    try:
        with open(path) as f:
            lines = f.read().split("\n")
    except FileNotFoundError:
        return frames, whole
    for line in lines:
        parts = line.split()
        if len(parts) != 2 or not start <= int(parts[0]) <= end or parts[1][0] != "M":
            continue
        if parts[1].endswith("C"):
            whole += 1
            if frames and frames[-1] is not None:
                frames.append(None)
        else:
            frames.append(int(parts[0]))
    return frames, whole


def figures(frames, whole, delay_ms, seconds):
    gaps = [(b - a) / 1e6 for a, b in zip(frames, frames[1:]) if a is not None and b is not None]
    count = sum(1 for t in frames if t is not None)
    return {"count": count, "expected": seconds * 1000 / delay_ms, "whole": whole,
            "median": statistics.median(gaps) if gaps else None,
            "p95": sorted(gaps)[min(len(gaps) - 1, int(0.95 * len(gaps)))] if gaps else None,
            "late": sum(1 for g in gaps if g > LATE * delay_ms)}


def parse_args():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--anigif", default="build/bin/anigif")
    p.add_argument("--seconds", type=float, default=30.0, help="length of the measured window")
    p.add_argument("--settle", type=float, default=2.0, help="seconds from the start before measuring")
    p.add_argument("--runs", type=int, default=3, help="runs of each setting, alternating (default 3)")
    p.add_argument("--turn", type=int, default=3, help="seconds between the folder's turns (default 3)")
    p.add_argument("--fade", type=float, default=1.0, help="--transition-time of the fades (default 1)")
    p.add_argument("--delay", type=int, default=4, help="the GIFs' frame delay in hundredths (default 4)")
    return p.parse_args()


def main():
    args = parse_args()
    settings = {"fade": ["--transition", "fade", "--transition-time", str(args.fade)],
                "none": ["--transition", "none"]}
    outcomes = {name: [] for name in settings}
    with tempfile.TemporaryDirectory() as tmp:
        folder = os.path.join(tmp, "turns")
        os.makedirs(folder)
        write_folder(folder, args.delay)
        shim = build_shim(tmp)
        display, xvfb = start_xvfb()
        env = dict(os.environ, DISPLAY=f":{display}", LD_PRELOAD=shim, PRESENT_CLOCK_X=str(MIDDLE[0]),
                   PRESENT_CLOCK_Y=str(MIDDLE[1]), PRESENT_CLOCK_X2=str(CORNER[0]), PRESENT_CLOCK_Y2=str(CORNER[1]))
        for name in ("XSCREENSAVER_WINDOW", "WAYLAND_DISPLAY"):
            env.pop(name, None)
        try:
            for run in range(args.runs):
                order = list(settings) if run % 2 == 0 else list(reversed(list(settings)))
                for name in order:
                    argv = [args.anigif, "saver", folder, "--order", "name", "--change-after", str(args.turn),
                            "--fit", "stretch", *settings[name]]
                    outcomes[name].append(run_once(
                        argv, env, args, tmp,
                        lambda log, start, end: figures(*read_frames(log, start, end), 10.0 * args.delay, args.seconds)))
        finally:
            stop(xvfb)

    print(f"fade pacing: 1920x1080 Xvfb, 480x270 GIFs of a {PATCH}x{PATCH} square every {args.delay} cs, "
          f"a turn every {args.turn} s, fades of {args.fade} s, {args.seconds:g} s windows, {args.runs} runs "
          f"(load {' '.join(f'{v:.2f}' for v in os.getloadavg())})")
    print(f"{'transition':<11} {'frames':>8} {'of':>6} {'whole':>6} {'median ms':>10} {'p95 ms':>8} {'late':>5}")
    medians = {}
    for name, runs in outcomes.items():
        good = [r for r in runs if isinstance(r, dict)]
        for r in runs:
            if not isinstance(r, dict):
                print(f"{name}: {r}", file=sys.stderr)
        if not good:
            continue
        med = {k: statistics.median(r[k] for r in good if r[k] is not None) for k in
               ("count", "expected", "whole", "median", "p95", "late")}
        medians[name] = med
        print(f"{name:<11} {med['count']:>8.0f} {med['expected']:>6.0f} {med['whole']:>6.0f} {med['median']:>10.1f} "
              f"{med['p95']:>8.1f} {med['late']:>5.0f}")
    if "fade" in medians and "none" in medians and medians["none"]["count"]:
        print(f"frames with fades / without: {medians['fade']['count'] / medians['none']['count']:.4f}")


if __name__ == "__main__":
    main()
