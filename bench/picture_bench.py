#!/usr/bin/env python3
"""GIFs, animated WebPs and APNGs under Xvfb at 1920x1080, played by the saver (`anigif saver
FILE`) beside a peer player (libwebp's `vwebp FILE` for WebP, `mpv` for GIF and APNG), and decoded
by the tool (`anigif info FILE`, every frame through the format's room) beside a baseline.

  bench/picture_bench.py [--build build] [--runs 5] [--seconds 10] [--settle 1] [--formats LIST]
                         [--decode-runs 21] [--only NAME] [--players LIST] [--no-play] [--no-decode]

The samples are made by make_sample_gif, make_sample_webp (libwebp's WebPAnimEncoder) and
make_sample_apng (zlib; in --build's bin) and kept in --cache under names that carry their
parameters, so later runs reuse them; every frame lasts 40 ms. The "*-1080p-100-*" samples show
the same pictures (the GIF samples' desktop) as a GIF, a lossless WebP and an APNG in RGB and in
palette colours, and are shown side by side. Each format's "*-160x90" sample is the smallest
picture: what the saver holds for it is the floor that a bigger picture's memory is counted from
(the same screen, code and libraries). The bounds:
  WebP  webp-1080p-60-*: a 1920x1080 WebP of 60 frames plays within its file size + 48 MB of peak
        RSS over webp-160x90's, and its first picture shows within 150 ms of start;
  APNG  apng-1080p-100-*: a 1920x1080 APNG of 100 frames plays within its file size + 64 MB of
        peak RSS over apng-160x90's.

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
Decoding: for a WebP, bench/compare_processes.py's interleaved pairs of whole processes, anigif
info against webp_decode_only (libwebp's animation decoder alone), the ratio of wall times with
CPU times beside. For an APNG, anigif info alone (no Debian program decodes an APNG's frames
without the room's chunk walk, and a GIF's info decodes only the frames its frame budget holds,
so it is no baseline): its median wall and CPU time, and the wall time a frame.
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
FORMATS = ("gif", "webp", "apng")
# name, format, width, height, frames, the maker's content arguments
SAMPLES = [
    ("gif-160x90", "gif", 160, 90, 10, ["shapes"]),
    ("gif-1080p-100-shapes", "gif", 1920, 1080, 100, ["shapes"]),
    ("webp-160x90", "webp", 160, 90, 10, ["video", "lossy"]),
    ("webp-640x360-100", "webp", 640, 360, 100, ["video", "lossy"]),
    ("webp-1080p-60-lossy", "webp", 1920, 1080, 60, ["video", "lossy"]),
    ("webp-1080p-60-lossless", "webp", 1920, 1080, 60, ["shapes", "lossless"]),
    ("webp-1080p-60-alpha", "webp", 1920, 1080, 60, ["sticker", "lossy"]),
    ("webp-1080p-100-shapes", "webp", 1920, 1080, 100, ["shapes", "lossless"]),
    ("apng-160x90", "apng", 160, 90, 10, ["rgb"]),
    ("apng-1080p-100-shapes", "apng", 1920, 1080, 100, ["rgb"]),
    ("apng-1080p-100-palette", "apng", 1920, 1080, 100, ["palette"]),
]
# The same pictures in each format, compared row by row.
SIDE_BY_SIDE = ["gif-1080p-100-shapes", "webp-1080p-100-shapes", "apng-1080p-100-shapes", "apng-1080p-100-palette"]


class Bound:
    """Peak RSS over the format's smallest sample within the file's size + `over_mb`, and the
    first picture within `first_ms` when given, for the saver on every sample named `prefix`*."""

    def __init__(self, prefix, small, over_mb, first_ms=None):
        self.prefix, self.small, self.over_mb, self.first_ms = prefix, small, over_mb, first_ms


BOUNDS = [Bound("webp-1080p-60", "webp-160x90", 48, 150), Bound("apng-1080p-100", "apng-160x90", 64)]
LATE = 1.5  # an interval longer than this many frame durations is a late frame
MB = 1 << 20  # VmHWM is read in KiB and shown in MiB; file sizes alike


def sample_file(args, name, kind, width, height, frames, content):
    """The sample's path in the cache, made first when it is not there."""
    extension = {"gif": "gif", "webp": "webp", "apng": "png"}[kind]
    path = os.path.join(args.cache, f"{'-'.join(content)}-{width}x{height}x{frames}-{FRAME_MS}ms.{extension}")
    if not os.path.exists(path):
        partial = path + ".part"
        started = time.monotonic()
        # GIF delays are in hundredths of a second; the others' makers take milliseconds.
        duration = str(FRAME_MS // 10) if kind == "gif" else str(FRAME_MS)
        subprocess.run([args.makers[kind], partial, str(width), str(height), str(frames), *content, duration],
                       check=True)
        os.replace(partial, path)
        print(f"made {name}: {os.path.getsize(path) / MB:.1f} MB in {time.monotonic() - started:.1f} s",
              file=sys.stderr)
    return path


def players(args, kind, path, width, height):
    """(label, argv, probe point on the screen, the same point in the window's coordinates)."""
    middle = (SIZE[0] // 2, SIZE[1] // 2)
    result = [("anigif saver", [args.anigif, "saver", path], middle, middle)]
    if kind == "webp" and args.vwebp:
        # With no window manager, vwebp's window sits at (-1, -1), as big as the canvas.
        inside = (width // 2, height // 2)
        result.append(("vwebp", [args.vwebp, path], (inside[0] - 1, inside[1] - 1), inside))
    if kind in ("gif", "apng") and args.mpv:
        # Full screen, through X11 shared-memory images as the saver presents (mpv's default is
        # OpenGL, in software under Xvfb), so both are counted alike.
        result.append(("mpv", [args.mpv, "--fs", "--no-audio", "--loop=inf", "--vo=x11", "--no-osc",
                               "--no-input-default-bindings", path], middle, middle))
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
            for name, kind, path, width, height in samples:
                commands = players(args, kind, path, width, height)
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


def smallest_of(kind):
    return f"{kind}-160x90"


def median_rss(outcomes, name, label):
    good = good_runs(outcomes, name, label)
    return statistics.median(o["rss"] for o in good) if good else None


def print_play_tables(args, samples, outcomes):
    print(f"\n== playing: {SIZE[0]}x{SIZE[1]} under Xvfb; medians (ranges) of {args.runs} interleaved runs")
    memory = [f"{'picture':22} {'file MB':>7} {'player':12} {'first picture ms':>18} {'peak RSS MB':>16} "
              f"{'over smallest':>13} {'at end: anon + file + shm MB':>29}"]
    steady = [f"{'picture':22} {'player':12} {'CPU %':>18} {'X server %':>15} {'presents/expected':>18} "
              f"{'mean ms':>18} {'p95 ms':>12} {'late':>10}  via"]
    for name, kind, path, _, _ in samples:
        size = os.path.getsize(path) / MB
        for label, *_ in players(args, kind, path, 0, 0):
            runs = outcomes.get((name, label), [])
            good = good_runs(outcomes, name, label)
            failed = [o for o in runs if isinstance(o, str)]
            if not good:
                why = failed[0] if failed else "not run"
                memory.append(f"{name:22} {size:7.1f} {label:12} failed: {why}")
                steady.append(f"{name:22} {label:12} failed: {why}")
                continue

            def values(key, g=good):
                return [o[key] for o in g if o[key] is not None]

            def med(key, g=good):
                return statistics.median(values(key, g))

            note = f"  ({len(failed)} of {len(runs)} failed: {failed[0]})" if failed else ""
            parts = f"{med('anon'):.0f} + {med('file'):.0f} + {med('shm'):.0f}"
            # The same player's peak on the format's smallest picture: what this picture adds.
            floor = median_rss(outcomes, smallest_of(kind), label)
            over = "-" if floor is None or name == smallest_of(kind) else f"{med('rss') - floor:.1f}"
            memory.append(f"{name:22} {size:7.1f} {label:12} {spread(values('first'), '{:.0f}'):>18} "
                          f"{spread(values('rss'), '{:.0f}'):>16} {over:>13} {parts:>29}{note}")
            shown = f"{med('presents'):.0f}/{med('expected'):.0f}"
            via = "+".join(sorted(set().union(*(o["via"] for o in good)))) or "none seen"
            steady.append(f"{name:22} {label:12} {spread(values('cpu'), '{:.1f}'):>18} "
                          f"{spread(values('x'), '{:.1f}'):>15} {shown:>18} {spread(values('mean'), '{:.1f}'):>18} "
                          f"{spread(values('p95'), '{:.0f}'):>12} {spread(values('late'), '{:.0f}'):>10}  {via}{note}")
    print("first picture from the process's start; peak RSS of the whole process (VmHWM), over that of "
          "the same player on the format's 160x90 sample, and what its resident memory is made of at the "
          "end of the run")
    print("\n".join(memory))
    print(f"\nover {args.seconds:g} s from {args.settle:g} s after the first picture: CPU in % of one core; "
          f"pictures sent to the X server at the probe, against the file's rate ({FRAME_MS} ms frames); "
          f"late: intervals over {LATE:g} frames")
    print("\n".join(steady))


def print_side_by_side(samples, outcomes):
    """The same pictures in each format, the saver's figures on one line each."""
    rows = [(name, kind, path) for name, kind, path, _, _ in samples if name in SIDE_BY_SIDE]
    if len(rows) < 2:
        return
    print("\n== side by side: the same 1920x1080 pictures of 100 frames, anigif saver (medians)")
    print(f"{'picture':22} {'file MB':>7} {'first ms':>9} {'peak RSS MB':>11} {'over smallest':>13} {'CPU %':>6} "
          f"{'X %':>5} {'presents/expected':>18} {'late':>5}")
    for name, kind, path in rows:
        good = good_runs(outcomes, name, "anigif saver")
        size = os.path.getsize(path) / MB
        if not good:
            print(f"{name:22} {size:7.1f} not measured")
            continue

        def med(key, g=good):
            return statistics.median(o[key] for o in g)

        floor = median_rss(outcomes, smallest_of(kind), "anigif saver")
        over = "-" if floor is None else f"{med('rss') - floor:.1f}"
        shown = f"{med('presents'):.0f}/{med('expected'):.0f}"
        print(f"{name:22} {size:7.1f} {med('first'):9.0f} {med('rss'):11.1f} {over:>13} {med('cpu'):6.1f} "
              f"{med('x'):5.1f} {shown:>18} {med('late'):5.0f}")


def check_bound(bound, samples, outcomes):
    """One format's bound on its samples; False if a run misses it. What the picture takes is the
    peak over that of the format's smallest sample, whose process holds the same screen, code and
    libraries; the whole peak when that was not measured."""
    first = "" if bound.first_ms is None else f"; first picture <= {bound.first_ms} ms"
    print(f"{bound.prefix}-*: peak RSS over {bound.small}'s <= file size + {bound.over_mb} MB{first}")
    base = median_rss(outcomes, bound.small, "anigif saver")
    if base is not None:
        print(f"  ({bound.small}'s peak RSS, median: {base:.1f} MB)")
    held = True
    for name, _, path, _, _ in samples:
        if not name.startswith(bound.prefix):
            continue
        good = good_runs(outcomes, name, "anigif saver")
        if not good:
            print(f"  {name:22} not measured")
            held = False
            continue
        limit = os.path.getsize(path) / MB + bound.over_mb + (base or 0)
        rss_ok = sum(o["rss"] <= limit for o in good)
        worst_rss = max(o["rss"] for o in good)
        over_small = "" if base is None else \
            f", {statistics.median(o['rss'] for o in good) - base:.1f} MB over {bound.small}'s"
        line = (f"  {name:22} peak RSS within {limit:.1f} MB in {rss_ok} of {len(good)} runs (worst {worst_rss:.1f} MB"
                f"{over_small}){'' if rss_ok == len(good) else '  OVER'}")
        held = held and rss_ok == len(good)
        if bound.first_ms is not None:
            first_ok = sum(o["first"] <= bound.first_ms for o in good)
            line += (f";  first picture within {bound.first_ms} ms in {first_ok} of {len(good)} runs (worst "
                     f"{max(o['first'] for o in good):.0f} ms){'' if first_ok == len(good) else '  LATE'}")
            held = held and first_ok == len(good)
        print(line)
    return held


def check_bounds(samples, outcomes):
    """Every bound whose samples were played; False if one fails."""
    print("\n== bounds (anigif saver, every run)")
    played = {name for name, *_ in samples}
    held = True
    for bound in BOUNDS:
        if any(name.startswith(bound.prefix) for name in played):
            held = check_bound(bound, samples, outcomes) and held
    return held


def decode_against_libwebp(args, name, path):
    print(f"\n== decode: {name} ({os.path.getsize(path) / MB:.1f} MB): anigif info against webp_decode_only, "
          f"{args.decode_runs} interleaved pairs")
    return compare_processes.compare(f"{args.anigif} info {path}", f"{args.decoder} {path}",
                                     args.decode_runs, args.warmup)


def decode_alone(args, path, frames):
    """(median wall ms, median CPU ms, wall ms a frame) of anigif info on the file."""
    argv = [args.anigif, "info", path]
    for _ in range(args.warmup):
        compare_processes.run_once(argv)
    walls, cpus = zip(*(compare_processes.run_once(argv) for _ in range(args.decode_runs)))
    wall = statistics.median(walls) * 1000
    return wall, statistics.median(cpus) * 1000, wall / frames


def decode_all(args, samples):
    # The smallest samples are too small to time apart from the start-up.
    timed = [s for s in samples if not s[0].endswith("-160x90") or len(samples) == 1]
    ratios, alone = [], []
    for name, kind, path, _, _ in timed:
        if kind == "webp":
            ratios.append((name, decode_against_libwebp(args, name, path)))
        elif kind == "apng":
            frames = next(s[4] for s in SAMPLES if s[0] == name)
            alone.append((name, os.path.getsize(path) / MB, *decode_alone(args, path, frames)))
    if ratios:
        print(f"\n== decode ratios (wall time, anigif info / webp_decode_only, median of {args.decode_runs} pairs): " +
              ", ".join(f"{n} {r:.2f}" for n, r in ratios))
    if alone:
        print(f"\n== decode: anigif info alone, every frame through the APNG room (medians of {args.decode_runs} runs)")
        print(f"{'picture':22} {'file MB':>7} {'wall ms':>9} {'CPU ms':>9} {'ms a frame':>10}")
        for name, size, wall, cpu, per_frame in alone:
            print(f"{name:22} {size:7.1f} {wall:9.1f} {cpu:9.1f} {per_frame:10.2f}")


def parse_args():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", default="build", help="the build folder whose bin/ holds the programs")
    p.add_argument("--runs", type=int, default=5, help="runs of each player on each picture (default 5)")
    p.add_argument("--seconds", type=float, default=10.0, help="steady play measured (default 10)")
    p.add_argument("--settle", type=float, default=1.0, help="seconds between the first picture and the measuring")
    p.add_argument("--decode-runs", type=int, default=21, help="interleaved pairs of each decode comparison")
    p.add_argument("--warmup", type=int, default=2)
    p.add_argument("--formats", type=lambda v: v.split(","), default=list(FORMATS),
                   help="only these formats, comma-separated (default: gif,webp,apng)")
    names = [s[0] for s in SAMPLES]
    p.add_argument("--only", action="append", metavar="NAME", choices=names,
                   help="one sample by name (repeatable): " + ", ".join(names))
    p.add_argument("--players", type=lambda v: v.split(","), default=None,
                   help="only these, comma-separated: 'anigif saver', vwebp, mpv (default: all)")
    p.add_argument("--no-play", action="store_true", help="only the decode comparison")
    p.add_argument("--no-decode", action="store_true", help="only the playing")
    p.add_argument("--cache", default=os.path.join(tempfile.gettempdir(), "anigif-picture-bench"))
    args = p.parse_args()
    unknown = set(args.formats) - set(FORMATS)
    if unknown:
        p.error(f"unknown format {', '.join(sorted(unknown))}: one of {', '.join(FORMATS)}")
    bindir = os.path.abspath(os.path.join(args.build, "bin"))
    args.anigif = os.path.join(bindir, "anigif")
    args.makers = {kind: os.path.join(bindir, f"make_sample_{kind}") for kind in FORMATS}
    args.decoder = os.path.join(bindir, "webp_decode_only")
    args.vwebp, args.mpv = shutil.which("vwebp"), shutil.which("mpv")
    for peer, kinds, package in (("vwebp", ("webp",), "webp"), ("mpv", ("gif", "apng"), "mpv")):
        wanted = not args.no_play and (not args.players or peer in args.players) and \
            any(kind in args.formats for kind in kinds)
        if wanted and not getattr(args, peer):
            sys.exit(f"{peer} is not installed (apt-get install {package}), or leave it out with --players")
    return args


def main():
    args = parse_args()
    os.makedirs(args.cache, exist_ok=True)
    chosen = [s for s in SAMPLES if s[1] in args.formats and (not args.only or s[0] in args.only)]
    samples = [(s[0], s[1], sample_file(args, *s), s[2], s[3]) for s in chosen]
    load_before = os.getloadavg()
    held = True
    if not args.no_play:
        outcomes = play_all(args, samples)
        print_play_tables(args, samples, outcomes)
        print_side_by_side(samples, outcomes)
        held = check_bounds(samples, outcomes)
    if not args.no_decode:
        decode_all(args, samples)
    load_after = os.getloadavg()
    print("\nload average (1, 5, 15 min) before " + " ".join(f"{v:.2f}" for v in load_before) +
          ", after " + " ".join(f"{v:.2f}" for v in load_after))
    if not held:
        sys.exit("a bound was not met")


if __name__ == "__main__":
    main()
