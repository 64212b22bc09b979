#!/usr/bin/env bash
# The config target run as hacking.md's recipe runs it, on a corpus named
# relative to where it is started: every seed is read, the new inputs it
# finds are written into that corpus, and it leaves nothing behind, neither
# in the directory it started in nor a scratch directory in TMPDIR.
#   relative_corpus.sh FUZZ_CONFIG SEEDS_DIR
set -euo pipefail
target=$1 seeds=$2
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp" "$work/run/corpus"
cp "$seeds"/* "$work/run/corpus/"
seeded=$(find "$work/run/corpus" -type f | wc -l)
(cd "$work/run" && TMPDIR="$work/tmp" "$target" -runs=3000 -seed=1 corpus) >"$work/log" 2>&1 ||
  { rc=$?; cat "$work/log"; fail "the target ended with status $rc"; }
grep -q "seed corpus: files: $seeded " "$work/log" || { cat "$work/log"; fail "not every one of the $seeded seeds was read"; }
grep -q "ERROR\|failed" "$work/log" && { cat "$work/log"; fail "the run reported an error"; }
found=$(find "$work/run/corpus" -type f | wc -l)
[ "$found" -gt "$seeded" ] || fail "no new input was written into the relative corpus ($found files)"
[ -z "$(ls -A "$work/tmp")" ] || fail "left in TMPDIR: $(ls -A "$work/tmp")"
[ "$(ls -A "$work/run")" = corpus ] || fail "left where it started: $(ls -A "$work/run")"
echo "fuzz_config on a relative corpus: $seeded seeds read, $found inputs kept, nothing left behind"
