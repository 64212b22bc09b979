# What the tmux scripts share, sourced by them once $dir is made: a tmux
# server of each part's own (so that one shutting down never meets the next
# starting), and the pane "p" read and driven by name.
part=0
sock="$dir/tmux0.sock"
next_server() {
  tmux -S "$sock" kill-server 2>/dev/null || true
  part=$((part + 1))
  sock="$dir/tmux$part.sock"
}

fail() { echo "FAIL: $*"; tmux -S "$sock" capture-pane -p -t p 2>/dev/null || true; exit 1; }
pane() { tmux -S "$sock" capture-pane -p -t p; }
wait_for() {
  for _ in $(seq 100); do
    if pane | grep -qF -- "$1"; then return 0; fi
    sleep 0.05
  done
  fail "the screen never showed: $1"
}
keys() { tmux -S "$sock" send-keys -t p "$@"; }
wait_exit() {
  for _ in $(seq 100); do [ -s status ] && break; sleep 0.05; done
  [ "$(cat status 2>/dev/null)" = "$1" ] || fail "exit status $(cat status 2>/dev/null), not $1"
}
byte() { od -An -tu1 -j "$1" -N1 zendle.cfg | tr -d ' '; }
