#!/usr/bin/env bash
# The program over mosh (which says TERM=xterm-256color and ignores REP),
# its client in a tmux pane: at every step the client's screen is, cell for
# cell as tmux reads it back, what the program shows in a tmux pane of its
# own. Then the record holds what the keys set.
set -euo pipefail
for tool in tmux mosh-server mosh-client; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
bin=$(realpath "$1")
dir=$(mktemp -d)
. "$(dirname "$0")/tmux_session.sh"
server_pid=
trap 'tmux -S "$dir/direct.sock" kill-server 2>/dev/null || true
      tmux -S "$sock" kill-server 2>/dev/null || true
      [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
      rm -rf "$dir"' EXIT
export LC_ALL=C.UTF-8
unset TMUX
mkdir "$dir/mosh" "$dir/direct"
for d in mosh direct; do
  printf '\001\000\001\000taglines.txt' > "$dir/$d/zendle.cfg"
  head -c 70 /dev/zero >> "$dir/$d/zendle.cfg"
done

# poll TENTHS COMMAND...: true once COMMAND succeeds within TENTHS tenths of a second.
poll() {
  local n=$1; shift
  for _ in $(seq "$n"); do "$@" && return 0; sleep 0.1; done
  return 1
}

# The server, on a free port of its range, detached; its pid as it prints it.
# (It starts its command in the home directory: the command goes to the record's.)
mosh-server new -i 127.0.0.1 -p 60000:60999 -- sh -c 'cd "$1" && exec "$2"' sh "$dir/mosh" "$bin" \
  > "$dir/connect" 2> "$dir/server.log"
server_pid=$(sed -n 's/.*detached, pid = \([0-9]*\).*/\1/p' "$dir/server.log")
read -r _ _ port key < <(grep '^MOSH CONNECT' "$dir/connect") ||
  { echo "FAIL: mosh-server did not start: $(cat "$dir/server.log")"; exit 1; }
tmux -S "$sock" -f /dev/null new-session -d -s p -x 80 -y 25 \
  "MOSH_KEY=$key MOSH_PREDICTION_DISPLAY=never mosh-client 127.0.0.1 $port; sleep 60"
tmux -S "$dir/direct.sock" -f /dev/null new-session -d -s p -x 80 -y 25 -c "$dir/direct" \
  "TERM=xterm-256color '$bin'; echo \$? > '$dir/direct/status'; sleep 60"

direct() { tmux -S "$dir/direct.sock" capture-pane -p -t p; }
both_show() { pane | grep -qF -- "$1" && direct | grep -qF -- "$1"; }
same_screen() { [ "$(pane)" = "$(direct)" ]; }
# step KEYS TEXT: the keys to both, then both show TEXT and the same screen.
step() {
  if [ -n "$1" ]; then
    keys "$1"
    tmux -S "$dir/direct.sock" send-keys -t p "$1"
  fi
  poll 300 both_show "$2" || fail "the screen never showed: $2"
  if ! poll 300 same_screen; then
    diff <(direct) <(pane) || true
    fail "under mosh the screen differs from tmux's at: $2"
  fi
}

step "" "Enter Your Choice:"
step q "Quoting Default: SMART"
step Space "Quoting Default: REGULAR"
step Enter "Enter Your Choice:"
step s "Tagline File Path:"
step Enter "Enter Your Choice:"
step t "Hit RETURN on a Blank Line"
step Enter "Hit Return to Continue..."
step Enter "Enter Your Choice:"
keys x
# The server ends with the program (a zombie counts: nothing here may reap it).
server_ended() { ! ps -o stat= -p "$server_pid" 2>/dev/null | grep -qv Z; }
poll 300 server_ended || fail "mosh-server never ended"
[ "$(od -An -tu1 -N1 "$dir/mosh/zendle.cfg" | tr -d ' ')" = 0 ] || fail "quoting was not saved as 0"
echo "mosh: every screen as tmux shows it"
