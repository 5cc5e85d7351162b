#!/usr/bin/env bash
# Runs a command with a Wine prefix of its own on a private Xvfb screen of 1920x1080.
# usage: wine-session.sh PREFIX_DIR COMMAND [ARGS...]
# The prefix is made fresh for the run while the screen is up, so Wine learns the screen's
# size; one persistent wineserver then serves every program the command starts.
# With WINE_SESSION_KEEPER naming a Windows program that, given "hidden", holds on to the
# desktop (and opens no window) until its input ends, that program keeps Wine's desktop up
# for the whole session (see below).
set -euo pipefail
# Wine maps the shared user data page at a fixed address when a process starts; with the
# address space laid out at random, something else now and then already sits there, and the
# program ends before its first line ("failed to map the shared user data: c0000018"): about
# one start in a thousand, as a test failing in 0.00 s, or a system() that gives -1. The whole
# session runs with the layout fixed (setarch -R, inherited by every program it starts), where
# the machine lets a process ask for that.
if [ -z "${ANIGIF_WINE_FIXED_LAYOUT:-}" ]; then
  export ANIGIF_WINE_FIXED_LAYOUT=1
  if setarch "$(uname -m)" -R true 2>/dev/null; then exec setarch "$(uname -m)" -R "$0" "$@"; fi
fi
prefix=$(realpath -m "$1")
shift

# The end-to-end checks look for the GIF where the saver's notice shows on days 5, 10, ...,
# 30: every program of the session, Wine's own included, runs in one zone where today is no
# such day (the Windows C run-time reads it from TZ), and the checks start theirs in it too.
ANIGIF_E2E_TZ=$(python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import saver_e2e; print(saver_e2e.zone_without_notice_day())' \
  "$(dirname "$(realpath "$0")")/../tests/e2e")
export TZ=$ANIGIF_E2E_TZ ANIGIF_E2E_TZ

fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
read -r display <"$fifo"
rm -f "$fifo"

export DISPLAY=:$display WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
stop() {
  exec 4>&- 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
}
trap stop EXIT

rm -rf "$prefix"
mkdir -p "$prefix"
wineboot --init >/dev/null 2>&1
# Without a window manager, every window close otherwise waits for one (2 s each).
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
wineserver -w
wineserver -p &
# Wine's background services start with the first program and keep its output open: start
# them here with none, or every later caller that reads a program's output (CTest's test
# discovery) waits for them.
wine cmd.exe /c exit </dev/null >/dev/null 2>&1
# Wine ends its desktop process (explorer.exe) a moment after the last program that used it
# ends, and the next program to need it starts it again, in that program's environment. In
# the soak, after a saver under a faked clock (the notice check's libfaketime) was the one to
# start it, no program could open a window until the programs of that check run had ended
# ("cannot create the window"). A program that holds on to the desktop for the whole session
# starts it once, in the session's own environment, and keeps it.
if [ -n "${WINE_SESSION_KEEPER:-}" ]; then
  mkfifo "$prefix/keeper.in"
  wine "$WINE_SESSION_KEEPER" hidden <"$prefix/keeper.in" >"$prefix/keeper.out" 2>&1 &
  exec 4>"$prefix/keeper.in"
  for _ in $(seq 1200); do
    grep -q '^hwnd [1-9]' "$prefix/keeper.out" 2>/dev/null && break
    sleep 0.1
  done
  grep -q '^hwnd [1-9]' "$prefix/keeper.out" || { echo "wine-session: the desktop keeper did not start" >&2; exit 1; }
fi
"$@"
