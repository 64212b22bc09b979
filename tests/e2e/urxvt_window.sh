#!/usr/bin/env bash
# rxvt-unicode as a real window under Xvfb, keys through xdotool: it sends
# Alt with a function key as an Escape before the plain key's sequence
# (Alt+F10 as ESC ESC [ 21 ~), which is that key with Alt. At the menu
# Alt+F10 (scan code 113, "q") opens the quoting toggle; read as Escape and
# then F10 it would open the debugging toggle instead.
set -euo pipefail
command -v urxvt >/dev/null || { echo "SKIP: urxvt (rxvt-unicode) is not installed"; exit 77; }
bin=$(realpath "$1")
dir=$(mktemp -d)
. "$(dirname "$0")/x11_session.sh"
trap 'stop_x; rm -rf "$dir"' EXIT
export LANG=C.UTF-8
start_x

fresh_record
# The terminal names itself (TERM=rxvt-unicode-256color); nothing of the
# user's resources is read.
XENVIRONMENT=/dev/null start_term urxvt -e -- "$bin"
wait_taken
keys alt+F10 space Return x
wait_exit 0
[ "$(byte 0)" = 0 ] || fail "Alt+F10 did not open the quoting toggle (quoting is $(byte 0))"
[ "$(byte 84)" = 0 ] || fail "Alt+F10 changed the debugging switch ($(byte 84))"
wait "$term_pid" 2>/dev/null || true
echo "rxvt-unicode: Alt+F10 opens the quoting toggle"
