#!/usr/bin/env python3
"""End-to-end checks of the monitor modes on a Wayland compositor, and of outputs that come
and go while the saver runs.

The modes run on a headless sway as wayland_e2e.py runs it, with two 1920 x 1080 outputs side
by side. An output that comes and goes needs a compositor that can take one away, which
wlroots' headless backend cannot (it refuses to disable an output, and offers no unplugging):
there the saver runs on a sway nested in the headless one, whose outputs are windows of the
outer sway. `swaymsg create_output` gives the nested sway a second output, and closing that
window in the outer sway takes it away, as unplugging a monitor does.

usage: wayland_monitors_e2e.py PATH/TO/anigif-saver PATH/TO/anigif
"""
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from saver_e2e import APPEAR, SHOWN, labels_counts, poll, wait_for_animation, wait_for_labels  # noqa: E402
from anigif_saver_e2e import LEFT_RGB, RIGHT_RGB, halves_gif  # noqa: E402
from wayland_e2e import Saver, Sway, run_in_fresh_compositors  # noqa: E402

BLACK = (0, 0, 0)
# An output that comes is covered within this long (the saver's part; reading the screen
# back is not counted, see covered_within).
FOLLOWED = 1.0
# The nested sway's outputs: floating windows of the outer sway, of this size.
NESTED_WIDTH, NESTED_HEIGHT = 960, 540


def grid(width, height, step=37):
    """Points over an output, inside the frame the saver draws round its picture and above
    where the labels go."""
    return [(x, y) for y in range(40, height - 60, step) for x in range(40, width - 40, step)]


def with_labels(pixel, width, height):
    return min(labels_counts(pixel, width, height)) > 50


def gif_with_labels(pixel, width, height):
    """The halves GIF (48 x 36) fitted to a 16:9 output, from its left edge, and that output's
    own clock and date."""
    fitted = height * 48 // 36
    return (pixel(fitted // 4, height // 2) == LEFT_RGB and pixel(fitted * 3 // 4, height // 2) == RIGHT_RGB
            and with_labels(pixel, width, height))


def black(pixel, width, height):
    return all(pixel(x, y) == BLACK for x, y in grid(width, height))


def left_half(pixel, width, height):
    """The GIF filled over two outputs: its left half covers the first, with the labels."""
    return all(pixel(x, y) == LEFT_RGB for x, y in grid(width, height)) and with_labels(pixel, width, height)


def right_half(pixel, width, height):
    """... and its right half the second, which shows no labels."""
    return (all(pixel(x, y) == RIGHT_RGB for x, y in grid(width, height))
            and max(labels_counts(pixel, width, height)) == 0)


def filled_alone(pixel, width, height):
    """The GIF filled over one output again, once the second went."""
    return (pixel(width // 4, height // 2) == LEFT_RGB and pixel(width * 3 // 4, height // 2) == RIGHT_RGB
            and with_labels(pixel, width, height))


def shows(sway, saver, output, condition, timeout=SHOWN):
    """Waits until the output shows what condition looks for; returns when the screenshot that
    showed it was started (monotonic), or fails at once when the saver ends."""
    def look():
        started = time.monotonic()
        width, height, pixel = saver.screen(sway, output)
        return started if condition(pixel, width, height) else None
    when = poll(look, timeout, step=0.1)
    assert when, f"{output} does not show {condition.__name__}"
    return when


class OwnGif:
    """The halves GIF in a folder of its own, for anigif saver."""

    def __enter__(self):
        self.folder = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.folder.name, "halves.gif")
        with open(self.path, "wb") as f:
            f.write(halves_gif(48, 36))
        return self

    def __exit__(self, *exc):
        self.folder.cleanup()


def start_saver(argv, sway, first):
    """The saver, once its labels are on the first output."""
    saver = Saver(argv, sway)
    width, height, _ = sway.screenshot(first)
    wait_for_labels(lambda: saver.screen(sway, first)[2], f"on {first}", APPEAR, width, height)
    return saver


# ---------------------------------------------------------------- two outputs from the start

def check_modes_on_two_outputs(_binary, anigif, sway):
    """each: the GIF with a clock and date on both; primary: black on the second; span: one
    picture over both, the labels on the first only."""
    modes = [("each", (), gif_with_labels, gif_with_labels),
             ("primary", (), gif_with_labels, black),
             ("span", ("--stretch", "2"), left_half, right_half)]
    with OwnGif() as gif:
        for mode, options, first, second in modes:
            saver = start_saver([anigif, "saver", gif.path, "--monitors", mode, *options], sway, "HEADLESS-1")
            try:
                shows(sway, saver, "HEADLESS-1", first)
                shows(sway, saver, "HEADLESS-2", second)
                print(f"  {mode}: HEADLESS-1 {first.__name__}, HEADLESS-2 {second.__name__}")
            finally:
                saver.kill()


# ---------------------------------------------------------------- an output that comes and goes

class NestedSway(Sway):
    """A sway whose outputs are windows of the headless sway `outer` (the wayland backend),
    one to start with, each width x height: unlike a headless output, such an output can go."""

    def __init__(self, outer, width, height):
        super().__init__(outer.user)
        self.outer = outer
        self.width, self.height = width, height

    def __enter__(self):
        self._launch("anigif-wl-nested-", "xwayland disable\n",
                     {"WAYLAND_DISPLAY": os.path.join(self.outer.runtime, self.outer.socket),
                      "WLR_BACKENDS": "wayland", "WLR_WL_OUTPUTS": "1"})
        try:
            self._await_start()
            assert poll(lambda: self.output_names() == ["WL-1"] and self.size("WL-1") == (self.width, self.height),
                        APPEAR), f"the nested sway's output: {self.query('get_outputs')}"
        except BaseException:
            self.__exit__()
            raise
        return self

    def size(self, name):
        rect = next(o["rect"] for o in self.query("get_outputs") if o["name"] == name)
        return rect["width"], rect["height"]

    def unplug(self, name):
        self.outer.msg(f'[title="wlroots - {name}"]', "kill")


def nested_in(outer, width=NESTED_WIDTH, height=NESTED_HEIGHT):
    # The nested sway's outputs float at a size of their own, without borders.
    outer.msg("for_window", '[app_id="wlroots"]', f'"floating enable, border none, resize set {width} {height}"')
    return NestedSway(outer, width, height)


def output_comes_and_goes(sway, saver, covered, first_after):
    """A second output comes: within FOLLOWED seconds it shows what `covered` looks for; it
    goes: the first output shows `first_after`, and a key still ends the saver with exit
    code 0."""
    sway.msg("create_output")
    asked = time.monotonic()
    # The output comes at the size the outer sway gives its window only after that sway's own
    # layout, which a loaded machine can take a while over; the saver's time counts from then.
    assert poll(lambda: sway.output_names() == ["WL-1", "WL-2"] and sway.size("WL-2") == sway.size("WL-1"), SHOWN), \
        f"the nested sway made no second output of the first one's size: {sway.query('get_outputs')}"
    came = time.monotonic()
    when = shows(sway, saver, "WL-2", covered)
    print(f"  WL-2 came at its size {came - asked:.2f} s after it was asked for, "
          f"and shows {covered.__name__} {when - came:.2f} s after that")
    assert when - came <= FOLLOWED, f"WL-2 showed {covered.__name__} only {when - came:.2f} s after it came"
    sway.unplug("WL-2")
    assert poll(lambda: sway.output_names() == ["WL-1"], SHOWN), "the second output did not go"
    shows(sway, saver, "WL-1", first_after)
    assert not saver.exited_within(0.3), "the saver ended when the output went"
    sway.key("Escape")
    saver.ends_with_zero("a key once the output went")


def comes_and_goes(mode, options, covered, first_after):
    """A check of an output that comes and goes under anigif saver --monitors MODE; with no
    mode, under anigif-saver."""
    def check(binary, anigif, outer):
        with OwnGif() as gif, nested_in(outer) as sway:
            argv = [anigif, "saver", gif.path, "--monitors", mode, *options] if mode else [binary]
            saver = start_saver(argv, sway, "WL-1")
            try:
                output_comes_and_goes(sway, saver, covered, first_after)
            finally:
                saver.kill()
    check.__name__ = f"check_output_comes_and_goes_{mode or 'anigif_saver'}"
    return check


def check_first_output_goes(binary, _anigif, outer):
    """The first output, which has the saver and the keyboard, goes: the one left takes both,
    so a key still ends the saver with exit code 0."""
    with nested_in(outer) as sway:
        saver = start_saver([binary], sway, "WL-1")
        try:
            sway.msg("create_output")
            assert poll(lambda: sway.output_names() == ["WL-1", "WL-2"], SHOWN), "the nested sway made no WL-2"
            shows(sway, saver, "WL-2", black)
            sway.unplug("WL-1")
            assert poll(lambda: sway.output_names() == ["WL-2"], SHOWN), "the first output did not go"
            shows(sway, saver, "WL-2", with_labels)
            sway.key("Escape")
            saver.ends_with_zero("a key once the first output went")
        finally:
            saver.kill()


def hidden_in_scratchpad(tree, name="WL-1"):
    """Whether the outer sway's tree holds the nested output's window, not visible."""
    def windows(node):
        yield node
        for child in node.get("nodes", []) + node.get("floating_nodes", []):
            yield from windows(child)
    return any(n.get("name") == f"wlroots - {name}" and n.get("visible") is False for n in windows(tree))


def check_hidden_output_waits_and_plays_on(binary, _anigif, outer):
    """The only output asks for no pictures for a while (its window hidden in the outer sway,
    as an output powered off): the saver runs on, and once the output is seen again the
    animation moves again and a key still ends the saver with exit code 0."""
    with nested_in(outer, 1920, 1080) as sway:  # the size the animation's samples are taken at
        saver = start_saver([binary], sway, "WL-1")
        try:
            def shoot():
                return saver.screen(sway, "WL-1")[2]
            wait_for_animation(shoot, "before the output was hidden")
            window = '[title="wlroots - WL-1"]'
            outer.msg(window, "move", "scratchpad")
            assert poll(lambda: hidden_in_scratchpad(outer.query("get_tree")), APPEAR), "WL-1 was not hidden"
            # Well past the half second after which an output that asks for nothing counts as off.
            assert not saver.exited_within(1.5), "the saver ended while its output was hidden"
            outer.msg(window, "scratchpad", "show")
            assert poll(lambda: not hidden_in_scratchpad(outer.query("get_tree")), APPEAR), "WL-1 was not shown again"
            wait_for_animation(shoot, "once the output was seen again")
            sway.key("Escape")
            saver.ends_with_zero("a key once the output was seen again")
        finally:
            saver.kill()


COMES_AND_GOES = [
    comes_and_goes("each", (), gif_with_labels, gif_with_labels),
    comes_and_goes("primary", (), black, gif_with_labels),
    comes_and_goes("span", ("--stretch", "2"), right_half, filled_alone),
    comes_and_goes(None, (), black, with_labels),
]


def main():
    return run_in_fresh_compositors("wayland monitors e2e",
                                    [check_modes_on_two_outputs, *COMES_AND_GOES, check_first_output_goes,
                                     check_hidden_output_waits_and_plays_on],
                                    {check_modes_on_two_outputs: 2})


if __name__ == "__main__":
    sys.exit(main())
