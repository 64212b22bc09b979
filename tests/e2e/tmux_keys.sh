#!/usr/bin/env bash
# Drives the real plovix inside tmux, sending keys by their names the way a
# terminal does (NPage, F10, DC, S-F1, S-F5, M-1), so that the decoder is
# checked against what a real terminal sends and not only our own tables.
set -euo pipefail
for tool in tmux pgrep; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
bin=$1
dir=$(mktemp -d)
. "$(dirname "$0")/tmux_session.sh"
trap 'tmux -S "$sock" kill-server 2>/dev/null || true; rm -rf "$dir"' EXIT
cd "$dir"
export LANG=C.UTF-8
unset TMUX



start() {
  rm -f status
  tmux -S "$sock" -f /dev/null new-session -d -s p -x 80 -y 25 \
    "'$bin'; echo \$? > status; sleep 60"
}



printf '\001\000\001\000taglines.txt' > zendle.cfg
head -c 70 /dev/zero >> zendle.cfg
: > taglines.msg

start
wait_for "Enter Your Choice:"
keys NPage;  wait_for "Quoting Default: SMART"
keys Space;  wait_for "Quoting Default: REGULAR"
keys Enter;  wait_for "Enter Your Choice:"
[ "$(byte 0)" = 0 ] || fail "quoting was not saved as 0"
keys F10;    wait_for "Debugging Default: OFF"
keys Space Enter; wait_for "Enter Your Choice:"
keys DC;     wait_for "Debugging Default: ON"
keys Enter;  wait_for "Enter Your Choice:"
keys S-F1;   wait_for "Enter full path and name for tagline file:"
keys -l "TAGLINES.MSG"; keys Enter; wait_for "Using File: TAGLINES.MSG"
keys Enter;  wait_for "Enter Your Choice:"
keys M-1
wait_exit 0
[ "$(byte 84)" = 1 ] || fail "debugging was not saved as 1"
[ "$(head -c 16 zendle.cfg | tail -c 12)" = "TAGLINES.MSG" ] || fail "the path was not saved"
next_server

start
wait_for "Enter Your Choice:"
keys F7;     wait_for "Autosave Default: AUTOMATIC"
keys Left Up F1 Escape; sleep 0.3; wait_for "Autosave Default: AUTOMATIC"
keys Space Enter; wait_for "Enter Your Choice:"
keys S-F5
wait_exit 0
[ "$(byte 2)" = 0 ] || fail "autosave was not saved as 0"
next_server

# Suspended from outside under a job-control shell, then brought back.
tmux -S "$sock" -f /dev/null new-session -d -s p -x 80 -y 25 "env PS1='ready\$ ' bash --norc --noprofile -i"
wait_for "ready$"
keys -l "'$bin'"; keys Enter
wait_for "Enter Your Choice:"
shell=$(tmux -S "$sock" display -p -t p '#{pane_pid}')
pid=$(pgrep -P "$shell")
kill -TSTP "$pid"
wait_for "Stopped"
keys -l "fg"; keys Enter
wait_for "Enter Your Choice:"
keys a; wait_for "Autosave Default: MANUAL"
keys Enter; wait_for "Enter Your Choice:"
keys x
wait_for "ready$"
echo "tmux keys: every step as expected"
