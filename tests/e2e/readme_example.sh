#!/usr/bin/env bash
# The README's scripting examples, taken from README.md and run as written
# there, with no terminal:
# - the one-line example, in an empty directory (a first run) and then again
#   (a later run): each run flips the quoting default and leaves with 0;
# - the set_switch block, pasted whole into a shell in a login directory: it
#   touches nothing there, and sets the switch in the board's directory;
# - set_switch for each switch and each value, from a first run, a file
#   with that switch at 0, at 1, at another value, and a short file: the
#   file is there afterwards, the switch reads as asked, nothing else moved;
# - the many-nodes loop, each node from another start.
# The block names the board's directory /bbs; cd is given a shim that takes
# /bbs to a scratch directory, so that no real board is ever touched.
#   readme_example.sh PLOVIX README.md
set -euo pipefail
bin=$1
readme=$2
fail() { echo "FAIL: $*"; exit 1; }

section() { awk -v want="## $1" '/^## /{in_section = ($0 == want)} in_section' "$readme"; }
scripting=$(section Scripting)

# The indented command lines of the section that pipe into plovix.
example=$(printf '%s\n' "$scripting" | awk '/^    .*\| *plovix/')
[ -n "$example" ] || fail "README.md has no scripting example"
[ "$(printf '%s\n' "$example" | wc -l)" = 1 ] || fail "more than one example: $example"
echo "the example: $example"
# The fenced sh blocks: the one that defines set_switch, and the loop.
fenced() { printf '%s\n' "$scripting" | awk -v n="$1" '/^```/{if (on) {on = 0; next} if (/^```sh/) {k++; on = (k == n); next}} on'; }
block=$(fenced 1)
loop=$(fenced 2)
grep -q '^set_switch() {' <<<"$block" || fail "the first sh block does not define set_switch"
grep -q 'set_switch' <<<"$loop" || fail "the second sh block does not call set_switch"
# The definition alone: from its first line to the brace that ends it.
definition=$(printf '%s\n' "$block" | awk '/^set_switch\(\) \{/{on = 1} on; on && /^\}/{exit}')

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/run" "$work/home" "$work/bbs"
ln -s "$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")" "$work/bin/plovix"
printf '%s\n' "$definition" >"$work/set_switch.sh"
# /bbs in the README is this scratch directory.
cat >"$work/cd_shim.sh" <<EOF
cd() { case \$1 in /bbs | /bbs/*) builtin cd "$work\$1" ;; *) builtin cd "\$@" ;; esac; }
EOF

# No controlling terminal: the keys come from the pipe alone, as in a script.
headless() { (cd "$1" && PATH="$work/bin:$PATH" setsid -w bash -c "$2" </dev/null >"$work/out" 2>&1); }
run() { headless "$work/run" "$example"; }

# A record as the documented layout has it: quoting, autosave, the path,
# debugging, each switch given as its two bytes.
record() {
  printf "$1"
  printf "$2"
  printf '%s' "$3"
  head -c $((80 - ${#3})) /dev/zero
  printf "$4"
}
defaults() { record '\001\000' '\001\000' taglines.txt '\000\000'; }

run || fail "the first run ended with status $?"
grep -qF "Creating zendle.cfg with default values." "$work/out" || fail "no first-run prompt was answered"
cmp "$work/run/zendle.cfg" <(record '\000\000' '\001\000' taglines.txt '\000\000') ||
  fail "the first run did not store REGULAR quoting"

run || fail "the later run ended with status $?"
grep -qF "Creating" "$work/out" && fail "the later run created the file again"
cmp "$work/run/zendle.cfg" <(defaults) || fail "the later run did not flip quoting back to SMART"
echo "the one-line example: as documented, on a first run and on a later one"

# Pasted whole into a login shell: nothing made where it is pasted, the
# board's debugging switched on.
printf '%s\n' "$block" >"$work/block.sh"
headless "$work/home" ". '$work/cd_shim.sh'; . '$work/block.sh'" || fail "the pasted block ended with status $?"
[ -z "$(ls -A "$work/home")" ] || fail "pasted whole, the block made $(ls -A "$work/home") where it was pasted"
cmp "$work/bbs/zendle.cfg" <(record '\001\000' '\001\000' taglines.txt '\001\000') ||
  fail "pasted whole, the block did not make /bbs's debugging ON"
echo "the set_switch block pasted whole: only the board's file, debugging ON"

# The file's bytes, 86 of them, bytes past the end of a short file as 0.
padded() { { cat "$1"; head -c 86 /dev/zero; } | head -c 86 | od -An -v -tx1 | tr -s ' \n' '  '; }
byte_list() { od -An -v -tx1 | tr -s ' \n' '  '; }

# set_switch OFFSET KEY WANT in a directory holding START (none: a first
# run), then: a file of 86 bytes (or the short one as it was, if nothing was
# to change), the switch's two bytes zero exactly when WANT is 0, and every
# other byte as it was (as a first run makes them, where there was none).
cases=0
check_case() {
  local offset=$1 key=$2 want=$3 start=$4 dir
  dir=$(mktemp -d "$work/case.XXXXXX")
  local before="$work/before"
  case $start in
    none) defaults >"$before" ;;
    zeros) record '\000\000' '\000\000' 'GFILES\TAGLINES.TXT' '\000\000' >"$before" ;;
    ones) record '\001\000' '\001\000' 'GFILES\TAGLINES.TXT' '\001\000' >"$before" ;;
    others) record '\002\000' '\000\001' 'GFILES\TAGLINES.TXT' '\377\377' >"$before" ;;
    short) printf '\001\000\001' >"$before" ;;
  esac
  [ "$start" = none ] || cp "$before" "$dir/zendle.cfg"
  headless "$dir" ". '$work/set_switch.sh'; set_switch $offset $key $want" ||
    fail "set_switch $offset $key $want from $start: status $?"
  [ -f "$dir/zendle.cfg" ] || fail "set_switch $offset $key $want from $start left no zendle.cfg"
  local size
  size=$(wc -c <"$dir/zendle.cfg")
  [ "$size" = 86 ] || { [ "$start" = short ] && [ "$size" = 3 ]; } ||
    fail "set_switch $offset $key $want from $start: a file of $size bytes"
  local got was value
  read -r -a got <<<"$(padded "$dir/zendle.cfg")"
  read -r -a was <<<"$(padded "$before")"
  value=$((0x${got[offset]} | 0x${got[offset + 1]}))
  if [ "$want" = 0 ] && [ "$value" != 0 ]; then fail "set_switch $offset $key 0 from $start: it reads ${got[*]:offset:2}"; fi
  if [ "$want" = 1 ] && [ "$value" = 0 ]; then fail "set_switch $offset $key 1 from $start: it reads 00 00"; fi
  local i
  for ((i = 0; i < 86; i++)); do
    [ "$i" = "$offset" ] || [ "$i" = $((offset + 1)) ] || [ "${got[i]}" = "${was[i]}" ] ||
      fail "set_switch $offset $key $want from $start: byte $i went from ${was[i]} to ${got[i]}"
  done
  rm -rf "$dir"
  cases=$((cases + 1))
}
for sw in "0 q" "2 a" "84 d"; do
  for want in 0 1; do
    for start in none zeros ones others short; do
      # shellcheck disable=SC2086
      check_case $sw "$want" "$start"
    done
  done
done
echo "set_switch: each switch made each value from each start ($cases runs)"

# The loop, its nodes each from another start: none, debugging ON, OFF.
rm -rf "$work/bbs"
mkdir -p "$work/bbs/node1" "$work/bbs/node2" "$work/bbs/node3"
record '\001\000' '\000\000' taglines.txt '\001\000' >"$work/bbs/node2/zendle.cfg"
record '\000\000' '\001\000' taglines.txt '\000\000' >"$work/bbs/node3/zendle.cfg"
printf '%s\n' "$loop" >"$work/loop.sh"
headless "$work/home" ". '$work/cd_shim.sh'; . '$work/set_switch.sh'; . '$work/loop.sh'" ||
  fail "the loop ended with status $?"
cmp "$work/bbs/node1/zendle.cfg" <(record '\001\000' '\001\000' taglines.txt '\001\000') ||
  fail "the loop: node1 (a first run) not made with debugging ON"
cmp "$work/bbs/node2/zendle.cfg" <(record '\001\000' '\000\000' taglines.txt '\001\000') ||
  fail "the loop: node2 changed"
cmp "$work/bbs/node3/zendle.cfg" <(record '\000\000' '\001\000' taglines.txt '\001\000') ||
  fail "the loop: node3's debugging not ON, or more changed"
echo "README examples: as documented"
