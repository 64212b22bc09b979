#!/usr/bin/env bash
# The program as a sysop installs it from the build tree: `cmake --install
# --strip` into a temporary prefix, the manual page clean under groff, man and
# mandoc, and the installed command running from the prefix.
#   check_install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
src=$2
for tool in groff man mandoc file; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$work/prefix" --strip >/dev/null
[ -x "$work/prefix/bin/plovix" ] || fail "no bin/plovix"
page="$work/prefix/share/man/man1/plovix.1.gz"
[ -f "$page" ] || fail "no share/man/man1/plovix.1.gz"
file "$work/prefix/bin/plovix" | grep -q ", stripped" || fail "--strip left symbols in bin/plovix"
drives="$work/prefix/etc/plovix/drives"
[ -f "$drives" ] || fail "no etc/plovix/drives"
if grep -qv '^#' "$drives"; then fail "etc/plovix/drives says more than comments"; fi

warnings=$(groff -ww -man -z "$src/doc/plovix.1" 2>&1)
[ -z "$warnings" ] || fail "groff: $warnings"
warnings=$(mandoc -Tlint "$page" 2>&1) || fail "mandoc: $warnings"
[ -z "$warnings" ] || fail "mandoc: $warnings"
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man: $warnings"
MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "SCREENS AND KEYS" || fail "the page does not render"

mkdir "$work/run"
(cd "$work/run" && printf '\rq \rx' | setsid -w "$work/prefix/bin/plovix" >"$work/out") ||
  fail "the installed plovix failed"
[ "$(od -An -tu1 -N1 "$work/run/zendle.cfg" | tr -d ' ')" = 0 ] || fail "the keys did not reach it"
grep -q "Creating zendle.cfg with default values." "$work/out" || fail "no first-run notice"
echo "install: as expected"
