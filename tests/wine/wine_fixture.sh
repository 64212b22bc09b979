#!/usr/bin/env bash
# The fixture of the tests under Wine.
#   wine_fixture.sh setup STATE_DIR    an Xvfb of the run's own, the prefix
#                                      made under it if need be, and a Wine
#                                      server kept running for the whole run
#   wine_fixture.sh cleanup STATE_DIR  the server and the Xvfb ended
set -uo pipefail
what=$1 state=$2
. "$(dirname "$0")/wine_env.sh"
mkdir -p "$state"
stop() {
  WINEPREFIX=$state/prefix wineserver -k 2>/dev/null
  WINEPREFIX=$state/prefix wineserver -w 2>/dev/null
  if [ -s "$state/xvfb.pid" ]; then
    kill "$(cat "$state/xvfb.pid")" 2>/dev/null
    rm -f "$state/xvfb.pid"
  fi
  rm -f "$state/display"
}
case $what in
  setup)
    stop # what an interrupted run left, and a session started without this display
    start_xvfb "$state/display.new" "$state/xvfb.pid" || exit 1
    mv "$state/display.new" "$state/display"
    wine_env "$state"
    make_prefix "$state" || { echo "wineboot failed: $(tail -5 "$state/wineboot.log")"; exit 1; }
    ensure_wineserver -p
    # The session's own processes (the desktop, the services) start with the
    # first program: started here, they hold no test's output open.
    wine cmd.exe /c exit </dev/null >/dev/null 2>&1
    echo "Wine prefix $WINEPREFIX on display $DISPLAY"
    ;;
  cleanup) stop ;;
  *) echo "usage: wine_fixture.sh setup|cleanup STATE_DIR" >&2; exit 2 ;;
esac
