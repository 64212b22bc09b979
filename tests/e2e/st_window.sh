#!/usr/bin/env bash
# st (Debian's stterm) as a real window under Xvfb, keys through xdotool:
# Delete at the menu opens the settings display (st sends CSI P for it
# unless keypad-transmit mode is on), with its own terminfo entry and
# without it (TERM=st-256color known only through ncurses-term).
set -euo pipefail
command -v stterm >/dev/null || { echo "SKIP: stterm is not installed"; exit 77; }
bin=$(realpath "$1")
dir=$(mktemp -d)
. "$(dirname "$0")/x11_session.sh"
trap 'stop_x; rm -rf "$dir"' EXIT
export LANG=C.UTF-8
start_x

# Delete, then x at the settings display (any key returns from it): had
# Delete done nothing, that x would have left the menu, and the quoting
# toggle after it would never be reached.
run_once() {
  fresh_record
  start_term stterm -- env "$@" "$bin"
  wait_taken
  keys Delete x q space Return x
  wait_exit 0
  [ "$(byte 0)" = 0 ] || fail "$*: Delete did not open the settings display"
  wait "$term_pid" 2>/dev/null || true
}
run_once TERM=st-256color
# Without terminfo's entry no keypad-transmit mode is asked for: st sends CSI P.
run_once TERM=st-256color TERMINFO=/nonexistent TERMINFO_DIRS=/nonexistent
echo "st: Delete opens the settings, with and without st's terminfo entry"
