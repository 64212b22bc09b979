#!/usr/bin/env bash
# The Debian package for another machine installed as on that machine: a
# clean root of it made by mmdebstrap with the package included, and the
# command run there through chroot, the keys on a pipe. That needs the host
# to run the machine's programs by itself (a binfmt_misc entry for its
# emulator); without one the step cannot be made, and is skipped.
#   check_clean_root.sh SOURCE_DIR ARCH QEMU
set -euo pipefail
src=$1
arch=$2
qemu=$3
entry=/proc/sys/fs/binfmt_misc/$(basename "$qemu")
[ -e "$entry" ] || {
  echo "SKIP: no binfmt_misc entry for $(basename "$qemu") on this host: a clean $arch root" \
    "cannot run its own programs, so the package is not installed in one"
  exit 77
}
for tool in dpkg-buildpackage mmdebstrap; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
mkdir -p "$work/pkg/plovix"
git -C "$src" ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do
    if [ -e "$src/$f" ] || [ -L "$src/$f" ]; then printf '%s\0' "$f"; fi
  done | tar -C "$src" --null -T - -cf - | tar -C "$work/pkg/plovix" -xf -
(cd "$work/pkg/plovix" && dpkg-buildpackage -a "$arch" -us -uc -b -j2) >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "dpkg-buildpackage -a $arch"; }
deb=$(ls "$work"/pkg/plovix_*_"$arch".deb)
mmdebstrap --quiet --arch="$arch" --variant=apt --include="$deb" bookworm "$work/clean" ||
  fail "mmdebstrap of a clean $arch root with the package"
chroot "$work/clean" sh -c 'cd /tmp && printf "\rq \rx" | setsid -w plovix >/dev/null' ||
  fail "plovix in the clean root"
[ "$(od -An -tu1 -N1 "$work/clean/tmp/zendle.cfg" | tr -d ' ')" = 0 ] || fail "the keys did not reach it"
echo "the $arch package: installed in a clean root, it runs"
