#!/usr/bin/env bash
# The tests' emulator: runs a Windows program under Wine with the test run's
# prefix and display (wine_env.sh), making the prefix first if need be.
#   wine_run.sh STATE_DIR PROGRAM.exe [ARGS...]
set -uo pipefail
state=$1
shift
. "$(dirname "$0")/wine_env.sh"
wine_env "$state"
make_prefix "$state" || exit 1
ensure_wineserver
# Without the fixture's display (the tests listed before any of them runs),
# the session's own processes are started first, detached, so that they
# hold no caller's output open.
if [ ! -s "$state/display" ]; then wine cmd.exe /c exit </dev/null >/dev/null 2>&1; fi
exec wine "$@"
