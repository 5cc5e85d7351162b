#!/usr/bin/env python3
"""How faithfully players keep a GIF's own pace: GIFs whose every frame has the same delay
(2, 4 and 10 cs) played full screen at 1920x1080 under Xvfb by the saver (`anigif saver
FILE`) and by mpv, and the saver's built-in animation (anigif-saver without a file), each for
a while, with the time of every picture they send to the X server noted.

  bench/frame_pacing.py [--anigif build/bin/anigif] [--saver build/bin/anigif-saver]
                        [--seconds 60] [--settle 2] [--runs 1] [--only NAME] [--players LIST]
                        [--extra ARG...]

Everything after --extra goes to `anigif saver` (e.g. --extra --speed 100). The samples are
make_sample_gif's noise (beside --anigif unless --maker says otherwise, 480x270, 24 frames,
each different in the middle) with the delay of every frame rewritten, kept in --cache.

A picture is a call of XShmPutImage or XPutImage whose destination holds the middle of the
screen, timed by bench/present_clock.c preloaded into the player: strips of a frame away from
the middle, and labels such as the saver's clock, are counted apart ("other"); "via" says
which call carried them (shm: XShmPutImage, put: XPutImage). Only those between --settle
seconds after the start and --seconds later count. Mean interval = (last - first) / (count
- 1), compared with the GIF's mean frame delay (the built-in animation's read from the
build's builtin_animation.gif, or --builtin-gif); median and p95 are of the single
intervals. With --runs above 1, each figure is the median over the runs. mpv plays with
--vo=x11: its other outputs draw through OpenGL, which the preloaded clock does not see.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from big_gifs import stop
from saver_cost import free_display, split_argv

SIZE = (1920, 1080)
MIDDLE = (SIZE[0] // 2, SIZE[1] // 2)
SAMPLE = (480, 270, 24, "noise")  # width, height, frames, make_sample_gif content
DELAYS_CS = (2, 4, 10)
BUILTIN = "builtin"
SHIM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "present_clock.c")


# --- GIFs -----------------------------------------------------------------------------------

def _skip_sub_blocks(data, i):
    while data[i]:
        i += data[i] + 1
    return i + 1


def delay_offsets(data):
    """Offsets of the delay field of every Graphic Control Extension, and the frame count,
    found by walking the blocks (a byte search could hit the same bytes inside image data)."""
    if data[:6] not in (b"GIF87a", b"GIF89a"):
        raise ValueError("not a GIF")
    packed = data[10]
    i = 13 + (3 << ((packed & 7) + 1) if packed & 0x80 else 0)
    offsets, frames = [], 0
    while True:
        kind = data[i]
        if kind == 0x3B:
            return offsets, frames
        if kind == 0x21:
            if data[i + 1] == 0xF9 and data[i + 2] == 4:
                offsets.append(i + 4)
            i = _skip_sub_blocks(data, i + 2)
        elif kind == 0x2C:
            packed = data[i + 9]
            i += 10 + (3 << ((packed & 7) + 1) if packed & 0x80 else 0)
            i = _skip_sub_blocks(data, i + 1)  # past the LZW minimum code size
            frames += 1
        else:
            raise ValueError(f"unknown block 0x{kind:02x} at {i}")


def delays_cs(path):
    with open(path, "rb") as f:
        data = f.read()
    offsets, frames = delay_offsets(data)
    if len(offsets) != frames:
        raise ValueError(f"{path}: {frames} frames but {len(offsets)} delays")
    return [data[o] | data[o + 1] << 8 for o in offsets]


def sample_file(maker, cache, cs):
    width, height, frames, content = SAMPLE
    path = os.path.join(cache, f"{content}-{width}x{height}x{frames}-{cs}cs.gif")
    if os.path.exists(path):
        return path
    base = os.path.join(cache, f"{content}-{width}x{height}x{frames}.gif")
    if not os.path.exists(base):
        subprocess.run([maker, base + ".part", str(width), str(height), str(frames), content], check=True)
        os.replace(base + ".part", base)
    with open(base, "rb") as f:
        data = bytearray(f.read())
    for o in delay_offsets(data)[0]:
        data[o:o + 2] = cs.to_bytes(2, "little")
    with open(path + ".part", "wb") as f:
        f.write(data)
    if delays_cs(path + ".part") != [cs] * frames:
        sys.exit(f"rewriting the delays of {base} went wrong")
    os.replace(path + ".part", path)
    return path


def builtin_gif(args):
    """The built-in animation as the build wrote it, to know its frames' delays."""
    here = os.path.dirname(args.anigif)
    for path in (args.builtin_gif, os.path.join(here, "builtin_animation.gif"),
                 os.path.join(here, "..", "resources", "builtin_animation.gif")):
        if path and os.path.exists(path):
            return path
    return None


# --- running --------------------------------------------------------------------------------

def build_shim(tmp):
    out = os.path.join(tmp, "present_clock.so")
    subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-o", out, SHIM, "-ldl"], check=True)
    return out


def start_xvfb():
    display = free_display()
    xvfb = subprocess.Popen(["Xvfb", f":{display}", "-screen", "0", f"{SIZE[0]}x{SIZE[1]}x24", "-br",
                             "-nolisten", "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(200):
        if os.path.exists(f"/tmp/.X11-unix/X{display}"):
            break
        time.sleep(0.05)
    time.sleep(0.2)
    return display, xvfb


def read_presents(path, start, end):
    """(middle present times, number of other presents, call kinds seen) within [start, end]."""
    middle, other, kinds = [], 0, set()
    try:
        with open(path) as f:
            lines = f.read().split("\n")
    except FileNotFoundError:
        return middle, other, kinds
    for line in lines:
        parts = line.split()
        if len(parts) != 2:
            continue
        t = int(parts[0])
        if not start <= t <= end:
            continue
        kinds.add({"s": "shm", "p": "put"}.get(parts[1][1], "?"))
        if parts[1][0] == "M":
            middle.append(t)
        else:
            other += 1
    return middle, other, kinds


def pacing(times):
    """Figures of one run from its middle present times (ns)."""
    result = {"count": len(times), "mean": None, "median": None, "p95": None}
    if len(times) >= 2:
        gaps = [(b - a) / 1e6 for a, b in zip(times, times[1:])]
        result["mean"] = (times[-1] - times[0]) / 1e6 / (len(times) - 1)
        result["median"] = statistics.median(gaps)
        result["p95"] = sorted(gaps)[min(len(gaps) - 1, int(0.95 * len(gaps)))]
    return result


def last_line(path):
    with open(path, errors="replace") as f:
        lines = [line.strip() for line in f if line.strip()]
    return lines[-1] if lines else ""


def keeps_running(proc, seconds):
    """Waits `seconds`; False as soon as the process ends."""
    try:
        proc.wait(timeout=seconds)
        return False
    except subprocess.TimeoutExpired:
        return True


def run_once(argv, env, args, tmp, figures=None):
    """One run of a player: its figures, or why there are none. `figures(log, start, end)`
    reads them from the shim's log (default: the middle presents' pacing)."""
    log, err = os.path.join(tmp, "presents"), os.path.join(tmp, "stderr")
    if os.path.exists(log):
        os.remove(log)
    env = dict(env, PRESENT_CLOCK_LOG=log)
    with open(err, "w") as errors:
        proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=errors, stderr=errors,
                                start_new_session=True)
        try:
            playing = keeps_running(proc, args.settle)
            start = time.monotonic_ns()  # CLOCK_MONOTONIC, as the shim's
            playing = playing and keeps_running(proc, args.seconds)
            end = time.monotonic_ns()
        finally:
            stop(proc)
    if not playing:
        return f"ended while playing (exit {proc.returncode}): {last_line(err)}"
    if figures:
        return figures(log, start, end)
    times, other, kinds = read_presents(log, start, end)
    result = pacing(times)
    result.update(other=other, kinds=kinds)
    return result


def players(args, path):
    """The commands that play one sample, by name; None where a player has no counterpart."""
    if path is None:
        result = [("anigif-saver", [args.saver]), ("mpv", None)]
    else:
        # mpv's x11 output sends its pictures with XPutImage (Debian's mpv is built without
        # shared memory there), which the shim sees; its default GPU outputs draw through
        # OpenGL, which it does not.
        result = [("anigif saver", [args.anigif, "saver", path, *args.extra]),
                  ("mpv", [args.mpv, "--no-config", "--fs", "--no-audio", "--loop=inf", "--vo=x11", path])]
    return [r for r in result if not args.players or r[0] in args.players]


def play_all(args, samples, shim, tmp):
    """{(sample, player): [outcome per run]}, with None for a player that has no counterpart."""
    display, xvfb = start_xvfb()
    env = dict(os.environ, DISPLAY=f":{display}", LD_PRELOAD=shim,
               PRESENT_CLOCK_X=str(MIDDLE[0]), PRESENT_CLOCK_Y=str(MIDDLE[1]))
    for name in ("XSCREENSAVER_WINDOW", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    outcomes = {}
    try:
        for name, path, _ in samples:
            commands = players(args, path)
            for label, argv in commands:
                outcomes[(name, label)] = None if argv is None else []
            runnable = [c for c in commands if c[1] is not None]
            for run in range(args.runs):
                # Rotate who goes first, so no player always follows the same one.
                shift = run % max(1, len(runnable))
                for label, argv in runnable[shift:] + runnable[:shift]:
                    outcome = run_once(argv, env, args, tmp)
                    outcomes[(name, label)].append(outcome)
                    print(f"  {name} run {run + 1} {label}: {describe(outcome)}", file=sys.stderr)
    finally:
        xvfb.terminate()
        xvfb.wait()
    return outcomes


def describe(outcome):
    if isinstance(outcome, str):
        return outcome
    mean = f"{outcome['mean']:.1f} ms" if outcome["mean"] is not None else "-"
    return (f"{outcome['count']} presents ({'+'.join(sorted(outcome['kinds'])) or 'none'}), "
            f"{outcome['other']} other, mean {mean}")


# --- report ---------------------------------------------------------------------------------

def median_of(results, key):
    values = [r[key] for r in results if r[key] is not None]
    return statistics.median(values) if values else None


def row(name, label, delay_ms, outcomes):
    """One line of the table, and whether the player showed any present."""
    head = f"{name:8} {label:13} {'?' if delay_ms is None else f'{delay_ms:.0f}':>6}"
    if outcomes is None:
        return f"{head} {'-':>8}", True
    good = [o for o in outcomes if not isinstance(o, str)]
    failed = [o for o in outcomes if isinstance(o, str)]
    if not good:
        return f"{head} failed: {failed[0] if failed else 'not run'}", False
    figures = {k: median_of(good, k) for k in ("count", "mean", "median", "p95", "other")}
    via = "+".join(sorted(set().union(*(o["kinds"] for o in good)))) or "-"
    if not figures["count"]:
        return f"{head} {0:>8}   no present holds the middle of the screen", False

    def ms(v):
        return f"{v:.1f}" if v is not None else "-"

    off = f"{100 * (figures['mean'] / delay_ms - 1):+.1f}%" if figures["mean"] and delay_ms else "-"
    note = f"  ({len(failed)} of {len(outcomes)} runs failed: {failed[0]})" if failed else ""
    return (f"{head} {figures['count']:8.0f} {ms(figures['mean']):>8} {off:>8} {ms(figures['median']):>8} "
            f"{ms(figures['p95']):>8} {figures['other']:7.0f} {via:>5}{note}"), True


def print_table(args, samples, outcomes, load):
    runs = "one run" if args.runs == 1 else f"medians of {args.runs} runs"
    print(f"{SIZE[0]}x{SIZE[1]} under Xvfb; {args.seconds:.0f} s after {args.settle:g} s of settling; {runs}"
          + (f"; anigif saver {' '.join(args.extra)}" if args.extra else ""))
    print(f"{'GIF':8} {'player':13} {'delay':>6} {'presents':>8} {'mean ms':>8} {'off':>8} "
          f"{'median':>8} {'p95':>8} {'other':>7} {'via':>5}")
    silent = []
    for name, _, delay_ms in samples:
        for label, _ in players(args, "" if name != BUILTIN else None):
            line, shown = row(name, label, delay_ms, outcomes.get((name, label)))
            print(line)
            if not shown:
                silent.append(f"{name} {label}")
    print(f"load average (1, 5, 15 min) before {load[0]}, after {load[1]}")
    return silent


def parse_args():
    argv, extra = split_argv("--extra")
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--anigif", default="build/bin/anigif")
    p.add_argument("--saver", default=None, help="anigif-saver (default: beside --anigif)")
    p.add_argument("--maker", default=None, help="make_sample_gif (default: beside --anigif)")
    p.add_argument("--builtin-gif", default=None,
                   help="the built-in animation's file, for its delays (default: the build's, near --anigif)")
    p.add_argument("--seconds", type=float, default=60.0, help="length of the measured window")
    p.add_argument("--settle", type=float, default=2.0, help="seconds from the start before measuring")
    p.add_argument("--runs", type=int, default=1, help="runs of each player on each GIF (default 1)")
    names = [f"{cs}cs" for cs in DELAYS_CS] + [BUILTIN]
    p.add_argument("--only", action="append", metavar="NAME", choices=names,
                   help="one sample (repeatable): " + ", ".join(names))
    p.add_argument("--players", type=lambda v: v.split(","), default=None,
                   help="only these, comma-separated: 'anigif saver', anigif-saver (the built-in "
                        "animation's), mpv (default: all)")
    p.add_argument("--cache", default=os.path.join(tempfile.gettempdir(), "anigif-frame-pacing"))
    p.add_argument("--extra", action="store_true", help="the rest of the line goes to `anigif saver`")
    args = p.parse_args(argv)
    args.extra = extra
    args.anigif = os.path.abspath(args.anigif)
    here = os.path.dirname(args.anigif)
    args.saver = os.path.abspath(args.saver or os.path.join(here, "anigif-saver"))
    args.maker = os.path.abspath(args.maker or os.path.join(here, "make_sample_gif"))
    args.mpv = shutil.which("mpv")
    if not args.mpv and (not args.players or "mpv" in args.players):
        sys.exit("mpv is not installed (apt-get install mpv), or leave it out with --players")
    return args


def main():
    args = parse_args()
    os.makedirs(args.cache, exist_ok=True)
    samples = []  # name, file (None: the built-in animation), mean frame delay in ms
    for cs in DELAYS_CS:
        if not args.only or f"{cs}cs" in args.only:
            samples.append((f"{cs}cs", sample_file(args.maker, args.cache, cs), 10.0 * cs))
    if not args.only or BUILTIN in args.only:
        gif = builtin_gif(args)
        delays = delays_cs(gif) if gif else None
        if not delays:
            print("the built-in animation's file was not found: its delay shows as ?", file=sys.stderr)
        samples.append((BUILTIN, None, 10.0 * sum(delays) / len(delays) if delays else None))

    load_before = os.getloadavg()
    with tempfile.TemporaryDirectory() as tmp:
        outcomes = play_all(args, samples, build_shim(tmp), tmp)
    load_after = os.getloadavg()
    silent = print_table(args, samples, outcomes, (fmt_load(load_before), fmt_load(load_after)))
    if silent:
        sys.exit("no present counted for: " + "; ".join(silent))


def fmt_load(load):
    return " ".join(f"{v:.2f}" for v in load)


if __name__ == "__main__":
    main()
