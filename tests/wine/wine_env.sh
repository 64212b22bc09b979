# Sourced by the scripts that run Windows programs for the tests: Wine with
# a prefix of the test run's own, in the build tree ($state/prefix), that
# offers no downloads (no Mono, no Gecko) and waits in no dialog, and the
# run's own X display (the fixture's Xvfb, its number in $state/display).
# Wine's messages are kept quiet.
wine_env() {
  local state=$1
  export WINEPREFIX=$state/prefix
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEDEBUG=${PLOVIX_WINEDEBUG:--all}
  if [ -s "$state/display" ]; then export DISPLAY=:$(cat "$state/display"); fi
}

# Starts an Xvfb on a free display; its number goes to $1, its pid to $2.
start_xvfb() {
  local display_file=$1 pid_file=$2
  rm -f "$display_file"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" \
    </dev/null >/dev/null 2>&1 &
  echo $! >"$pid_file"
  for _ in $(seq 100); do
    [ -s "$display_file" ] && return 0
    sleep 0.1
  done
  echo "Xvfb did not start" >&2
  return 1
}

# Makes the prefix when it is not there yet, once, under a display: a
# prefix first made without one never shows a console window. Made under
# the fixture's display when it is up, else under an Xvfb of its own.
make_prefix() {
  local state=$1
  mkdir -p "$state"
  (
    flock 9
    [ -f "$state/prefix/system.reg" ] && exit 0
    local own=""
    if [ ! -s "$state/display" ]; then
      start_xvfb "$state/boot-display" "$state/boot-xvfb.pid" || exit 1
      own=$(cat "$state/boot-xvfb.pid")
      export DISPLAY=:$(cat "$state/boot-display")
    fi
    wineboot -i </dev/null >"$state/wineboot.log" 2>&1
    local rc=$?
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
    if [ -n "$own" ]; then kill "$own" 2>/dev/null; wait "$own" 2>/dev/null; fi
    exit $rc
  ) 9>"$state/lock"
}

# A Wine server for the prefix, detached from the caller's output, so that a
# test ends when its program does, not when the server does.
ensure_wineserver() {
  wineserver "$@" </dev/null >/dev/null 2>&1
}
