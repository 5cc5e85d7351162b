#!/usr/bin/env python3
"""End-to-end checks of the saver on a Wayland compositor with no X server: a headless
sway (software rendering, no input devices of its own), screenshots through grim, keys
through wtype, the pointer through sway's own seat commands.

sway refuses to run as root; as root, the compositor runs as an unprivileged test user
(made when missing, as for the xscreensaver checks) in a private runtime directory of
its own, and the programs under test reach its socket as root can.

usage: wayland_e2e.py PATH/TO/anigif-saver PATH/TO/anigif
"""
import json
import os
import pwd
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from saver_e2e import (APPEAR, ENDS, SHOWN, Running, missing_tools,  # noqa: E402
                       poll, remember_screenshot, run_checks, start_program, stop, wait_for_animation,
                       wait_for_labels)
from anigif_saver_e2e import (BACK_BGR, FADING_TURNS, LEFT_RGB, RIGHT_RGB, WEBP_LEFT_RGB, WEBP_RIGHT_RGB,  # noqa: E402
                              fade_seen, fading_folder, halves_gif, halves_webp)
from desktop_e2e import TEST_USER  # noqa: E402

SKIP = 77  # what CTest counts as skipped (SKIP_RETURN_CODE)
WIDTH, HEIGHT = 1920, 1080


def compositor_user():
    """None when sway can run as we are; the test user's name as root (made when missing);
    raises LookupError when we are root and no user can be made."""
    if os.getuid() != 0:
        return None
    try:
        pwd.getpwnam(TEST_USER)
    except KeyError:
        r = subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", TEST_USER],
                           capture_output=True)
        if r.returncode != 0:
            raise LookupError(f"cannot make the test user {TEST_USER}: {r.stderr.decode(errors='replace')}")
    return TEST_USER


class VirtualPointer:
    """A pointer device for the seat: without one, sway gives clients no pointer at all, and
    its `seat cursor` commands move a cursor nobody hears. Speaks the two requests it needs
    of the virtual-pointer protocol straight on the socket."""

    def __init__(self, socket_path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(socket_path)
        self.sock.settimeout(10)
        self._send(1, 1, struct.pack("<I", 2))  # wl_display.get_registry -> 2
        globals_ = self._read_until_done(3)
        name = globals_["zwlr_virtual_pointer_manager_v1"]
        interface = b"zwlr_virtual_pointer_manager_v1\0"
        self._send(2, 0, struct.pack("<I", name) + self._string(interface) + struct.pack("<II", 1, 4))  # bind -> 4
        self._send(4, 0, struct.pack("<II", 0, 5))  # create_virtual_pointer(default seat) -> 5
        self._read_until_done(6)

    def _send(self, obj, opcode, payload=b""):
        self.sock.sendall(struct.pack("<II", obj, ((8 + len(payload)) << 16) | opcode) + payload)

    @staticmethod
    def _string(data):
        return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)

    def _read_until_done(self, callback):
        """wl_display.sync -> callback; the registry's globals seen until it is done."""
        self._send(1, 0, struct.pack("<I", callback))
        buf, globals_ = b"", {}
        while True:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise AssertionError("the compositor closed the virtual pointer's connection")
            buf += chunk
            while len(buf) >= 8:
                obj, size_opcode = struct.unpack_from("<II", buf)
                size = size_opcode >> 16
                if len(buf) < size:
                    break
                body, buf = buf[8:size], buf[size:]
                if obj == 2 and size_opcode & 0xFFFF == 0:
                    name, length = struct.unpack_from("<II", body)
                    globals_[body[8:8 + length - 1].decode()] = name
                elif obj == 1 and size_opcode & 0xFFFF == 0:
                    raise AssertionError(f"protocol error from the compositor: {body!r}")
                elif obj == callback:
                    return globals_

    def close(self):
        self.sock.close()


class Sway:
    """A headless sway of its own with one 1920 x 1080 output (more, or another size, on request)."""

    def __init__(self, user, outputs=1, size=(WIDTH, HEIGHT)):
        self.user = user
        self.outputs = outputs
        self.output_size = size
        self.proc = None
        self.pointer = None

    def _launch(self, prefix, config_text, backend_env):
        """Starts sway as the user in a runtime folder of its own, with `config_text` as its
        configuration and `backend_env` choosing its backend."""
        self.runtime = tempfile.mkdtemp(prefix=prefix)
        config = os.path.join(self.runtime, "config")
        with open(config, "w") as f:
            f.write(config_text)
        os.chmod(self.runtime, 0o700)
        if self.user:
            shutil.chown(self.runtime, self.user)
            shutil.chown(config, self.user)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "XDG_RUNTIME_DIR": self.runtime,
               "WLR_RENDERER": "pixman", **backend_env}
        self.log = open(os.path.join(self.runtime, "sway.log"), "wb")
        kwargs = {"user": self.user, "group": pwd.getpwnam(self.user).pw_gid, "extra_groups": []} if self.user else {}
        self.proc = subprocess.Popen(["sway", "-c", config], env=env, cwd=self.runtime, stdout=self.log,
                                     stderr=subprocess.STDOUT, **kwargs)

    def __enter__(self):
        self._launch("anigif-wl-", f"xwayland disable\noutput * mode {self.output_size[0]}x{self.output_size[1]}\n",
                     {"WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1"})
        try:
            self._await_start()
            for _ in range(self.outputs - 1):
                self.msg("create_output")
            assert poll(lambda: len(self.output_names()) == self.outputs, APPEAR), "sway did not make the outputs"
            self.pointer = VirtualPointer(os.path.join(self.runtime, self.socket))
            assert poll(lambda: self.seat()["capabilities"] & 1, APPEAR), "the virtual pointer did not join the seat"
        except BaseException:
            self.__exit__()
            raise
        return self

    def _await_start(self):
        def ready():
            assert self.proc.poll() is None, f"sway ended with {self.proc.returncode}: {self.read_log()}"
            names = os.listdir(self.runtime)
            sockets = [n for n in names if n.startswith("wayland-") and not n.endswith(".lock")]
            ipc = [n for n in names if n.startswith("sway-ipc")]
            if sockets and ipc:
                self.socket, self.ipc = sockets[0], os.path.join(self.runtime, ipc[0])
                return True
            return False
        assert poll(ready, APPEAR), f"sway did not start: {self.read_log()}"
        assert poll(lambda: subprocess.run(["swaymsg", "-s", self.ipc, "-t", "get_version"],
                                           capture_output=True).returncode == 0, APPEAR), "sway does not answer"

    def read_log(self):
        with open(os.path.join(self.runtime, "sway.log"), "rb") as f:
            return f.read()[-2000:].decode(errors="replace")

    def __exit__(self, *exc):
        if self.pointer:
            self.pointer.close()
        if self.proc:
            if self.proc.poll() is None:
                self.proc.terminate()
                try:
                    self.proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    stop(self.proc)
        self.log.close()
        shutil.rmtree(self.runtime, ignore_errors=True)

    def env(self):
        e = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "XSCREENSAVER_WINDOW")}
        e.update(XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY=self.socket, SWAYSOCK=self.ipc)
        return e

    def msg(self, *args):
        r = subprocess.run(["swaymsg", "-s", self.ipc, *args], capture_output=True, text=True)
        assert r.returncode == 0, f"swaymsg {' '.join(args)}: {r.stdout} {r.stderr}"
        return r.stdout

    def query(self, kind):
        return json.loads(self.msg("-r", "-t", kind))

    def output_names(self):
        return [o["name"] for o in self.query("get_outputs")]

    def seat(self):
        return self.query("get_seats")[0]

    def move_pointer(self, dx, dy):
        self.msg("--", "seat", "seat0", "cursor", "move", str(dx), str(dy))

    def click(self):
        self.msg("seat", "seat0", "cursor", "press", "button1")
        self.msg("seat", "seat0", "cursor", "release", "button1")

    def key(self, name):
        # A wtype keyboard is new to the seat: the saver hears of it and asks for its keymap
        # before the key can reach it.
        r = subprocess.run(["wtype", "-s", "500", "-k", name], env=self.env(), capture_output=True, text=True)
        assert r.returncode == 0, f"wtype: {r.stderr}"

    def screenshot(self, output="HEADLESS-1"):
        """The output's pixels as grim sees them: (width, height, pixel(x, y) -> (r, g, b))."""
        r = subprocess.run(["grim", "-o", output, "-t", "ppm", "-"], env=self.env(), capture_output=True)
        assert r.returncode == 0, f"grim: {r.stderr.decode(errors='replace')}"
        data = r.stdout
        remember_screenshot(data, "ppm")
        fields, offset = [], 0
        while len(fields) < 4:  # P6, width, height, maximum
            while data[offset:offset + 1].isspace():
                offset += 1
            end = offset
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[offset:end])
            offset = end
        offset += 1
        width, height = int(fields[1]), int(fields[2])

        def pixel(x, y):
            i = offset + (y * width + x) * 3
            return data[i], data[i + 1], data[i + 2]

        return width, height, pixel


class Saver(Running):
    def __init__(self, argv, sway):
        self.proc = start_program(argv, env=sway.env())

    def screen(self, sway, output="HEADLESS-1"):
        """sway.screenshot(output), failing at once when the saver has ended."""
        assert self.proc.poll() is None, f"the saver ended with {self.proc.returncode}: {self.stderr()}"
        return sway.screenshot(output)


def await_labels(sway, saver, timeout=SHOWN):
    """Waits until the form's labels are on the first output (the first one-second tick
    writes them); fails at once when the saver ends first. Returns the pixel getter."""
    def shoot():
        w, h, pixel = saver.screen(sway)
        assert (w, h) == (WIDTH, HEIGHT), f"the output is {w}x{h}"
        return pixel
    return wait_for_labels(shoot, "on the first output", timeout)


def start_saver(binary, sway):
    saver = Saver([binary], sway)
    await_labels(sway, saver, APPEAR)
    return saver


# ---------------------------------------------------------------- the checks

def check_animation_and_labels(binary, _anigif, sway):
    s = start_saver(binary, sway)
    try:
        wait_for_animation(lambda: sway.screenshot()[2], "on the first output")
        assert s.proc.poll() is None, "the saver ended without input"
    finally:
        s.kill()


def check_key_or_click_ends_with_zero(binary, _anigif, sway):
    for what, act in (("a key", lambda: sway.key("Shift_L")), ("a click on the animation", sway.click)):
        s = start_saver(binary, sway)
        try:
            act()
            s.ends_with_zero(what)
        finally:
            s.kill()


def check_movement_rule(binary, _anigif, sway):
    s = start_saver(binary, sway)
    try:
        sway.move_pointer(40, 30)
        assert not s.exited_within(0.3), "the first pointer move ended the saver"
        time.sleep(1.3)
        sway.move_pointer(40, 30)
        s.ends_with_zero("a pointer move 1.6 s after the first")
    finally:
        s.kill()


def check_signals_end_with_zero(binary, _anigif, sway):
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        s = start_saver(binary, sway)
        try:
            s.send_signal(number)
            s.ends_with_zero(number.name)
        finally:
            s.kill()


def compositor_gone_ends_with_one(argv, sway):
    s = Saver(argv, sway)
    try:
        await_labels(sway, s, APPEAR)
        sway.proc.kill()
        sway.proc.wait()
        assert s.exited_within(ENDS), f"{argv[0]} runs on without its compositor"
        err = s.stderr()
        assert s.proc.returncode == 1, f"exit code {s.proc.returncode}: {err}"
        assert "compositor went away" in err, f"stderr {err!r}"
    finally:
        s.kill()


def check_compositor_gone_ends_with_one(binary, _anigif, sway):
    compositor_gone_ends_with_one([binary], sway)


def check_compositor_gone_ends_anigif_saver_with_one(_binary, anigif, sway):
    """The error is raised inside the display module and reported by the tool, whose C++
    run-time and unwinder are its own: it must reach the tool as an error, not an abort."""
    with tempfile.TemporaryDirectory() as folder:
        gif = os.path.join(folder, "halves.gif")
        with open(gif, "wb") as f:
            f.write(halves_gif(48, 36))
        compositor_gone_ends_with_one([anigif, "saver", gif], sway)


def black(pixel, width, height):
    return all(pixel(x, y) == (0, 0, 0) for y in range(5, height, 97) for x in range(5, width, 101))


def check_every_output_covered(binary, _anigif, sway):
    """With two outputs, the form on the first and black on the second, where sway's own
    background (grey) showed before; a click there ends the saver as on the form."""
    w, h, before = sway.screenshot("HEADLESS-2")
    assert not black(before, w, h), "the second output is black before the saver starts"
    s = start_saver(binary, sway)
    try:
        assert poll(lambda: black(sway.screenshot("HEADLESS-2")[2], w, h), SHOWN, step=0.2), \
            "the second output is not black under the saver"
        assert s.proc.poll() is None, "the saver ended without input"
        # Input over the black output counts as over the form.
        x = next(o["rect"]["x"] for o in sway.query("get_outputs") if o["name"] == "HEADLESS-2")
        sway.msg("seat", "seat0", "cursor", "set", str(x + 300), "300")
        sway.click()
        s.ends_with_zero("a click on the second output")
    finally:
        s.kill()


def date_label(sway, binary):
    """The date label's pixels (the time label changes every second) on the first output."""
    s = start_saver(binary, sway)
    try:
        pixel = await_labels(sway, s)
        return {(x, y) for y in range(1036, 1063) for x in range(980, 1160) if pixel(x, y) == (192, 192, 0)}
    finally:
        s.kill()


def check_scaled_output_drawn_at_its_pixels(binary, _anigif, sway):
    """On a scaled output the form is laid out the same (it fills the screen), so a picture
    drawn at the logical size and stretched by the compositor would show the date in
    letters 1.5 or 2 times as large, or blurred; drawn at the output's pixels it is the very
    same pixels as at scale 1."""
    unscaled = date_label(sway, binary)
    assert len(unscaled) > 50, f"date label missing at scale 1 ({len(unscaled)} pixels)"
    for scale in ("2", "1.5"):
        sway.msg("output", "HEADLESS-1", "scale", scale)
        scaled = date_label(sway, binary)
        assert scaled == unscaled, (f"scale {scale}: the date label differs from scale 1 "
                                    f"({len(scaled ^ unscaled)} of {len(unscaled)} pixels)")


def check_own_gif_through_anigif_saver(_binary, anigif, sway):
    with tempfile.TemporaryDirectory() as folder:
        gif = os.path.join(folder, "halves.gif")
        with open(gif, "wb") as f:
            f.write(halves_gif(48, 36))
        s = Saver([anigif, "saver", gif], sway)
        try:
            pixel = await_labels(sway, s, APPEAR)
            # 48 x 36 fitted to 1920 x 1080 is 1440 x 1080 in the middle, black bars beside it.
            for x, y, want in ((300, 500, LEFT_RGB), (1000, 500, RIGHT_RGB), (230, 500, (0, 0, 0)),
                               (1690, 500, (0, 0, 0))):
                assert pixel(x, y) == want, f"pixel {x},{y} is {pixel(x, y)}, expected {want}"
            sway.key("Escape")
            s.ends_with_zero("a key")
        finally:
            s.kill()


def check_fill_and_tile_through_anigif_saver(_binary, anigif, sway):
    """The 4:3 GIF filling the 16:9 output leaves no back colour anywhere, the halves meeting
    in the middle; tiled, with the clock off, its halves alternate every 24 pixels over the
    whole output."""
    back_bgr, back_rgb = 0x004000, (0, 64, 0)
    points = [(x, y) for y in range(20, 1060, 47) for x in range(20, 1900, 53)]
    looks = (("fill", lambda x: LEFT_RGB if x < 960 else RIGHT_RGB, lambda y: y < 1030),
             ("tile", lambda x: LEFT_RGB if x % 48 < 24 else RIGHT_RGB, lambda y: True))
    with tempfile.TemporaryDirectory() as folder:
        gif = os.path.join(folder, "halves.gif")
        with open(gif, "wb") as f:
            f.write(halves_gif(48, 36))
        for fit, colour_at, sampled in looks:
            s = Saver([anigif, "saver", gif, "--fit", fit, "--clock", "off", "--backcolor", hex(back_bgr)], sway)
            try:
                def placed():
                    pixel = s.screen(sway)[2]
                    return all(pixel(x, y) == colour_at(x) for x, y in points if sampled(y)) and \
                        not any(pixel(x, y) == back_rgb for x, y in points)
                assert poll(placed, SHOWN, step=0.2), f"--fit {fit} does not show as it should"
                sway.key("Escape")
                s.ends_with_zero(f"a key over --fit {fit}")
            finally:
                s.kill()


def check_folder_of_gif_and_webp_through_anigif_saver(_binary, anigif, sway):
    """A folder's GIF, then its WebP named b.gif, each as it decodes, on the compositor."""
    with tempfile.TemporaryDirectory() as folder:
        os.chmod(folder, 0o755)
        with open(os.path.join(folder, "a.gif"), "wb") as f:
            f.write(halves_gif(48, 36))
        halves_webp(folder, "b.gif", 48, 36)
        # Each picture in one frame: the fade has a check of its own.
        s = Saver([anigif, "saver", folder, "--order", "name", "--change-after", "2", "--transition", "none"], sway)
        try:
            def shows(left, right):
                def shown():
                    pixel = s.screen(sway)[2]
                    return pixel(300, 500) == left and pixel(1000, 500) == right
                return shown
            assert poll(shows(LEFT_RGB, RIGHT_RGB), SHOWN, step=0.2), "the folder's GIF did not show first"
            assert poll(shows(WEBP_LEFT_RGB, WEBP_RIGHT_RGB), SHOWN, step=0.2), "the WebP did not show after the GIF"
            sway.key("Escape")
            s.ends_with_zero("a key over the WebP")
        finally:
            s.kill()


def check_folder_fades_through_anigif_saver(_binary, anigif, sway):
    """A folder's next GIF fades in over the last on the compositor."""
    with tempfile.TemporaryDirectory() as folder:
        os.chmod(folder, 0o755)
        fading_folder(folder)
        s = Saver([anigif, "saver", folder, *FADING_TURNS, "--backcolor", hex(BACK_BGR)], sway)
        try:
            failure = fade_seen(lambda: s.screen(sway)[2])
            assert failure is None, failure
            sway.key("Escape")
            s.ends_with_zero("a key")
        finally:
            s.kill()


def run_in_fresh_compositors(title, checks, outputs):
    """Runs the checks (E2E_ONLY narrows them) on the programs named on the command line, each
    in a headless sway of its own with outputs[check] outputs (one by default): what one check
    leaves (an output, a killed compositor) never meets the next."""
    binary, anigif = sys.argv[1], sys.argv[2]
    if missing_tools(("sway", "swaymsg", "grim", "wtype"), "install sway, grim and wtype"):
        return 1
    try:
        user = compositor_user()
    except LookupError as e:
        print(f"SKIP: sway cannot run as root and {e}")
        return SKIP
    only = os.environ.get("E2E_ONLY")
    checks = [check for check in checks if not only or only in check.__name__]

    def in_fresh_compositor(check):
        with Sway(user, outputs.get(check, 1)) as sway:
            check(binary, anigif, sway)

    return run_checks(title, checks, in_fresh_compositor)


def main():
    return run_in_fresh_compositors(
        "wayland e2e",
        [check_animation_and_labels, check_key_or_click_ends_with_zero, check_movement_rule,
         check_signals_end_with_zero, check_compositor_gone_ends_with_one,
         check_compositor_gone_ends_anigif_saver_with_one, check_every_output_covered,
         check_scaled_output_drawn_at_its_pixels, check_own_gif_through_anigif_saver,
         check_fill_and_tile_through_anigif_saver, check_folder_of_gif_and_webp_through_anigif_saver,
         check_folder_fades_through_anigif_saver],
        {check_every_output_covered: 2})


if __name__ == "__main__":
    sys.exit(main())
