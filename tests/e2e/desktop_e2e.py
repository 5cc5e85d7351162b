#!/usr/bin/env python3
"""End-to-end checks of the saver in what a Linux desktop gives it: signals, a window
handed over in $XSCREENSAVER_WINDOW, xscreensaver itself, xautolock, and the .deb.

usage: desktop_e2e.py PATH/TO/anigif-saver BUILD_DIR
"""
import ctypes
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from saver_e2e import (APPEAR, ENDS, SHOWN, XServer, Saver, assert_animates_with_labels,  # noqa: E402
                       exit_time, labels_counts, missing_tools, poll, run_checks, run_x_client, screenshot,
                       start_program, stderr_of, stop, visible_windows)

TEST_USER = "anigif-e2e"


def labels_shown(pixel, width=1920, height=1080):
    """Both labels' olive text sits above the bottom edge, left and right of the centre."""
    counts = labels_counts(pixel, width, height)
    return min(counts) > 50, counts


class TestWindow:
    """A plain X window of our own (no children covering it), resizable on request."""

    def __init__(self, xs, width, height):
        self.x = ctypes.CDLL("libX11.so.6")
        x = self.x
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XCreateSimpleWindow.restype = ctypes.c_ulong
        x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                          ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
        x.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_uint]
        x.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.closed = False
        self.d = x.XOpenDisplay(xs.display.encode())
        assert self.d, "cannot open the X display"
        self.id = x.XCreateSimpleWindow(self.d, x.XDefaultRootWindow(self.d), 0, 0, width, height, 0, 0, 0x808080)
        x.XMapWindow(self.d, self.id)
        x.XSync(self.d, 0)

    def resize(self, width, height):
        self.x.XResizeWindow(self.d, self.id, width, height)
        self.x.XSync(self.d, 0)

    def close(self):
        if not self.closed:
            self.closed = True
            self.x.XDestroyWindow(self.d, self.id)
            self.x.XCloseDisplay(self.d)


def start_in_window(binary, xs, window_text):
    env = xs.env()
    env["XSCREENSAVER_WINDOW"] = window_text
    return start_program([binary, "--root"], env=env)


# ---------------------------------------------------------------- signals

def check_signals_end_it_with_code_zero(binary, xs, _build):
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        s = Saver(binary, xs)
        try:
            s.wait_for_window()
            time.sleep(1.5)  # past start-up, into the steady state the saver spends its life in
            s.send_signal(sig)
            # Our own promise, measured from the signal to the exit by this check alone.
            took = s.ends_with_zero(sig.name)
            assert took <= 0.2, f"{sig.name}: took {took * 1000:.0f} ms"
        finally:
            s.kill()


# ---------------------------------------------------------------- a window handed over

def check_given_window_is_drawn_and_followed(binary, xs, _build):
    win = TestWindow(xs, 400, 300)
    proc = start_in_window(binary, xs, hex(win.id))
    try:
        def bottom_labels(w, h):
            _, _, p = screenshot(xs)
            return labels_shown(p, w, h)[0]
        assert poll(lambda: proc.poll() is None and bottom_labels(400, 300), SHOWN), \
            f"labels not drawn at the bottom of a 400 x 300 window (saver: {proc.poll()}, {stderr_of(proc)})"
        # Nothing drawn outside it: the root stays black right of the window.
        _, _, p = screenshot(xs)
        assert all(p(x, 150) == (0, 0, 0) for x in range(420, 1900, 97)), "drew outside the given window"
        win.resize(800, 600)
        assert poll(lambda: bottom_labels(800, 600), SHOWN), "the layout did not follow the window to 800 x 600"
        assert proc.poll() is None, "the saver ended without input"
        # A daemon destroys the window as it sends TERM: drawing into nothing is no error.
        win.close()
        time.sleep(0.3)
        assert proc.poll() is None, f"the saver ended with {proc.returncode} when its window went away"
        proc.send_signal(signal.SIGTERM)
        assert exit_time(proc, ENDS) is not None, "TERM did not end the saver"
        assert proc.returncode == 0, f"TERM: exit code {proc.returncode}: {stderr_of(proc)}"
    finally:
        stop(proc)


def check_not_a_window_is_refused(binary, xs, _build):
    for text in ("0x1", "12345", "not-a-number", "0x"):
        proc = start_in_window(binary, xs, text)
        try:
            ended = exit_time(proc, APPEAR) is not None
        finally:
            stop(proc)
        err = stderr_of(proc)
        assert ended, f"{text!r}: the saver ran on"
        assert proc.returncode == 1, f"{text!r}: exit code {proc.returncode}"
        assert "XSCREENSAVER_WINDOW" in err and "not name a window" in err, f"{text!r}: stderr {err!r}"


def check_unreachable_display_is_refused(binary, xs, _build):
    # A display that answers no connection: the saver says so and ends, rather than running
    # on through some other video system with a window nobody sees.
    env = xs.env()
    env["DISPLAY"] = ":" + str(next(n for n in range(900, 1000) if not os.path.exists(f"/tmp/.X11-unix/X{n}")))
    proc = start_program([binary], env=env)
    try:
        assert exit_time(proc, APPEAR) is not None, "the saver ran on without its display"
    finally:
        stop(proc)
    err = stderr_of(proc)
    assert proc.returncode == 1, f"exit code {proc.returncode}"
    assert "cannot open the screen" in err, f"stderr {err!r}"


# ---------------------------------------------------------------- xscreensaver

def unprivileged_user():
    """xscreensaver refuses to run display programs as root: use (or make) a test user."""
    if os.getuid() != 0:
        return None
    try:
        pwd.getpwnam(TEST_USER)
    except KeyError:
        subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", TEST_USER],
                       check=True)
    return TEST_USER


def as_user(user, argv):
    return ["runuser", "-u", user, "--", *argv] if user else argv


def saver_processes(name):
    """Running processes of that name. A zombie has ended: it only waits for whoever
    inherited it (here, after the daemon's own exit, the container's init) to reap it."""
    r = subprocess.run(["ps", "-o", "pid=,stat=", "-C", name], capture_output=True, text=True)
    return [pid for pid, stat in (line.split() for line in r.stdout.splitlines()) if not stat.startswith("Z")]


def check_xscreensaver_runs_it(binary, xs, _build):
    user = unprivileged_user()
    home = tempfile.mkdtemp(prefix="anigif-xss-")
    # A name of its own, so that only the saver this check started is looked for.
    program = os.path.join(home, "anigif-xss-test")
    shutil.copy(binary, program)
    # The display module travels with the program, as it does in a build tree.
    shutil.copy(os.path.join(os.path.dirname(binary), "anigif-sdl.so"), home)
    with open(os.path.join(home, ".xscreensaver"), "w") as f:
        f.write("mode: one\nselected: 0\nlock: False\nsplash: False\nfade: False\nunfade: False\n"
                "timeout: 1:00:00\n"
                f"programs: {program} --root \\n\\\n")
    os.chmod(home, 0o755)
    if user:
        shutil.chown(home, user)
        shutil.chown(os.path.join(home, ".xscreensaver"), user)
    env = xs.env()
    env["HOME"] = home
    said = tempfile.TemporaryFile()
    daemon = subprocess.Popen(as_user(user, ["env", f"HOME={home}", f"DISPLAY={xs.display}",
                                             "xscreensaver", "-no-splash", "-verbose"]),
                              env=env, stdout=said, stderr=subprocess.STDOUT)
    command = as_user(user, ["env", f"HOME={home}", f"DISPLAY={xs.display}", "xscreensaver-command"])

    def daemon_said():
        said.seek(0)
        return said.read().decode(errors="replace").strip()

    def answers():
        assert daemon.poll() is None, f"xscreensaver ended with {daemon.returncode}: {daemon_said()[-1500:]}"
        return subprocess.run(command + ["-version"], capture_output=True).returncode == 0
    try:
        # The daemon is not ours: it may take seconds on a busy machine to answer, to start
        # its display program and to end it. Its figures are printed, not asserted.
        started = time.monotonic()
        assert poll(answers, APPEAR, step=0.2), f"xscreensaver did not come up in {APPEAR:.0f} s: {daemon_said()[-1500:]}"
        print(f"  xscreensaver answered after {time.monotonic() - started:.1f} s")
        activated = time.monotonic()
        r = subprocess.run(command + ["-activate"], capture_output=True, text=True)
        assert r.returncode == 0, f"-activate: {r.stdout} {r.stderr}"
        assert poll(lambda: saver_processes("anigif-xss-test"), APPEAR), "xscreensaver did not start the saver"
        print(f"  the saver ran {time.monotonic() - activated:.1f} s after -activate")
        assert_animates_with_labels(xs, "under xscreensaver")
        deactivated = time.monotonic()
        r = subprocess.run(command + ["-deactivate"], capture_output=True, text=True)
        assert r.returncode == 0, f"-deactivate: {r.stdout} {r.stderr}"
        left = poll(lambda: not saver_processes("anigif-xss-test"), ENDS)
        print(f"  the saver was gone {time.monotonic() - deactivated:.2f} s after -deactivate")
        assert left, f"a saver process is left {ENDS:.0f} s after -deactivate"
    finally:
        subprocess.run(command + ["-exit"], capture_output=True)
        try:
            daemon.wait(timeout=5)
        except subprocess.TimeoutExpired:
            daemon.kill()
            daemon.wait()
        for pid in saver_processes("anigif-xss-test"):
            subprocess.run(["kill", "-KILL", pid])
        said.close()
        shutil.rmtree(home, ignore_errors=True)


# ---------------------------------------------------------------- xautolock

def check_xautolock_runs_it(binary, xs, _build):
    work = tempfile.mkdtemp(prefix="anigif-xal-")
    status = os.path.join(work, "status")
    locker = f"{binary}; echo $? > {status}"
    daemon = subprocess.Popen(["xautolock", "-time", "60", "-locker", locker], env=xs.env(),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        # -locknow finds the daemon only once it has announced itself, and says nothing
        # when it does not: ask again until the locker is on screen.
        def locked():
            if daemon.poll() is not None:
                return None
            window = next(iter(visible_windows("Form2", xs.env())), None)
            if not window:
                subprocess.run(["xautolock", "-locknow"], env=xs.env(), capture_output=True)
            return window
        window = poll(locked, APPEAR, step=0.5)
        assert window, "xautolock did not start the saver"
        geometry = run_x_client(["xdotool", "getwindowgeometry", window], env=xs.env(), check=False, text=True).stdout
        assert "1920x1080" in geometry, f"not full screen: {geometry}"
        time.sleep(0.5)
        run_x_client(["xdotool", "key", "space"], env=xs.env())
        assert poll(lambda: os.path.exists(status) and open(status).read().strip(), ENDS), \
            "a key press did not end the saver"
        code = open(status).read().strip()
        assert code == "0", f"exit code {code}"
    finally:
        daemon.terminate()
        daemon.wait(timeout=5)
        shutil.rmtree(work, ignore_errors=True)


# ---------------------------------------------------------------- the package

def check_package_installs_a_working_saver(_binary, xs, build):
    # A package left by an earlier run of another version is not the one to check.
    for old in os.listdir(build):
        if old.startswith("anigif-saver_") and old.endswith(".deb"):
            os.remove(os.path.join(build, old))
    subprocess.run(["cmake", "--build", build, "--target", "package"], check=True, capture_output=True)
    debs = [f for f in os.listdir(build) if f.startswith("anigif-saver_") and f.endswith(".deb")]
    assert len(debs) == 1, f"expected one package, found {debs}"
    deb = os.path.join(build, debs[0])
    info = subprocess.run(["dpkg-deb", "-I", deb], capture_output=True, text=True, check=True).stdout
    depends = next((line for line in info.splitlines() if line.strip().startswith("Depends:")), "")
    for library in ("libsdl2-2.0-0", "libsdl2-ttf-2.0-0", "libc6", "libwayland-client0", "libxkbcommon0",
                    "libpng16-16", "libcurl4", "libwebpdemux2"):
        assert library in depends, f"{library} missing from {depends!r}"
    root = tempfile.mkdtemp(prefix="anigif-deb-")
    try:
        subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
        for path in ("usr/bin/anigif", "usr/share/man/man1/anigif-saver.1", "usr/share/man/man1/anigif.1",
                     "usr/share/xscreensaver/config/anigif-saver.xml", "usr/share/xscreensaver/config/anigif.xml",
                     "usr/lib/anigif/anigif-sdl.so", "usr/lib/anigif/anigif-wayland.so"):
            assert os.path.isfile(os.path.join(root, path)), f"{path} missing from the package"
        link = os.path.join(root, "usr/libexec/xscreensaver/anigif-saver")
        assert os.readlink(link) == "/usr/bin/anigif-saver", f"xscreensaver's link points at {os.readlink(link)}"
        s = Saver(os.path.join(root, "usr/bin/anigif-saver"), xs)
        try:
            s.wait_for_window()
            assert_animates_with_labels(xs, "the packaged saver")
        finally:
            s.kill()
    finally:
        shutil.rmtree(root, ignore_errors=True)


def main():
    binary, build = sys.argv[1], sys.argv[2]
    tools = ("Xvfb", "xdotool", "xwd", "xscreensaver", "xscreensaver-command", "xautolock", "dpkg-deb")
    if missing_tools(tools, "run make deps"):
        return 1
    checks = [check_signals_end_it_with_code_zero, check_given_window_is_drawn_and_followed,
              check_not_a_window_is_refused, check_unreachable_display_is_refused, check_xscreensaver_runs_it, check_xautolock_runs_it,
              check_package_installs_a_working_saver]
    only = os.environ.get("E2E_ONLY")
    checks = [check for check in checks if not only or only in check.__name__]

    def in_fresh_server(check):
        # A fresh server per check: what one leaves on the screen never meets the next.
        with XServer() as xs:
            check(binary, xs, build)

    return run_checks("desktop e2e", checks, in_fresh_server)


if __name__ == "__main__":
    sys.exit(main())
