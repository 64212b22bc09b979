#!/usr/bin/env bash
# The README's scripting example, taken from README.md and run exactly as
# written there, in an empty directory (a first run) and then again (a later
# run): each run flips the quoting default and leaves with status 0.
#   readme_example.sh PLOVIX README.md
set -euo pipefail
bin=$1
readme=$2
fail() { echo "FAIL: $*"; exit 1; }

# The indented command lines of the "Scripting" section that pipe into plovix.
example=$(awk '/^## /{in_section = ($0 == "## Scripting")} in_section && /^    .*\| *plovix/' "$readme")
[ -n "$example" ] || fail "README.md has no scripting example"
[ "$(printf '%s\n' "$example" | wc -l)" = 1 ] || fail "more than one example: $example"
echo "the example: $example"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/run"
ln -s "$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")" "$work/bin/plovix"

# No controlling terminal: the keys come from the pipe alone, as in a script.
run() { (cd "$work/run" && PATH="$work/bin:$PATH" setsid -w bash -c "$example" </dev/null >"$work/out"); }

# The record as the documented layout has it, with the given quoting default
# and the other defaults: AUTOMATIC, taglines.txt, debugging OFF.
record() {
  if [ "$1" = 1 ]; then printf '\001'; else printf '\000'; fi
  printf '\000\001\000taglines.txt'
  head -c 68 /dev/zero
  printf '\000\000'
}

run || fail "the first run ended with status $?"
grep -qF "Creating zendle.cfg with default values." "$work/out" || fail "no first-run prompt was answered"
cmp "$work/run/zendle.cfg" <(record 0) || fail "the first run did not store REGULAR quoting"

run || fail "the later run ended with status $?"
grep -qF "Creating" "$work/out" && fail "the later run created the file again"
cmp "$work/run/zendle.cfg" <(record 1) || fail "the later run did not flip quoting back to SMART"
echo "README example: as documented, on a first run and on a later one"
