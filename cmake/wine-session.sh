#!/usr/bin/env bash
# Runs a command with a Wine prefix of its own on a private Xvfb screen of 1920x1080.
# usage: wine-session.sh PREFIX_DIR COMMAND [ARGS...]
# The prefix is made fresh for the run while the screen is up, so Wine learns the screen's
# size; one persistent wineserver then serves every program the command starts.
set -euo pipefail
prefix=$(realpath -m "$1")
shift

fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
read -r display <"$fifo"
rm -f "$fifo"

export DISPLAY=:$display WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
stop() {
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
"$@"
