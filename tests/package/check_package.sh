#!/usr/bin/env bash
# The Debian package as a sysop builds it: `dpkg-buildpackage -us -uc -b` on
# a copy of the checkout, lintian without a single tag, the package unpacked
# into a temporary root, and the command from it run headless: linked
# dynamically, position-independent, hardened and stripped, its manual page
# clean under mandoc, the README and the licence beside it, its description
# filled.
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

# Not one tag, of any level lintian shows by default, but the overridden.
lintian_out=$(lintian --fail-on error,warning,info "$changes" 2>"$work/lintian.err") || {
  echo "$lintian_out"
  cat "$work/lintian.err"
  fail "lintian found errors, warnings or notes"
}
[ -z "$lintian_out" ] || fail "lintian: $lintian_out"
echo "lintian: no tags"

# The package the README's install line names is the one built (on this
# machine's architecture).
named=$(sed -n 's|^ *sudo apt install \.\./\(plovix_[^ ]*\.deb\).*|\1|p' "$src/README.md")
named=${named/_amd64.deb/_$(dpkg --print-architecture).deb}
[ "$named" = "$(basename "$deb")" ] || fail "the README installs ${named:-no package}, the build made $(basename "$deb")"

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
doc="$root/usr/share/doc/plovix"
[ -f "$doc/copyright" ] || fail "the package lacks its copyright file"
# The licence the package states is the checkout's, word for word: the
# copyright file's License: Expat paragraph is LICENSE's permission text.
grep -qx 'License: Expat' "$doc/copyright" || fail "the copyright file does not say License: Expat"
python3 - "$doc/copyright" "$src/LICENSE" <<'PY' || fail "the copyright file's licence is not LICENSE's"
import re, sys
def words(text):
    return " ".join(text[text.index("Permission is hereby granted"):].split())
paragraph = re.search(r"^License: Expat\n((?: .*\n?)+)", open(sys.argv[1]).read(), re.M)
stated = "\n".join(l[1:] for l in paragraph.group(1).splitlines() if l != " .")
assert words(stated) == words(open(sys.argv[2]).read())
PY
grep -q 'Copyright: .*the Plovix developers' "$doc/copyright" || fail "the copyright file names no holder"
# The README for sysops, as the checkout has it (compressed or not).
if [ -f "$doc/README.md.gz" ]; then
  zcat "$doc/README.md.gz" | cmp - "$src/README.md" || fail "the packaged README is not the checkout's"
else
  cmp "$doc/README.md" "$src/README.md" || fail "the package lacks the README under usr/share/doc/plovix"
fi
# The long description filled: each line of a paragraph but its last as
# long as the words allow, none over 80 columns.
dpkg-deb -f "$deb" Description | tail -n +2 | awk '
  { line[NR] = $0 }
  END {
    for (i = 1; i <= NR; i++) {
      if (length(line[i]) > 80) { print "over 80 columns: " line[i]; bad = 1 }
      if (line[i] == " ." || i == NR || line[i + 1] == " .") continue
      split(line[i + 1], next_words, " ")
      if (length(line[i]) + 1 + length(next_words[1]) <= 76) { print "cut short: " line[i]; bad = 1 }
    }
    exit bad
  }' || fail "the package description is not filled"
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
