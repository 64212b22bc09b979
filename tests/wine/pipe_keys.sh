#!/usr/bin/env bash
# plovix.exe with its keys from a pipe and its standard output a file, no
# console: the bytes are decoded as on any other host (an escape sequence is
# one key, one it does not know is dropped whole), the program runs unseen,
# and standard output gets exactly the bytes written, "\n" as one byte.
#   pipe_keys.sh STATE_DIR plovix.exe plovix_model.exe
set -uo pipefail
state=$1 plovix=$2 model=$3
here=$(dirname "$0")
run() { "$here/wine_run.sh" "$state" "$@"; }
work=$(mktemp -d "$state/pipe.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
mkdir "$work/run" "$work/model"

# Enter for the first-run prompt, PgDn (quoting), Space, Enter, X.
printf '\r\033[6~ \rx' | (cd "$work/run" && run "$plovix" >"$work/out") ||
  fail "plovix.exe ended with status $?"
(cd "$work/model" && run "$model" 13 0:81 32 13 120 >/dev/null) || fail "plovix_model failed"
cmp "$work/run/zendle.cfg" "$work/model/zendle.cfg" || fail "the record differs from the model's"
# The PgDn at the menu rings for its first code, 0, as on DOS.
printf 'File: zendle.cfg does not exist...\nCreating zendle.cfg with default values.\n\a' \
  >"$work/want"
cmp "$work/out" "$work/want" || { od -c "$work/out" | head; fail "standard output's bytes"; }
[ "$(ls -A "$work/run")" = zendle.cfg ] || fail "files left beside the record: $(ls -A "$work/run")"

# A sequence the decoder does not know is dropped whole: none of its bytes
# is a key (its "9" and "~" would be no menu key, but its "[" ... "X" would).
cp "$work/run/zendle.cfg" "$work/before"
printf '\033[9;9;9X\033[99~d \rx' | (cd "$work/run" && run "$plovix" >"$work/out") ||
  fail "plovix.exe ended with status $?"
# Only the keys after them count: D, Space, Enter (debugging turned on),
# X. Had the X inside the sequence been a key, nothing would have changed.
(cd "$work/model" && cp "$work/before" zendle.cfg && run "$model" 100 32 13 120 >/dev/null)
cmp -s "$work/before" "$work/model/zendle.cfg" && fail "the model's keys changed nothing"
cmp "$work/run/zendle.cfg" "$work/model/zendle.cfg" || fail "the second record differs"
# An unknown sequence too long to hold whose rest comes in a later read (a
# moment after, well inside the Escape wait; the program is already waiting
# in its read when the first part comes): dropped whole, its rest too, never
# turned into loose keys ("2", ";", "3"... each a bell at the menu).
cp "$work/run/zendle.cfg" "$work/before"
long=$(printf '\033['; printf '1%.0s' $(seq 34))
{ sleep 1; printf '%s' "$long"; sleep 0.02; printf '2;3;4~d \rx'; } | (cd "$work/run" && run "$plovix" >"$work/out") ||
  fail "plovix.exe ended with status $?"
[ ! -s "$work/out" ] || { od -c "$work/out" | head; fail "the rest of a long sequence made keys"; }
(cd "$work/model" && cp "$work/before" zendle.cfg && run "$model" 100 32 13 120 >/dev/null)
cmp "$work/run/zendle.cfg" "$work/model/zendle.cfg" || fail "the record after a long sequence"
echo "keys from a pipe: decoded, unseen, standard output binary"
