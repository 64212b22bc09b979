#!/usr/bin/env bash
# The real plovix in real terminals of the sizes and kinds sysops have:
# tmux panes of 80x24 (tmux's 25 rows under its status line) and of a size
# too small, GNU screen with its alternate screen off inside tmux, tmux with
# its alternate screen off, TERM unset, a paste through tmux's buffer, and
# Alt+[ as tmux sends it. Exits 77 (skipped) when tmux or screen is missing.
set -euo pipefail
bin=$1
command -v tmux >/dev/null || { echo "skipped: tmux is not installed"; exit 77; }
command -v screen >/dev/null || { echo "skipped: GNU screen is not installed"; exit 77; }
dir=$(mktemp -d)
. "$(dirname "$0")/tmux_session.sh"
cleanup() {
  # screen outlives the pane it was started in: its session is ended by name.
  SCREENDIR="$dir/screens" screen -S plovix-test -X quit >/dev/null 2>&1 || true
  tmux -S "$sock" kill-server 2>/dev/null || true
  rm -rf "$dir" 2>/dev/null || { sleep 0.3; rm -rf "$dir"; } # a pane may still be closing
}
trap cleanup EXIT
cd "$dir"
export LANG=C.UTF-8
unset TMUX STY

# Row (1-based) of the pane from column col (1-based), len characters.
at() { pane | sed -n "$1p" | cut -c "$2-$(($2 + ${#3} - 1))"; }
expect_at() { [ "$(at "$1" "$2" "$3")" = "$3" ] || fail "row $1 column $2 is not: $3"; }
cursor_is() {
  local c
  c=$(tmux -S "$sock" display -p -t p '#{cursor_x},#{cursor_y}')
  [ "$c" = "$(($1 - 1)),$(($2 - 1))" ] || fail "the cursor is at $c (0-based), not $1,$2"
}
# The program alone in a pane of cols x rows; its status lands in ./status.
start() {
  rm -f status
  tmux -S "$sock" -f /dev/null new-session -d -s p -x "$1" -y "$2" \
    "$3; echo \$? > status; sleep 60"
}
fresh_record() {
  printf '\001\000\001\000taglines.txt' > zendle.cfg
  head -c 70 /dev/zero >> zendle.cfg
}
# A shell whose prompt is "ready$ " at the left edge, in a pane or in screen.
shell="env PS1='ready\$ ' bash --norc --noprofile -i"

# ---- Every screen in an 80x24 pane ---------------------------------------------
fresh_record
start 80 24 "'$bin'"
wait_for "Enter Your Choice:"
expect_at 1 10 "Plovix: Configuration Program for Zendle: Version 1.1L Beta"
expect_at 7 17 "[T]aglines : Set Path and Name of Taglines File"
expect_at 17 17 "[X] Exit"
expect_at 18 31 "Enter Your Choice:"
cursor_is 50 18
keys a; wait_for "Autosave Default: AUTOMATIC"
expect_at 9 14 "Hit RETURN to End"
expect_at 12 14 "Hit SPACEBAR to Toggle Value"
cursor_is 31 14
keys Space; wait_for "Autosave Default: MANUAL"
keys Enter; wait_for "Enter Your Choice:"
[ "$(byte 2)" = 0 ] || fail "autosave was not saved as 0"
keys s; wait_for "Hit Enter to Return to Main Menu..."
expect_at 10 14 "Autosave Default: MANUAL"
expect_at 12 14 "Tagline File Path: taglines.txt"
keys Enter; wait_for "Enter Your Choice:"
keys t; wait_for "Hit RETURN on a Blank Line for Autosearch"
expect_at 7 14 "Enter full path and name for tagline file:"
cursor_is 9 11
# Alt+[ as tmux sends it: Escape and "[", nothing after. The entry drops it.
keys M-[; sleep 0.2
keys -l "Q"; keys Enter; wait_for "File Not Found: Q"
pane | grep -qx ' *File Not Found: Q' || fail "Alt+[ typed something into the entry"
keys Enter; wait_for "Hit RETURN on a Blank Line for Autosearch"
# A paste of 20,000 cursor keys through tmux's buffer types nothing.
python3 -c "import sys; sys.stdout.buffer.write(b'\x1b[A\x1bOB\x1b[1;5C\x1b[6~' * 5000)" > paste
tmux -S "$sock" load-buffer paste
tmux -S "$sock" paste-buffer -t p
sleep 0.5
[ -z "$(pane | sed -n 11p | tr -d ' ')" ] || fail "the paste typed into the entry"
keys Enter; wait_for "No Tagline File Found: Tagline Function Disabled"
keys Enter; wait_for "Enter Your Choice:"
keys x
wait_exit 0
next_server

# ---- A pane too small: the notice, keys held, then acted on ---------------------
fresh_record
start 60 20 "'$bin'"
wait_for "60x20"
pane | grep -qF "Ctrl+C" || fail "the notice does not say how to leave"
pane | grep -qF "Enter Your Choice:" && fail "the menu shows in a pane too small"
keys q Space Enter
sleep 0.3
[ "$(byte 0)" = 1 ] || fail "a held key acted unseen"
tmux -S "$sock" resize-window -t p -x 80 -y 24
wait_for "Enter Your Choice:"
for _ in $(seq 40); do [ "$(byte 0)" = 0 ] && break; sleep 0.05; done
[ "$(byte 0)" = 0 ] || fail "the held keys were not acted on after the resize"
tmux -S "$sock" resize-window -t p -x 50 -y 15
wait_for "50x15"
keys a Space Enter C-c
wait_exit 130
[ "$(byte 0)" = 0 ] && [ "$(byte 2)" = 1 ] || fail "Ctrl+C at the notice changed the file"
next_server

# ---- Terminals that ignore the alternate screen ------------------------------------
# After X the terminal is cleared and the shell's prompt stands at the top,
# with nothing of the last menu left behind it.
expect_cleared() {
  wait_for "ready\$"
  [ "$(pane | sed -n 1p | cut -c1-6)" = 'ready$' ] || fail "the prompt is not at the top"
  [ -z "$(pane | sed -n '2,$p' | tr -d ' \n')" ] || fail "the last screen was left behind"
}

# GNU screen, whose alternate screen is off unless asked for, inside tmux.
fresh_record
mkdir -p screens && chmod 700 screens
printf '#!/bin/sh\nexec %s\n' "$shell" > ready-shell && chmod +x ready-shell
printf 'startup_message off\naltscreen off\nshell %s\n' "$dir/ready-shell" > screenrc
start 80 25 "env SCREENDIR='$dir/screens' screen -S plovix-test -c '$dir/screenrc'"
wait_for "ready\$"
keys -l "'$bin'"; keys Enter
wait_for "Enter Your Choice:"
keys x
expect_cleared
keys -l "exit"; keys Enter
wait_exit 0 # screen has ended with its shell
next_server

# tmux with its alternate screen off.
fresh_record
tmux -S "$sock" -f /dev/null new-session -d -s p -x 80 -y 25 "$shell"
tmux -S "$sock" set-option -g -w alternate-screen off
wait_for "ready\$"
keys -l "clear; '$bin'"; keys Enter
wait_for "Enter Your Choice:"
keys x
expect_cleared
next_server

# ---- TERM unset: drawn all the same ---------------------------------------------------
fresh_record
start 80 24 "env -u TERM '$bin'"
wait_for "Enter Your Choice:"
expect_at 18 31 "Enter Your Choice:"
keys d; wait_for "Debugging Default: OFF"
keys Space Enter; wait_for "Enter Your Choice:"
keys x
wait_exit 0
[ "$(byte 84)" = 1 ] || fail "debugging was not saved as 1 with TERM unset"
echo "tmux terminals: every step as expected"
