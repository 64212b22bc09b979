# What the scripts that drive real terminal windows share, sourced once $dir
# is made: an X server without a screen (Xvfb) of the script's own, one
# terminal window at a time running the program with its exit status
# written to $dir/status, and keys typed into it through xdotool. Every wait
# is a bounded poll for a condition, never a fixed sleep, so that a loaded
# machine only makes it slower.
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
xvfb_pid=
term_pid=
fail() { echo "FAIL: $*"; exit 1; }
# poll TENTHS COMMAND...: true once COMMAND succeeds, false after TENTHS tenths of a second.
poll() {
  local n=$1; shift
  for _ in $(seq "$n"); do "$@" && return 0; sleep 0.1; done
  return 1
}
stop_x() {
  [ -n "$term_pid" ] && kill "$term_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
start_x() {
  : > "$dir/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
  xvfb_pid=$!
  poll 300 test -s "$dir/display" || fail "Xvfb never started: $(cat "$dir/xvfb.log")"
  export DISPLAY=":$(cat "$dir/display")"
}
# start_term TERMINAL-AND-ITS-OPTIONS... -- COMMAND...: the window, running COMMAND in $dir.
start_term() {
  local args=()
  while [ "$1" != -- ]; do args+=("$1"); shift; done
  shift
  rm -f "$dir/status" "$dir/tty"
  (cd "$dir" && exec "${args[@]}" sh -c 'tty > tty; "$@"; echo $? > status' sh "$@") \
    >"$dir/term.log" 2>&1 &
  term_pid=$!
}
# The program has taken the terminal: its window is up and its tty in raw mode.
program_took_it() {
  [ -s "$dir/tty" ] && [ ! -e "$dir/status" ] && stty -a -F "$(cat "$dir/tty")" 2>/dev/null | grep -q -- '-icanon'
}
find_window() {
  window=$(xdotool search --onlyvisible --pid "$term_pid" 2>/dev/null | tail -1)
  [ -n "$window" ]
}
wait_taken() {
  poll 300 program_took_it || fail "the program never took the terminal: $(cat "$dir/term.log")"
  poll 300 find_window || fail "no window for the terminal on $DISPLAY: $(xdotool search --class . 2>&1 | head -3)"
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  xdotool mousemove --window "$window" 20 20
}
keys() { xdotool key --delay 30 "$@"; }
typed() { xdotool type --delay 30 "$1"; }
wait_exit() {
  poll 300 test -s "$dir/status" || fail "the program never ended"
  [ "$(cat "$dir/status")" = "$1" ] || fail "exit status $(cat "$dir/status"), not $1"
}
byte() { od -An -tu1 -j "$1" -N1 "$dir/zendle.cfg" | tr -d ' '; }
fresh_record() {
  printf '\001\000\001\000taglines.txt' > "$dir/zendle.cfg"
  head -c 70 /dev/zero >> "$dir/zendle.cfg"
  : > "$dir/taglines.msg"
}
