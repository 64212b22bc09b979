#!/usr/bin/env bash
# A record written elsewhere, with values no session of plovix writes
# (quoting 2, autosave -1, debugging 7, a path of bytes 0x80 to 0xFF with
# more bytes after its end), loaded and saved by the real program: the
# quoting toggled twice (2 is on: off, then on again, which is 1), everything
# else kept byte for byte. Both files are in the
# tree as a little-endian machine wrote them, so that the same run on any
# machine (a big-endian one too) shows the record the same.
#   record_fixture.sh PLOVIX SOURCE_DIR
set -euo pipefail
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
fixtures=$2/tests/fixtures
fail() { echo "FAIL: $*"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$fixtures/odd_values.cfg" "$work/zendle.cfg"
# The quoting screen, its switch toggled twice, back to the menu, and out. No
# controlling terminal: the keys come from the pipe.
status=0
(cd "$work" && printf 'q  \rx' | setsid -w "$bin" >"$work/out" 2>&1) || status=$?
if [ "$status" != 0 ]; then
  cat "$work/out"
  fail "plovix ended with status $status"
fi
if ! cmp "$work/zendle.cfg" "$fixtures/odd_values_saved.cfg"; then
  echo "saved:"
  od -An -tx1 "$work/zendle.cfg"
  fail "the saved record is not the expected one"
fi
echo "record fixture: loaded and saved as expected"
