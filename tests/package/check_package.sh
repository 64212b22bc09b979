#!/usr/bin/env bash
# The Debian package as a sysop builds it: `dpkg-buildpackage -us -uc -b` on
# a copy of the checkout, lintian without one error or warning, the package
# unpacked into a temporary root, and the command from it run headless: linked
# dynamically, position-independent, hardened and stripped, its manual page
# clean under mandoc.
#   check_package.sh SOURCE_DIR DEBIAN_UPSTREAM_VERSION
set -euo pipefail
src=$1
upstream=$2
for tool in dpkg-buildpackage dh lintian mandoc file readelf; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The checkout's files as they stand, without its build trees: what is
# tracked, and new files git does not ignore. dpkg-buildpackage writes the
# packages beside the source tree, so that is inside $work too.
tree="$work/pkg/plovix"
mkdir -p "$tree"
if [ "$(git -C "$src" rev-parse --show-toplevel 2>/dev/null)" = "$(cd "$src" && pwd -P)" ]; then
  git -C "$src" ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do
      if [ -e "$src/$f" ] || [ -L "$src/$f" ]; then printf '%s\0' "$f"; fi
    done | tar -C "$src" --null -T - -cf - | tar -C "$tree" -xf -
else
  tar -C "$src" --exclude='./build*' --exclude='./obj-*' -cf - . | tar -C "$tree" -xf -
fi

(cd "$tree" && dpkg-buildpackage -us -uc -b -j2) >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "dpkg-buildpackage"; }
changes=$(ls "$work"/pkg/plovix_*.changes)
deb=$(ls "$work"/pkg/plovix_*.deb)
ls "$work"/pkg/plovix-dbgsym_*.deb >/dev/null 2>&1 || fail "no -dbgsym package for the debugging symbols"

lintian_out=$(lintian --fail-on error,warning "$changes" 2>"$work/lintian.err") || {
  echo "$lintian_out"
  cat "$work/lintian.err"
  fail "lintian found errors or warnings"
}
echo "lintian: ${lintian_out:-no tags}"

version=$(dpkg-deb -f "$deb" Version)
[[ $version == "$upstream"-* ]] || fail "package version $version, not $upstream-N"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libtinfo6; do
  [[ $depends == *"$lib (>="* ]] || fail "Depends: $depends lacks $lib from the shared libraries"
done

root="$work/root"
dpkg -x "$deb" "$root"
bin="$root/usr/bin/plovix"
[ -x "$bin" ] || fail "the package lacks usr/bin/plovix"
[ -f "$root/usr/share/doc/plovix/copyright" ] || fail "the package lacks its copyright file"
[ -f "$root/etc/plovix/drives" ] || fail "the package lacks /etc/plovix/drives"
if grep -qv '^#' "$root/etc/plovix/drives"; then
  fail "/etc/plovix/drives says more than comments"
fi
dpkg-deb -I "$deb" conffiles 2>/dev/null | grep -qx /etc/plovix/drives ||
  fail "/etc/plovix/drives is not a conffile"

kind=$(file -b "$bin")
echo "file: $kind"
for want in "pie executable" "dynamically linked" ", stripped"; do
  [[ $kind == *"$want"* ]] || fail "usr/bin/plovix is not: $want"
done
needed=$(readelf -dW "$bin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
[[ $needed == *libc.so.6* && $needed == *libtinfo.so* ]] || fail "needs $needed, not glibc and libtinfo"
# What Debian's hardening flags leave in the binary: read-only relocations
# bound at start, the stack protector, and the checked string functions.
readelf -lW "$bin" | grep -q GNU_RELRO || fail "no RELRO"
readelf -dW "$bin" | grep -Eq 'BIND_NOW|FLAGS.*NOW' || fail "not bound now"
symbols=$(readelf --dyn-syms -W "$bin")
grep -q __stack_chk_fail <<<"$symbols" || fail "no stack protector"
grep -v __stack_chk_fail <<<"$symbols" | grep -Eq '__[a-z]+_chk@' || fail "no fortified functions"

page="$root/usr/share/man/man1/plovix.1.gz"
[ -f "$page" ] || fail "the package lacks the manual page"
warnings=$(mandoc -Tlint "$page" 2>&1) || fail "mandoc: $warnings"

mkdir "$work/run"
(cd "$work/run" && printf '\rq \rx' | setsid -w "$bin" >/dev/null) || fail "the packaged plovix failed"
[ "$(od -An -tu1 -N1 "$work/run/zendle.cfg" | tr -d ' ')" = 0 ] || fail "the keys did not reach it"
echo "Debian package: as expected"
