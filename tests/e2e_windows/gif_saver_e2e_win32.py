#!/usr/bin/env python3
"""End-to-end checks of anigif-gif.scr (the user's own GIF or WebP as the Windows saver) and of
the installer, under Wine on the X screen of cmake/wine-session.sh.

usage: gif_saver_e2e_win32.py anigif-gif.scr preview_host.exe anigif-setup.exe WINE
"""
import os
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from saver_e2e import missing_tools, run_checks  # noqa: E402
import saver_e2e  # noqa: E402
from saver_e2e_win32 import XS, Program, check_preview, screenshot, visible_windows, xdotool  # noqa: E402

SETTINGS = r"HKCU\Software\anigif\Saver"
UNINSTALL = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\anigif"
DIALOG = "Animated GIF Scene: your own GIF"
RED, BLUE, GREEN = (255, 0, 0), (0, 0, 255), (0, 255, 0)


def halves_gif():
    """4x4 pixels: the left half red, the right half blue; one frame, no animation."""
    header = b"GIF89a" + bytes([4, 0, 4, 0, 0x81, 0, 0])  # a global table of 4 entries
    table = bytes([*RED, *BLUE, 0, 0, 0, 0, 0, 0])
    image = b"," + bytes([0, 0, 0, 0, 4, 0, 4, 0, 0])
    pixels = uncompressed_lzw([0, 0, 1, 1] * 4)
    return header + table + image + bytes([2, len(pixels)]) + pixels + b"\x00;"


def halves_webp(folder, name):
    """The same 4x4 halves as a lossless WebP, made by the webp package's encoder from a PPM."""
    ppm = os.path.join(folder, "halves.ppm")
    with open(ppm, "wb") as f:
        f.write(b"P6\n4 4\n255\n" + bytes([*RED, *RED, *BLUE, *BLUE]) * 4)
    path = os.path.join(folder, name)
    subprocess.run(["cwebp", "-quiet", "-lossless", "-exact", ppm, "-o", path], check=True)
    return path


def halves_apng(folder, name):
    """The same 4x4 halves as an APNG of two frames alike, assembled by apngasm from PNGs."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = (b"\0" + bytes([*RED, *RED, *BLUE, *BLUE])) * 4
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 4, 8, 2, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
    frames = [os.path.join(folder, f"frame{i}.png") for i in range(2)]
    for frame in frames:
        with open(frame, "wb") as f:
            f.write(png)
    path = os.path.join(folder, name)
    subprocess.run(["apngasm", path, *frames, "1", "10"], check=True, stdout=subprocess.DEVNULL)
    return path


def uncompressed_lzw(indices):
    """Image data at code size 2 with a clear code before every index, so that the code
    table never grows and every code stays 3 bits wide."""
    codes = [c for index in indices for c in (4, index)] + [5]
    bits = sum(code << (3 * i) for i, code in enumerate(codes))
    return bits.to_bytes((3 * len(codes) + 7) // 8, "little")


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine_reg(ctx, *args, check=True):
    return subprocess.run([ctx["wine"], "reg", *args], capture_output=True, text=True, check=check,
                          env=ctx.get("env"))


def reg_answer(ctx, *args):
    """`wine reg` with args, asked until it answers: exit code 0, or a plain "not found". A
    reg.exe that Wine loses at its start says neither; each such attempt is printed."""
    def answered():
        r = wine_reg(ctx, *args, check=False)
        if r.returncode == 0 or "Unable to find" in r.stdout + r.stderr:
            return r
        print(f"  wine reg {' '.join(args)}: no answer (exit {r.returncode}: {(r.stdout + r.stderr).strip()!r})")
        return None
    r = saver_e2e.poll(answered, saver_e2e.APPEAR, step=0.5)
    assert r, f"wine reg {' '.join(args)} gave no answer in {saver_e2e.APPEAR:.0f} s"
    return r


def clear_settings(ctx):
    reg_answer(ctx, "delete", SETTINGS, "/f")
    assert reg_answer(ctx, "query", SETTINGS).returncode != 0, "the settings are still there after deleting them"


def store_settings(ctx, path, stretch=None, backcolor=None):
    clear_settings(ctx)
    reg_answer(ctx, "add", SETTINGS, "/v", "Path", "/d", path, "/f")
    for name, value in (("Stretch", stretch), ("BackColor", backcolor)):
        if value is not None:
            reg_answer(ctx, "add", SETTINGS, "/v", name, "/t", "REG_DWORD", "/d", str(value), "/f")


def stored_value(ctx, name):
    r = reg_answer(ctx, "query", SETTINGS, "/v", name)
    for line in r.stdout.splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3 and parts[0] == name:
            return parts[2].strip()
    return None


def near(pixel, colour):
    return all(abs(a - b) <= 8 for a, b in zip(pixel, colour))


def assert_shows_halves_fitted(scr_program):
    """The square halves GIF fitted to 1920x1080 is 1080x1080, the back colour (green here)
    beside it; the samples hold whether it stands at the left or in the middle."""
    deadline = time.monotonic() + saver_e2e.SHOWN
    while True:
        _, _, pixel = screenshot()
        seen = {"left": pixel(500, 300), "right": pixel(1000, 300), "band": pixel(1700, 300)}
        if near(seen["left"], RED) and near(seen["right"], BLUE) and near(seen["band"], GREEN):
            break
        assert time.monotonic() < deadline, f"the screen shows {seen}"
        time.sleep(0.2)
    assert scr_program.proc.poll() is None, "the saver ended without input"


def check_stored_pictures_play_at_their_stretch(ctx):
    """The stored GIF fitted on the back colour, and a WebP and an APNG of the same pixels
    under a GIF's name just as it: the file's content decides how it plays."""
    for picture in ("gif", "webp", "apng"):
        store_settings(ctx, windows_path(ctx[picture]), stretch=1, backcolor=0x00FF00)
        s = Program(ctx["wine"], ctx["scr"], "/s")
        try:
            s.wait_for_window("Form2")
            assert_shows_halves_fitted(s)
        finally:
            s.kill()


def check_missing_path_plays_the_built_in_animation(ctx):
    store_settings(ctx, windows_path(os.path.join(ctx["dir"], "gone.gif")))
    s = Program(ctx["wine"], ctx["scr"], "/s")
    try:
        s.wait_for_window("Form2")
        saver_e2e.assert_animates_with_labels(XS)
        assert not visible_windows("anigif-gif"), "a message box came up"
        assert s.proc.poll() is None, "the saver ended without input"
    finally:
        s.kill()


def open_dialog(ctx):
    s = Program(ctx["wine"], ctx["scr"], "/c")
    window = s.wait_for_window(DIALOG)
    # No window manager: keys go to the window under the pointer.
    xdotool("mousemove", "--window", window, "10", "10")
    time.sleep(0.5)
    return s


def type_path(path):
    xdotool("type", "--delay", "20", path)


DIALOG_VALUES = ("Path", "Fit", "Monitors", "Speed", "Order", "Subfolders", "Transition", "TransitionTime", "Clock",
                 "Stretch")


def check_dialog_stores_what_is_chosen(ctx):
    clear_settings(ctx)
    s = open_dialog(ctx)
    try:
        type_path(windows_path(ctx["gif"]))
        # The path field, File..., Folder..., then the fit list: one down from "fit" is "fill".
        xdotool("key", "Tab", "Tab", "Tab", "Down")
        # Colour..., then the speed field, whose text a Tab selects.
        xdotool("key", "Tab", "Tab")
        type_path("250")
        # The change field, the order list (one down: by name), the subfolders box.
        xdotool("key", "Tab", "Tab", "Down", "Tab", "space")
        # The transition list (one down: none), the fade time field, the clock box (off).
        xdotool("key", "Tab", "Down", "Tab")
        type_path("2.5")
        xdotool("key", "Tab", "space", "Return")
        s.ends_with_zero("Enter in the dialog")
        stored = {name: stored_value(ctx, name) for name in DIALOG_VALUES}
        assert stored == {"Path": windows_path(ctx["gif"]), "Fit": "0x1", "Monitors": "0x0", "Speed": "0xfa",
                          "Order": "0x1", "Subfolders": "0x1", "Transition": "0x1", "TransitionTime": "0x9c4",
                          "Clock": "0x0", "Stretch": None}, stored
    finally:
        s.kill()
    # Opened again, the dialog shows what was stored: OK at once stores the same again.
    s = open_dialog(ctx)
    try:
        xdotool("key", "Return")
        s.ends_with_zero("Enter in the dialog opened again")
        again = {name: stored_value(ctx, name) for name in DIALOG_VALUES}
        assert again == stored, again
    finally:
        s.kill()


def check_dialog_keeps_a_bad_path_open(ctx):
    clear_settings(ctx)
    s = open_dialog(ctx)
    try:
        type_path(windows_path(os.path.join(ctx["dir"], "notes.txt")))
        xdotool("key", "Return")
        assert not s.exited_within(1.5), "the dialog closed on a path that does not play"
        assert visible_windows(DIALOG), "the dialog went away"
        assert stored_value(ctx, "Path") is None, "a bad path was stored"
        xdotool("key", "Escape")
        s.ends_with_zero("Escape in the dialog")
        assert stored_value(ctx, "Path") is None, "Cancel stored a path"
    finally:
        s.kill()


def check_preview_of_the_stored_gif(ctx):
    store_settings(ctx, windows_path(ctx["gif"]), stretch=2)
    check_preview(ctx)


def prefix_file(*parts):
    return os.path.join(os.environ["WINEPREFIX"], "drive_c", *parts)


INSTALLED = (("windows", "system32", "anigif-saver.scr"), ("windows", "system32", "anigif-gif.scr"),
             ("Program Files", "anigif", "anigif.exe"), ("Program Files", "anigif", "uninstall.exe"))


def check_installer_installs_and_uninstalls(ctx):
    r = subprocess.run([ctx["wine"], ctx["installer"], "/S"], capture_output=True, timeout=120)
    assert r.returncode == 0, f"the installer exited with {r.returncode}"
    for parts in INSTALLED:
        assert os.path.isfile(prefix_file(*parts)), f"not installed: {os.path.join(*parts)}"
    assert wine_reg(ctx, "query", UNINSTALL, "/v", "DisplayName", check=False).returncode == 0, "no uninstall entry"

    store_settings(ctx, windows_path(ctx["gif"]), stretch=1, backcolor=0x00FF00)
    s = Program(ctx["wine"], r"C:\windows\system32\anigif-gif.scr", "/s")
    try:
        s.wait_for_window("Form2")
        assert_shows_halves_fitted(s)
    finally:
        s.kill()

    # The uninstaller copies itself away and returns at once; what it removes goes soon after.
    subprocess.run([ctx["wine"], r"C:\Program Files\anigif\uninstall.exe", "/S"], capture_output=True, timeout=120)
    deadline = time.monotonic() + saver_e2e.APPEAR
    while True:
        left = [os.path.join(*p) for p in INSTALLED if os.path.exists(prefix_file(*p))]
        entry = wine_reg(ctx, "query", UNINSTALL, check=False).returncode == 0
        settings = wine_reg(ctx, "query", r"HKCU\Software\anigif", check=False).returncode == 0
        if not left and not entry and not settings:
            break
        assert time.monotonic() < deadline, f"after uninstalling: files {left}, entry {entry}, settings {settings}"
        time.sleep(0.5)


def main():
    if missing_tools(("xdotool", "xwd", "cwebp", "apngasm"), "install xdotool, x11-apps, webp and apngasm"):
        return 1
    if "DISPLAY" not in os.environ or "WINEPREFIX" not in os.environ:
        print("no DISPLAY or WINEPREFIX: run through cmake/wine-session.sh (make test-windows)")
        return 1
    with tempfile.TemporaryDirectory(prefix="gif-saver-win32-") as folder:
        gif = os.path.join(folder, "halves.gif")
        with open(gif, "wb") as f:
            f.write(halves_gif())
        with open(os.path.join(folder, "notes.txt"), "w") as f:
            f.write("not a GIF")
        ctx = {"scr": sys.argv[1], "preview_host": sys.argv[2], "installer": sys.argv[3], "wine": sys.argv[4],
               "gif": gif, "webp": halves_webp(folder, "halves-webp.gif"),
               "apng": halves_apng(folder, "halves-apng.gif"), "dir": folder}
        checks = [check_stored_pictures_play_at_their_stretch, check_missing_path_plays_the_built_in_animation,
                  check_dialog_stores_what_is_chosen, check_dialog_keeps_a_bad_path_open,
                  check_preview_of_the_stored_gif, check_installer_installs_and_uninstalls]
        try:
            return run_checks("e2e (Windows, own GIF)", checks, lambda check: check(ctx))
        finally:
            wine_reg(ctx, "delete", SETTINGS, "/f", check=False)


if __name__ == "__main__":
    sys.exit(main())
