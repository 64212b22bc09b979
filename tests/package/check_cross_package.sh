#!/usr/bin/env bash
# The Debian package for another machine, as a sysop builds it for a
# Raspberry Pi on any Debian machine: `dpkg-buildpackage -a ARCH -us -uc -b`
# on a copy of the checkout, lintian without one tag, and the command from
# it run where that machine's own packages are: the package unpacked with
# those of its dependencies (downloaded from the archive) into a root, and
# started through qemu-user with that root in a pseudo-terminal, a first
# run's record created and a switch toggled. With "twice", the package is
# built again from another copy in another directory, and both packages must
# be the same bytes. (check_clean_root.sh installs it in a clean root of
# the machine, where the host can run that machine's programs by itself.)
#   check_cross_package.sh SOURCE_DIR DEBIAN_UPSTREAM_VERSION ARCH QEMU [twice]
set -euo pipefail
src=$1
upstream=$2
arch=$3
qemu=$4
twice=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
for tool in dpkg-buildpackage dh lintian python3 "$qemu"; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The checkout's files as they stand, without its build trees (as
# check_package.sh takes them), built in DIR/plovix.
build_in() {
  local tree=$1/plovix
  mkdir -p "$tree"
  if [ "$(git -C "$src" rev-parse --show-toplevel 2>/dev/null)" = "$(cd "$src" && pwd -P)" ]; then
    git -C "$src" ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' f; do
        if [ -e "$src/$f" ] || [ -L "$src/$f" ]; then printf '%s\0' "$f"; fi
      done | tar -C "$src" --null -T - -cf - | tar -C "$tree" -xf -
  else
    tar -C "$src" --exclude='./build*' --exclude='./obj-*' -cf - . | tar -C "$tree" -xf -
  fi
  (cd "$tree" && dpkg-buildpackage -a "$arch" -us -uc -b -j2) >"$1/build.log" 2>&1 ||
    { cat "$1/build.log"; fail "dpkg-buildpackage -a $arch"; }
}

build_in "$work/one"
changes=$(ls "$work"/one/plovix_*_"$arch".changes)
deb=$(ls "$work"/one/plovix_*_"$arch".deb)

lintian_out=$(lintian --fail-on error,warning "$changes" 2>"$work/lintian.err") || {
  echo "$lintian_out"
  cat "$work/lintian.err"
  fail "lintian found errors or warnings"
}
[ -z "$lintian_out" ] || fail "lintian tags: $lintian_out"
echo "lintian: no tags"

[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "the package is not for $arch"
version=$(dpkg-deb -f "$deb" Version)
[[ $version == "$upstream"-* ]] || fail "package version $version, not $upstream-N"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libtinfo6; do
  [[ $depends == *"$lib (>="* ]] || fail "Depends: $depends lacks $lib"
done

if [ "$twice" = twice ]; then
  # Another directory, another depth: nothing of where it was built may show.
  build_in "$work/two/deeper"
  for built in "$work"/one/*.deb; do
    cmp "$built" "$work/two/deeper/$(basename "$built")" ||
      fail "$(basename "$built") differs from one build to the next"
  done
  echo "built twice: the same bytes"
fi

# The machine's own packages of what the program needs, from the archive.
mkdir "$work/debs" "$work/root" "$work/run"
(cd "$work/debs" && apt-get download -qq -o APT::Sandbox::User=root \
  "libc6:$arch" "libgcc-s1:$arch" "libtinfo6:$arch") ||
  { echo "SKIP: the $arch packages of libc6 and libtinfo6 could not be downloaded"; exit 77; }
for d in "$work"/debs/*.deb "$deb"; do dpkg-deb -x "$d" "$work/root"; done
[ -x "$work/root/usr/bin/plovix" ] || fail "the package lacks usr/bin/plovix"

python3 "$here/pty_keys.py" "$work/run" \
  "Hit Enter to Continue..." '\r' "Enter Your Choice:" 'q' \
  "Hit SPACEBAR to Toggle Value" ' \r' "Enter Your Choice:" 'x' \
  -- "$qemu" -L "$work/root" "$work/root/usr/bin/plovix" || fail "the packaged plovix under $qemu"
# The default record with quoting off: REGULAR (0), then AUTOMATIC (1).
[ "$(od -An -tu1 -N4 "$work/run/zendle.cfg" | tr -s ' ')" = " 0 0 1 0" ] ||
  fail "the record is not the default one with quoting toggled"
echo "the $arch package: its plovix runs from its unpacked root"

