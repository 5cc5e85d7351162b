#!/usr/bin/env python3
"""End-to-end checks of `anigif saver` with pictures of our own on a virtual X screen: a GIF
fitted to the screen on the chosen back colour, the clock and date labels over it, and a key
ending it with exit code 0; filling the screen with no back colour left; tiled over it with
the clock off; a folder of a GIF, a WebP named like a GIF and an APNG, taking turns; a
folder's next GIF fading in over the last.

usage: anigif_saver_e2e.py PATH/TO/anigif
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import saver_e2e  # noqa: E402  (the X server, screenshots and label check it uses)

LEFT_RGB, RIGHT_RGB = (200, 0, 0), (0, 0, 200)
# The WebP's halves: colours no 256-colour road would need to round.
WEBP_LEFT_RGB, WEBP_RIGHT_RGB = (17, 203, 94), (251, 129, 3)
# The APNG's, the same way.
APNG_LEFT_RGB, APNG_RIGHT_RGB = (120, 33, 222), (9, 240, 180)
BACK_BGR = 0x004000  # what --backcolor takes: 0xBBGGRR
BACK_RGB = (0, 64, 0)


def lzw_literals(indices, min_code_size):
    """Every pixel a literal code, with a clear code often enough that the width never grows."""
    clear = 1 << min_code_size
    width = min_code_size + 1
    codes = [clear]
    for i, index in enumerate(indices):
        if i and i % (clear - 2) == 0:
            codes.append(clear)
        codes.append(index)
    codes.append(clear + 1)
    bits, nbits, out = 0, 0, bytearray()
    for code in codes:
        bits |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(bits & 255)
            bits >>= 8
            nbits -= 8
    if nbits:
        out.append(bits)
    blocks = bytearray([min_code_size])
    for start in range(0, len(out), 255):
        chunk = out[start:start + 255]
        blocks += bytes([len(chunk)]) + chunk
    return bytes(blocks + b"\0")


def halves_gif(width, height, left=LEFT_RGB, right=RIGHT_RGB):
    """A one-frame GIF: the left half `left`, the right half `right`."""
    table = bytes(left + right + (0, 0, 0) * 2)
    indices = [0 if x < width // 2 else 1 for _ in range(height) for x in range(width)]
    return (b"GIF89a" + width.to_bytes(2, "little") + height.to_bytes(2, "little") + bytes([0x81, 0, 0]) + table
            + b"," + bytes(4) + width.to_bytes(2, "little") + height.to_bytes(2, "little") + b"\0"
            + lzw_literals(indices, 2) + b";")


def halves_webp(folder, name, width, height):
    """A lossless WebP of the same layout in WEBP_LEFT_RGB and WEBP_RIGHT_RGB, through the
    webp package's encoder from a PPM."""
    ppm = os.path.join(folder, "halves.ppm")
    row = b"".join(bytes(WEBP_LEFT_RGB if x < width // 2 else WEBP_RIGHT_RGB) for x in range(width))
    with open(ppm, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height) + row * height)
    path = os.path.join(folder, name)
    subprocess.run(["cwebp", "-quiet", "-lossless", "-exact", ppm, "-o", path], check=True)
    os.remove(ppm)
    return path


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def write_rgb_png(path, width, height, pixel):
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x)) for x in range(width)) for _ in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + png_chunk(b"IDAT", zlib.compress(rows)) + png_chunk(b"IEND", b""))


def halves_apng(folder, name, width, height):
    """An APNG of two frames, a tenth of a second each, assembled by apngasm: the halves in
    APNG_RIGHT_RGB and APNG_LEFT_RGB, then the other way round."""
    frames = []
    for i, (left, right) in enumerate(((APNG_RIGHT_RGB, APNG_LEFT_RGB), (APNG_LEFT_RGB, APNG_RIGHT_RGB))):
        frame = os.path.join(folder, f"frame{i}.png")
        write_rgb_png(frame, width, height, lambda x, left=left, right=right: left if x < width // 2 else right)
        frames.append(frame)
    path = os.path.join(folder, name)
    subprocess.run(["apngasm", path, *frames, "1", "10"], check=True, stdout=subprocess.DEVNULL)
    for frame in frames:
        os.remove(frame)
    return path


class AnigifSaver(saver_e2e.Saver):
    def __init__(self, anigif, args, xs):
        self.xs = xs
        self.proc = saver_e2e.start_program([anigif, "saver", *args], env=xs.env())


def check_own_gif_full_screen(anigif, xs, gif_path):
    s = AnigifSaver(anigif, [gif_path, "--backcolor", hex(BACK_BGR)], xs)
    s.wait_for_window()
    try:
        def shoot():
            w, h, pixel = saver_e2e.screenshot(xs)
            assert (w, h) == (saver_e2e.WIDTH, saver_e2e.HEIGHT)
            return pixel
        pixel = saver_e2e.wait_for_labels(shoot, "anigif saver")
        # 48 x 36 fitted to 1920 x 1080 is 1440 x 1080 in the middle, from x 240 to 1680; the
        # bars on either side are the back colour.
        for x, y, want in ((300, 500, LEFT_RGB), (1000, 500, RIGHT_RGB), (1700, 500, BACK_RGB), (1670, 100, RIGHT_RGB),
                           (1690, 100, BACK_RGB), (250, 100, LEFT_RGB), (230, 100, BACK_RGB)):
            assert pixel(x, y) == want, f"pixel {x},{y} is {pixel(x, y)}, expected {want}"
        s.xdotool("key", "shift")
        s.ends_with_zero("a key press")
    finally:
        s.kill()


def grid(step_x=53, step_y=47):
    """Sample points over the screen, clear of the frame round its edge."""
    return [(x, y) for y in range(20, saver_e2e.HEIGHT - 20, step_y) for x in range(20, saver_e2e.WIDTH - 20, step_x)]


def check_fill_leaves_no_back_colour(anigif, xs, gif_path):
    """The 4:3 GIF filling the 16:9 screen: 1920 x 1440, its top and bottom cropped by 180
    rows each; the halves meet in the middle and no pixel shows the back colour."""
    s = AnigifSaver(anigif, [gif_path, "--fit", "fill", "--backcolor", hex(BACK_BGR)], xs)
    s.wait_for_window()
    try:
        def shoot():
            return saver_e2e.screenshot(xs)[2]
        def filled(pixel):
            return all(pixel(x, y) == (LEFT_RGB if x < 960 else RIGHT_RGB) for x, y in grid() if y < 1030)
        pixel = saver_e2e.wait_for_labels(shoot, "anigif saver --fit fill")
        assert filled(pixel) or saver_e2e.shot_where(shoot, filled), "the GIF does not fill the screen"
        assert not any(pixel(x, y) == BACK_RGB for x, y in grid(7, 7)), "the back colour shows"
        s.xdotool("key", "shift")
        s.ends_with_zero("a key press")
    finally:
        s.kill()


def check_tile_repeats_without_the_clock(anigif, xs, gif_path):
    """The 48 x 36 GIF tiled from the top-left corner: its halves alternate every 24 pixels
    across the whole screen, the bottom edge where the clock would be included, for as long
    as the clock, were it on, would take to show (it writes the time every second)."""
    s = AnigifSaver(anigif, [gif_path, "--fit", "tile", "--clock", "off", "--backcolor", hex(BACK_BGR)], xs)
    s.wait_for_window()
    try:
        def shoot():
            return saver_e2e.screenshot(xs)[2]
        def tiled(pixel):
            return all(pixel(x, y) == (LEFT_RGB if x % 48 < 24 else RIGHT_RGB) for x, y in grid())
        assert saver_e2e.shot_where(shoot, tiled), "the GIF does not repeat over the screen"
        shown = time.monotonic()
        while time.monotonic() - shown < 2.5:
            pixel = shoot()
            assert saver_e2e.labels_counts(pixel) == (0, 0), "the clock shows with --clock off"
            assert tiled(pixel), "the tiles changed"
        s.xdotool("key", "shift")
        s.ends_with_zero("a key press")
    finally:
        s.kill()


def halves_shown(left, right):
    """Whether a screenshot shows the 48 x 36 halves fitted to the screen in these colours."""
    return lambda pixel: pixel(300, 500) == left and pixel(1000, 500) == right and pixel(1700, 500) == BACK_RGB


def check_folder_of_gif_webp_and_apng(anigif, xs, gif_path):
    """The folder's files play by what they are: the GIF first (by name), then the WebP named
    b.gif, each pixel as libwebp decodes it, then the APNG named d.webp, each frame as libpng
    decodes it; a key then ends the saver with 0. Each picture comes in one frame here: the
    fade has checks of its own."""
    with tempfile.TemporaryDirectory() as folder:
        shutil.copy(gif_path, os.path.join(folder, "a.gif"))
        halves_webp(folder, "b.gif", 48, 36)
        with open(os.path.join(folder, "c.gif"), "wb") as f:
            f.write(b"\0\0\0\x18ftypisom\0\0\2\0isomiso2")  # an MP4 under a GIF's name: passed over
        halves_apng(folder, "d.webp", 48, 36)
        s = AnigifSaver(anigif, [folder, "--order", "name", "--change-after", "2", "--transition", "none",
                                 "--backcolor", hex(BACK_BGR)], xs)
        s.wait_for_window()
        try:
            def shoot():
                return saver_e2e.screenshot(xs)[2]
            assert saver_e2e.shot_where(shoot, halves_shown(LEFT_RGB, RIGHT_RGB)), "the folder's GIF did not show first"
            assert saver_e2e.shot_where(shoot, halves_shown(WEBP_LEFT_RGB, WEBP_RIGHT_RGB)), \
                "the WebP named b.gif did not show after the GIF"
            assert saver_e2e.shot_where(shoot, halves_shown(APNG_RIGHT_RGB, APNG_LEFT_RGB)), \
                "the APNG named d.webp did not show its first frame after the WebP"
            assert saver_e2e.shot_where(shoot, halves_shown(APNG_LEFT_RGB, APNG_RIGHT_RGB)), \
                "the APNG did not go on to its second frame"
            s.xdotool("key", "shift")
            s.ends_with_zero("a key press over the WebP")
        finally:
            s.kill()


def between(pixel, a, b, margin=8):
    """Whether every channel of `pixel` lies strictly between a's and b's (where they differ):
    a mix of the two on screen, neither alone."""
    return all(min(x, y) + margin < p < max(x, y) - margin for p, x, y in zip(pixel, a, b) if x != y)


def fade_seen(shoot):
    """The halves seen fading into their mirror image: first the halves, then a picture with
    both halves part way, then the mirror image alone."""
    if not saver_e2e.shot_where(shoot, halves_shown(LEFT_RGB, RIGHT_RGB)):
        return "the first GIF did not show"
    if not saver_e2e.shot_where(shoot, lambda pixel: between(pixel(300, 500), LEFT_RGB, RIGHT_RGB)
                                and between(pixel(1000, 500), RIGHT_RGB, LEFT_RGB), timeout=10):
        return "no picture between the two GIFs was seen"
    if not saver_e2e.shot_where(shoot, halves_shown(RIGHT_RGB, LEFT_RGB)):
        return "the second GIF did not show alone after the fade"
    return None


FADING_TURNS = ["--order", "name", "--change-after", "5", "--transition-time", "2"]


def fading_folder(folder):
    with open(os.path.join(folder, "a.gif"), "wb") as f:
        f.write(halves_gif(48, 36))
    with open(os.path.join(folder, "b.gif"), "wb") as f:
        f.write(halves_gif(48, 36, RIGHT_RGB, LEFT_RGB))


def check_folder_fades(anigif, xs, _gif_path):
    """A folder's next GIF fades in over the last (the default fade, here over 2 s); a turn
    every 5 s leaves each GIF 3 s alone after its fade, for screenshots that come slowly."""
    with tempfile.TemporaryDirectory() as folder:
        fading_folder(folder)
        s = AnigifSaver(anigif, [folder, *FADING_TURNS, "--backcolor", hex(BACK_BGR)], xs)
        s.wait_for_window()
        try:
            failure = fade_seen(lambda: saver_e2e.screenshot(xs)[2])
            assert failure is None, failure
            s.xdotool("key", "shift")
            s.ends_with_zero("a key press")
        finally:
            s.kill()


def main():
    anigif = sys.argv[1]
    if saver_e2e.missing_tools(("Xvfb", "xdotool", "xwd", "cwebp", "apngasm"),
                               "install xvfb, xdotool, x11-apps, webp and apngasm"):
        return 1
    with tempfile.TemporaryDirectory() as folder:
        gif_path = os.path.join(folder, "halves.gif")
        with open(gif_path, "wb") as f:
            f.write(halves_gif(48, 36))
        with saver_e2e.XServer() as xs:
            return saver_e2e.run_checks("anigif saver e2e", [check_own_gif_full_screen, check_fill_leaves_no_back_colour,
                                                             check_tile_repeats_without_the_clock,
                                                             check_folder_of_gif_webp_and_apng, check_folder_fades],
                                        lambda check: check(anigif, xs, gif_path))


if __name__ == "__main__":
    sys.exit(main())
