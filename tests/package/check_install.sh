#!/usr/bin/env bash
# The program as a sysop installs it: a clean install into a temporary prefix,
# the manual page rendering without warnings, the Debian package holding the
# command and its page, and the installed command running from the prefix.
set -euo pipefail
build=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
[ -x "$work/prefix/bin/plovix" ] || fail "no bin/plovix"
[ -f "$work/prefix/share/man/man1/plovix.1.gz" ] || fail "no share/man/man1/plovix.1.gz"

warnings=$(groff -ww -man -z "$src/doc/plovix.1" 2>&1)
[ -z "$warnings" ] || fail "groff: $warnings"
if command -v man >/dev/null; then
  warnings=$(MANWIDTH=80 man --warnings -l "$work/prefix/share/man/man1/plovix.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man: $warnings"
  MANWIDTH=80 man -l "$work/prefix/share/man/man1/plovix.1.gz" 2>/dev/null | grep -q "SCREENS AND KEYS" ||
    fail "the page does not render"
fi

mkdir "$work/run"
(cd "$work/run" && printf '\rq \rx' | setsid "$work/prefix/bin/plovix" > "$work/out") ||
  fail "the installed plovix failed"
[ "$(od -An -tu1 -N1 "$work/run/zendle.cfg" | tr -d ' ')" = 0 ] || fail "the keys did not reach it"
grep -q "Creating zendle.cfg with default values." "$work/out" || fail "no first-run notice"

(cd "$build" && cpack -G DEB -B "$work/pkg" >/dev/null) || fail "cpack"
deb=$(ls "$work"/pkg/*.deb)
contents=$(dpkg-deb -c "$deb")
echo "$contents" | grep -q "./usr/bin/plovix$" || fail "the package lacks usr/bin/plovix"
echo "$contents" | grep -q "./usr/share/man/man1/plovix.1.gz$" || fail "the package lacks the manual page"
dpkg-deb -f "$deb" Package | grep -qx plovix || fail "package name"
dpkg-deb -f "$deb" Depends | grep -q ncurses-base || fail "dependencies"
mkdir "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
(cd "$work/run" && printf 'x' | setsid "$work/unpacked/usr/bin/plovix" >/dev/null) ||
  fail "the packaged plovix failed"
echo "install and package: as expected"
