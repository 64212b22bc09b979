#!/usr/bin/env bash
# On demand, not part of scripts/test: plovix.exe killed with SIGKILL and
# ended with SIGINT (Ctrl+C) at random moments of a run of saves, RUNS times
# each (200 unless given), under Wine, after `cmake --build --preset windows`.
# Each run must leave the record there, the old one or the new one; each
# SIGINT run status 130 and no temporary file. About a second a run.
#   tests/wine/wine_kills.sh [RUNS]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$here/../.." && pwd)/build-windows
runs=${1:-200}
for f in "$build/plovix.exe" "$build/tests/wine/plovix_files_helper.exe"; do
  [ -f "$f" ] || { echo "$f is missing: build the windows preset first"; exit 1; }
done
exec bash "$here/wine_saves.sh" "$build/wine" "$build/plovix.exe" \
  "$build/tests/wine/plovix_files_helper.exe" "$runs" only-kills
