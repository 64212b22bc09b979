#!/usr/bin/env bash
# PuTTY's pterm as a real window under Xvfb, keys through xdotool: with
# TERM=putty-256color its default function keys (Shift+F1 as F11's CSI 23~)
# reach the tagline entry, and Ctrl+Left is not a plain Left.
set -euo pipefail
command -v pterm >/dev/null || { echo "SKIP: pterm is not installed"; exit 77; }
bin=$(realpath "$1")
dir=$(mktemp -d)
. "$(dirname "$0")/x11_session.sh"
trap 'stop_x; rm -rf "$dir"' EXIT
export LANG=C.UTF-8
start_x

# Shift+F1 opens the tagline entry; had it been read as F11, the T of the
# path typed after it would open the entry and the path would lose its T.
run_once() {
  fresh_record
  start_term pterm -e -- env "$@" "$bin"
  wait_taken
  keys shift+F1
  typed "TAGLINES.MSG"
  keys Return Return x
  wait_exit 0
  [ "$(head -c 16 "$dir/zendle.cfg" | tail -c 12)" = "TAGLINES.MSG" ] ||
    fail "$*: Shift+F1 did not open the tagline entry: $(head -c 16 "$dir/zendle.cfg" | tail -c 12)"
  wait "$term_pid" 2>/dev/null || true
}
run_once TERM=putty-256color
run_once TERM=putty-256color TERMINFO=/nonexistent TERMINFO_DIRS=/nonexistent

# Left erases the last character in the tagline entry, in whatever cursor-key
# mode the terminal was put in (keypad-transmit mode with PuTTY's terminfo
# entry, normal mode without it).
left_erases() {
  fresh_record
  start_term pterm -e -- env "$@" "$bin"
  wait_taken
  keys shift+F1
  typed "TAGLINES.MSGQZ"
  keys Left Left Return Return x
  wait_exit 0
  [ "$(head -c 16 "$dir/zendle.cfg" | tail -c 12)" = "TAGLINES.MSG" ] ||
    fail "$*: Left did not erase in the tagline entry: $(head -c 18 "$dir/zendle.cfg" | tail -c 14)"
  wait "$term_pid" 2>/dev/null || true
}
left_erases TERM=putty-256color
left_erases TERM=putty-256color TERMINFO=/nonexistent TERMINFO_DIRS=/nonexistent
echo "pterm: Shift+F1 opens the tagline entry and Left erases in it, with and without PuTTY's terminfo entry"
