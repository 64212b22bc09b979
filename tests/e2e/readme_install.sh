#!/usr/bin/env bash
# The README's lines for a build of one's own, taken from README.md and run
# as written there, in order, in a copy of the checkout: the builds, the
# installs and the removal. A line run with sudo installs under a scratch
# DESTDIR instead; HOME is a scratch directory, so "~/.local" is too. After
# each install: the program, its manual page and the drives file under the
# prefix, and the program reading the drives file of the prefix it was
# built for (a drive said there shows in the path the search stores, where
# the program is run from that prefix); installing again keeps an edited
# drives file. After the removal: every file the install wrote is gone but
# the drives file, which is kept as edited. The package's lines are the
# debian_package check's.
#   readme_install.sh SOURCE_DIR
set -euo pipefail
src=$1
fail() { echo "FAIL: $*"; exit 1; }
for tool in cmake pkg-config git; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

# The indented command lines of the "Installing" section, comments cut.
lines=$(awk '/^## /{in_section = ($0 == "## Installing")} in_section && /^    [^ ]/' "$src/README.md" |
  sed 's/^    //; s/  *# .*$//')
[ -n "$lines" ] || fail "README.md has no install lines"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/src" "$work/home" "$work/dest"
# The checkout's files as they stand, without its build trees.
git -C "$src" ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do
    if [ -e "$src/$f" ] || [ -L "$src/$f" ]; then printf '%s\0' "$f"; fi
  done | tar -C "$src" --null -T - -cf - | tar -C "$work/src" -xf -

# As a sysop's shell would run it: from the checkout, with its HOME, and no
# drives said in the environment.
run_line() {
  (cd "$work/src" && env -u PLOVIX_DRIVES HOME="$work/home" DESTDIR="$1" bash -c "$2") \
    >"$work/log" 2>&1 || { cat "$work/log"; fail "status $? from: $2"; }
}

# The prefix the build in build/ was configured for.
prefix() { sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$work/src/build/CMakeCache.txt"; }

edited="C=$work/dos"
installs=0 removals=0
check_install() {
  local destdir=$1 pre root
  pre=$(prefix)
  root="$destdir$pre"
  [ -x "$root/bin/plovix" ] || fail "no $root/bin/plovix: installed elsewhere than build/ was configured for"
  [ -f "$root/share/man/man1/plovix.1.gz" ] || fail "no manual page under $root"
  [ -f "$root/etc/plovix/drives" ] || fail "no drives file under $root"
  # Under a DESTDIR it cannot be run from where it was built to read.
  [ -n "$destdir" ] && return 0
  # Installed where it runs: a drive said in its drives file shows in the
  # path the search stores.
  grep -qv '^#' "$root/etc/plovix/drives" && fail "the drives file as installed says more than comments"
  echo "$edited" >>"$root/etc/plovix/drives"
  rm -rf "$work/dos"
  mkdir -p "$work/dos/BBS/GFILES"
  : >"$work/dos/BBS/GFILES/TAGLINES.TXT"
  (cd "$work/dos/BBS" && printf '\rt\rx' | env -u PLOVIX_DRIVES setsid -w "$root/bin/plovix" >/dev/null) ||
    fail "the installed plovix ended with status $?"
  local stored
  stored=$(dd if="$work/dos/BBS/zendle.cfg" bs=1 skip=4 count=80 2>/dev/null | tr -d '\0')
  [ "$stored" = 'C:\BBS\GFILES\TAGLINES.TXT' ] ||
    fail "the installed plovix stored '$stored': it did not read $root/etc/plovix/drives"
  # Installing again keeps the drives file as the sysop left it.
  run_line "" "cmake --install build --strip"
  [ "$(tail -n 1 "$root/etc/plovix/drives")" = "$edited" ] || fail "installing again replaced the edited drives file"
}

while IFS= read -r line; do
  case $line in
    *apt* | *dpkg-buildpackage*)
      echo "left to the debian_package check, and to a machine of one's own: $line"
      continue
      ;;
  esac
  echo "run: $line"
  destdir=""
  if [[ $line == "sudo "* ]]; then
    line=${line#sudo }
    destdir="$work/dest"
  fi
  case $line in
    *install_manifest.txt*)
      pre=$(prefix)
      manifest=$(cat "$work/src/build/install_manifest.txt")
      run_line "$destdir" "$line"
      while IFS= read -r f; do
        case $f in
          */etc/plovix/drives)
            [ "$(tail -n 1 "$destdir$f")" = "$edited" ] || fail "the removal did not keep the edited $f"
            ;;
          *) [ ! -e "$destdir$f" ] || fail "the removal left $f" ;;
        esac
      done <<<"$manifest"
      removals=$((removals + 1))
      ;;
    *"cmake --install"*)
      run_line "$destdir" "$line"
      check_install "$destdir"
      installs=$((installs + 1))
      ;;
    *) run_line "$destdir" "$line" ;;
  esac
done <<<"$lines"
[ "$installs" -ge 2 ] || fail "README.md shows $installs installs, not one into /usr/local and one into ~/.local"
[ "$removals" = 1 ] || fail "README.md shows $removals removals"
echo "README install lines: as documented"
