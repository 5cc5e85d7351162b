#!/usr/bin/env python3
"""Animated WebPs under Xvfb at 1920x1080, played by the saver (`anigif saver FILE`) beside
libwebp's own viewer (`vwebp FILE`), and decoded by the tool (`anigif info FILE`, every frame
through the WebP room) beside a process that only runs libwebp's animation decoder.

  bench/webp_bench.py [--build build] [--runs 5] [--seconds 10] [--settle 1]
                      [--decode-runs 21] [--only NAME] [--players LIST] [--no-play] [--no-decode]

The samples are made by make_sample_webp (libwebp's WebPAnimEncoder; in --build's bin) and kept
in --cache under names that carry their parameters, so later runs reuse them; every frame lasts
40 ms. "1080p-60-*" are the bounds' subject: a 1920x1080 WebP of 60 frames plays within its
file size + 48 MB of peak RSS over what the saver holds for any WebP on this screen (the
"160x90" sample's peak), and its first picture shows within 150 ms of start.

Playing (interleaved runs, the first player rotated, medians with their ranges):
  first picture  from just before the process starts until a 48x48 square in the middle of the
                 picture shows more than one colour (the saver's: the screen's middle; vwebp's:
                 the middle of its window, which opens canvas-sized at the top left, unscaled),
                 polled with XGetImage every few milliseconds;
  peak RSS       VmHWM of the process and its descendants at the end of the run;
  CPU            utime+stime of those processes and of the X server over --seconds, after
                 --settle seconds past the first picture, as a share of one core;
  frames         the pictures sent to the X server over the same window that hold the probe's
                 point (bench/present_clock.c preloaded, as bench/frame_pacing.py does): their
                 count against the file's rate, the mean interval, the 95th percentile, and how
                 many intervals exceeded 1.5 frame durations (late).
Decoding: bench/compare_processes.py's interleaved pairs of whole processes, anigif info against
webp_decode_only; the ratio is of wall times (anigif / bare decoder), CPU times beside.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import compare_processes
from big_gifs import FIRST_PICTURE_TIMEOUT, SIZE, Screen, stop, tree, tree_cpu, tree_peak_rss_mb
from frame_pacing import build_shim, pacing, read_presents, start_xvfb
from saver_cost import cpu_seconds

FRAME_MS = 40
# name, width, height, frames, make_sample_webp content, compression
SAMPLES = [
    ("160x90", 160, 90, 10, "video", "lossy"),
    ("640x360-100", 640, 360, 100, "video", "lossy"),
    ("1080p-60-lossy", 1920, 1080, 60, "video", "lossy"),
    ("1080p-60-lossless", 1920, 1080, 60, "shapes", "lossless"),
    ("1080p-60-alpha", 1920, 1080, 60, "sticker", "lossy"),
]
BOUND_RSS_MB = 48
BOUND_FIRST_MS = 150
LATE = 1.5  # an interval longer than this many frame durations is a late frame
MB = 1 << 20  # VmHWM is read in KiB and shown in MiB; file sizes alike


def sample_file(maker, cache, name, width, height, frames, content, compression):
    path = os.path.join(cache, f"{content}-{width}x{height}x{frames}-{compression}-{FRAME_MS}ms.webp")
    if not os.path.exists(path):
        partial = path + ".part"
        started = time.monotonic()
        subprocess.run([maker, partial, str(width), str(height), str(frames), content, compression,
                        str(FRAME_MS)], check=True)
        os.replace(partial, path)
        print(f"made {name}: {os.path.getsize(path) / MB:.1f} MB in {time.monotonic() - started:.1f} s",
              file=sys.stderr)
    return path


def players(args, path, width, height):
    """(label, argv, probe point on the screen, the same point in the window's coordinates)."""
    middle = (SIZE[0] // 2, SIZE[1] // 2)
    result = [("anigif saver", [args.anigif, "saver", path], middle, middle)]
    if args.vwebp:
        # With no window manager, vwebp's window sits at (-1, -1), as big as the canvas.
        inside = (width // 2, height // 2)
        result.append(("vwebp", [args.vwebp, path], (inside[0] - 1, inside[1] - 1), inside))
    return [r for r in result if not args.players or r[0] in args.players]


def tree_rss_parts_mb(pid):
    """(anonymous, file-backed, shared memory) resident MB of the process and its descendants now:
    what the peak is made of (shared memory holds the images put to the X server)."""
    parts = [0.0, 0.0, 0.0]
    for p in tree(pid):
        try:
            with open(f"/proc/{p}/status") as f:
                for line in f:
                    for i, key in enumerate(("RssAnon:", "RssFile:", "RssShmem:")):
                        if line.startswith(key):
                            parts[i] += int(line.split()[1]) / 1024
        except OSError:
            pass
    return tuple(parts)


def last_line(path):
    with open(path, errors="replace") as f:
        lines = [line.strip() for line in f if line.strip()]
    return lines[-1] if lines else ""


def await_first_picture(proc, screen, probe, started):
    """Seconds from `started` to a picture at the probe; None when none comes (or it ends)."""
    while time.perf_counter() - started < FIRST_PICTURE_TIMEOUT:
        if screen.colors_at(*probe) > 1:
            return time.perf_counter() - started
        if proc.poll() is not None:
            return None
        time.sleep(0.005)
    return None


def play_once(argv, env, screen, probe, xvfb_pid, args, tmp):
    """One run: a dict of figures, or the reason there are none."""
    presents, log = os.path.join(tmp, "presents"), os.path.join(tmp, "log")
    if os.path.exists(presents):
        os.remove(presents)
    # The previous player's window must be gone, or its picture would count as this one's.
    deadline = time.monotonic() + 10
    while screen.colors_at(*probe) != 1 and time.monotonic() < deadline:
        time.sleep(0.05)
    with open(log, "w") as err:
        started = time.perf_counter()
        proc = subprocess.Popen(argv, env=dict(env, PRESENT_CLOCK_LOG=presents), stdin=subprocess.DEVNULL,
                                stdout=err, stderr=err, start_new_session=True)
        try:
            first = await_first_picture(proc, screen, probe, started)
            if first is None:
                stop(proc)
                if proc.returncode not in (None, 0, -15):
                    return f"exit {proc.returncode}: {last_line(log)}"
                return f"no picture in {FIRST_PICTURE_TIMEOUT:.0f} s: {last_line(log)}"
            time.sleep(args.settle)
            p0, x0, t0, n0 = tree_cpu(proc.pid), cpu_seconds(xvfb_pid), time.monotonic(), time.monotonic_ns()
            time.sleep(args.seconds)
            p1, x1, t1, n1 = tree_cpu(proc.pid), cpu_seconds(xvfb_pid), time.monotonic(), time.monotonic_ns()
            rss, parts = tree_peak_rss_mb(proc.pid), tree_rss_parts_mb(proc.pid)
            if proc.poll() is not None:
                return f"ended while playing (exit {proc.returncode}): {last_line(log)}"
        finally:
            stop(proc)
    times, _, kinds = read_presents(presents, n0, n1)
    frames = pacing(times)
    gaps = [(b - a) / 1e6 for a, b in zip(times, times[1:])]
    wall = t1 - t0
    return {"first": first * 1000, "rss": rss, "anon": parts[0], "file": parts[1], "shm": parts[2], "cpu": 100 * (p1 - p0) / wall, "x": 100 * (x1 - x0) / wall,
            "presents": frames["count"], "expected": (n1 - n0) / 1e6 / FRAME_MS, "mean": frames["mean"],
            "p95": frames["p95"], "late": sum(g > LATE * FRAME_MS for g in gaps), "via": kinds}


def describe(o):
    if isinstance(o, str):
        return o
    mean = f"{o['mean']:.1f}" if o["mean"] is not None else "-"
    return (f"first {o['first']:.0f} ms, {o['rss']:.0f} MB (now anon {o['anon']:.0f} + file {o['file']:.0f} + "
            f"shm {o['shm']:.0f}), cpu {o['cpu']:.1f}% + X {o['x']:.1f}%, "
            f"{o['presents']} presents (of {o['expected']:.0f}), mean {mean} ms, {o['late']} late")


def play_all(args, samples):
    """{(sample, player): [outcome per run]}."""
    outcomes = {}
    with tempfile.TemporaryDirectory() as tmp:
        shim = build_shim(tmp)
        display, xvfb = start_xvfb()
        screen = None
        try:
            screen = Screen(display)
            env = dict(os.environ, DISPLAY=f":{display}", LD_PRELOAD=shim)
            for name in ("XSCREENSAVER_WINDOW", "WAYLAND_DISPLAY"):
                env.pop(name, None)
            for name, path, width, height in samples:
                commands = players(args, path, width, height)
                for run in range(args.runs):
                    shift = run % len(commands)  # so no player always follows the same one
                    for label, argv, probe, inside in commands[shift:] + commands[:shift]:
                        runs = outcomes.setdefault((name, label), [])
                        if any(isinstance(o, str) and o.startswith("exit") for o in runs):
                            continue  # refused once: it will refuse again
                        player_env = dict(env, PRESENT_CLOCK_X=str(inside[0]), PRESENT_CLOCK_Y=str(inside[1]))
                        outcome = play_once(argv, player_env, screen, probe, xvfb.pid, args, tmp)
                        runs.append(outcome)
                        print(f"  {name} run {run + 1} {label}: {describe(outcome)}", file=sys.stderr)
        finally:
            if screen:
                screen.close()
            xvfb.terminate()
            xvfb.wait()
    return outcomes


def spread(values, fmt):
    """Median and range of the values, formatted."""
    if not values:
        return "-"
    m = statistics.median(values)
    return f"{fmt.format(m)} ({fmt.format(min(values))}..{fmt.format(max(values))})"


def good_runs(outcomes, name, label):
    return [o for o in outcomes.get((name, label), []) if not isinstance(o, str)]


def print_play_tables(args, samples, outcomes):
    print(f"\n== playing: {SIZE[0]}x{SIZE[1]} under Xvfb; medians (ranges) of {args.runs} interleaved runs")
    memory = [f"{'WebP':18} {'file MB':>7} {'player':12} {'first picture ms':>18} {'peak RSS MB':>16} "
              f"{'at end: anon + file + shm MB':>29}"]
    steady = [f"{'WebP':18} {'player':12} {'CPU %':>18} {'X server %':>15} {'presents/expected':>18} "
              f"{'mean ms':>18} {'p95 ms':>12} {'late':>10}  via"]
    for name, path, _, _ in samples:
        size = os.path.getsize(path) / MB
        for label, *_ in players(args, path, 0, 0):
            runs = outcomes.get((name, label), [])
            good = good_runs(outcomes, name, label)
            failed = [o for o in runs if isinstance(o, str)]
            if not good:
                why = failed[0] if failed else "not run"
                memory.append(f"{name:18} {size:7.1f} {label:12} failed: {why}")
                steady.append(f"{name:18} {label:12} failed: {why}")
                continue

            def values(key, g=good):
                return [o[key] for o in g if o[key] is not None]

            def med(key, g=good):
                return statistics.median(values(key, g))

            note = f"  ({len(failed)} of {len(runs)} failed: {failed[0]})" if failed else ""
            parts = f"{med('anon'):.0f} + {med('file'):.0f} + {med('shm'):.0f}"
            memory.append(f"{name:18} {size:7.1f} {label:12} {spread(values('first'), '{:.0f}'):>18} "
                          f"{spread(values('rss'), '{:.0f}'):>16} {parts:>29}{note}")
            shown = f"{med('presents'):.0f}/{med('expected'):.0f}"
            via = "+".join(sorted(set().union(*(o["via"] for o in good)))) or "none seen"
            steady.append(f"{name:18} {label:12} {spread(values('cpu'), '{:.1f}'):>18} "
                          f"{spread(values('x'), '{:.1f}'):>15} {shown:>18} {spread(values('mean'), '{:.1f}'):>18} "
                          f"{spread(values('p95'), '{:.0f}'):>12} {spread(values('late'), '{:.0f}'):>10}  {via}{note}")
    print("first picture from the process's start; peak RSS of the whole process (VmHWM), with what "
          "its resident memory is made of at the end of the run")
    print("\n".join(memory))
    print(f"\nover {args.seconds:g} s from {args.settle:g} s after the first picture: CPU in % of one core; "
          f"pictures sent to the X server at the probe, against the file's rate ({FRAME_MS} ms frames); "
          f"late: intervals over {LATE:g} frames")
    print("\n".join(steady))


def check_bounds(samples, outcomes):
    """The issue's two bounds for the saver on the 1080p samples of 60 frames; False if one fails.
    Beside the whole process's peak, what it has over the smallest sample's on the same screen: the
    part that grows with the picture."""
    print(f"\n== bounds (anigif saver, every run): peak RSS over the 160x90 sample's <= file size + {BOUND_RSS_MB} MB; "
          f"first picture <= {BOUND_FIRST_MS} ms")
    small = good_runs(outcomes, "160x90", "anigif saver")
    base = statistics.median(o["rss"] for o in small) if small else None
    if base is not None:
        print(f"(the 160x90 sample's peak RSS, median: {base:.1f} MB)")
    held = True
    for name, path, _, _ in samples:
        if not name.startswith("1080p-60"):
            continue
        good = good_runs(outcomes, name, "anigif saver")
        if not good:
            print(f"{name:18} not measured")
            held = False
            continue
        # What the picture takes: the peak over that of the smallest sample, whose process holds
        # the same screen, code and libraries; the whole peak when that was not measured.
        limit = os.path.getsize(path) / MB + BOUND_RSS_MB + (base or 0)
        rss_ok = sum(o["rss"] <= limit for o in good)
        first_ok = sum(o["first"] <= BOUND_FIRST_MS for o in good)
        worst_rss, worst_first = max(o["rss"] for o in good), max(o["first"] for o in good)
        over_small = "" if base is None else \
            f", {statistics.median(o['rss'] for o in good) - base:.1f} MB over the 160x90's"
        print(f"{name:18} peak RSS within {limit:.1f} MB in {rss_ok} of {len(good)} runs (worst {worst_rss:.1f} MB"
              f"{over_small}){'' if rss_ok == len(good) else '  OVER'};  first picture within {BOUND_FIRST_MS} ms "
              f"in {first_ok} of {len(good)} runs (worst {worst_first:.0f} ms){'' if first_ok == len(good) else '  LATE'}")
        held = held and rss_ok == len(good) and first_ok == len(good)
    return held


def decode_all(args, samples):
    ratios = []
    for name, path, _, _ in samples:
        print(f"\n== decode: {name} ({os.path.getsize(path) / MB:.1f} MB): anigif info against webp_decode_only, "
              f"{args.decode_runs} interleaved pairs")
        ratio = compare_processes.compare(f"{args.anigif} info {path}", f"{args.decoder} {path}",
                                          args.decode_runs, args.warmup)
        ratios.append((name, ratio))
    print("\n== decode ratios (wall time, anigif info / webp_decode_only, median of "
          f"{args.decode_runs} pairs): " + ", ".join(f"{n} {r:.2f}" for n, r in ratios))


def parse_args():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", default="build", help="the build folder whose bin/ holds the programs")
    p.add_argument("--runs", type=int, default=5, help="runs of each player on each WebP (default 5)")
    p.add_argument("--seconds", type=float, default=10.0, help="steady play measured (default 10)")
    p.add_argument("--settle", type=float, default=1.0, help="seconds between the first picture and the measuring")
    p.add_argument("--decode-runs", type=int, default=21, help="interleaved pairs of each decode comparison")
    p.add_argument("--warmup", type=int, default=2)
    names = [s[0] for s in SAMPLES]
    p.add_argument("--only", action="append", metavar="NAME", choices=names,
                   help="one sample by name (repeatable): " + ", ".join(names))
    p.add_argument("--players", type=lambda v: v.split(","), default=None,
                   help="only these, comma-separated: 'anigif saver', vwebp (default: both)")
    p.add_argument("--no-play", action="store_true", help="only the decode comparison")
    p.add_argument("--no-decode", action="store_true", help="only the playing")
    p.add_argument("--cache", default=os.path.join(tempfile.gettempdir(), "anigif-webp-bench"))
    args = p.parse_args()
    bindir = os.path.abspath(os.path.join(args.build, "bin"))
    args.anigif = os.path.join(bindir, "anigif")
    args.maker = os.path.join(bindir, "make_sample_webp")
    args.decoder = os.path.join(bindir, "webp_decode_only")
    args.vwebp = shutil.which("vwebp")
    if not args.vwebp and not args.no_play and (not args.players or "vwebp" in args.players):
        sys.exit("vwebp is not installed (apt-get install webp), or leave it out with --players")
    return args


def main():
    args = parse_args()
    os.makedirs(args.cache, exist_ok=True)
    samples = [(s[0], sample_file(args.maker, args.cache, *s), s[1], s[2])
               for s in SAMPLES if not args.only or s[0] in args.only]
    load_before = os.getloadavg()
    held = True
    if not args.no_play:
        outcomes = play_all(args, samples)
        print_play_tables(args, samples, outcomes)
        held = check_bounds(samples, outcomes)
    if not args.no_decode:
        decode_all(args, [s for s in samples if s[0] != "160x90"] if not args.only else samples)
    load_after = os.getloadavg()
    print("\nload average (1, 5, 15 min) before " + " ".join(f"{v:.2f}" for v in load_before) +
          ", after " + " ".join(f"{v:.2f}" for v in load_after))
    if not held:
        sys.exit("a bound was not met")


if __name__ == "__main__":
    main()
