#!/usr/bin/env bash
# The stored path as the DOS editor opens it: plovix run in board folders
# under a folder that DOSBox mounts as C:, then a small DOS program under
# DOSBox (check_tagline.asm, assembled here with nasm) that reads each
# board's zendle.cfg and opens the tagline path in it with int 21h.
#   BBS   PLOVIX_DRIVES=C=<folder>, the search      opens (C:\BBS\GFILES\TAGLINES.TXT)
#   BBS2  nothing said, the search                  does not: the host's path
#   BBS3  PLOVIX_DRIVES=C=<folder>, typed with C:    opens
#   BBS4  nothing said, typed relative              opens
# and "." and ".." typed, resolved on the DOS path as DOS resolves them:
#   BBS5  C:\..\ at the drive's root stays there      opens
#   BBS6  a relative path climbing past the root      opens
#   BBS7  nothing said, a missing name then ..        opens
#   BBS8  .. climbing out of the drive's folder       refused: the default stays
#   BBS9  nothing said, a link's name then ..         opens
#   a drive's root, D:, the search                  opens (D:\\GFILES\TAGLINES.TXT)
#   dosbox_drives.sh PLOVIX_BINARY SOURCE_DIR
set -euo pipefail
plovix=$1
src=$2
for tool in dosbox nasm timeout setsid; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
# A folder whose every name DOS can hold, so that with nothing said the
# search stores the host's path instead of passing over it.
work=$(mktemp -d /tmp/plXXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

drive=$work/dos
boards="BBS BBS2 BBS3 BBS4 BBS5 BBS6 BBS7 BBS8 BBS9"
for b in $boards; do
  mkdir -p "$drive/$b/gfiles"
  printf 'TAGS-OF-%s' "$b" >"$drive/$b/gfiles/taglines.txt"
done
# Outside the drive's folder, where no DOS path of C: leads.
mkdir -p "$work/secret"
printf 'OUTSIDE' >"$work/secret/taglines.txt"
ln -s "$work/secret" "$drive/BBS9/LNK"
# A board at the root of a drive of its own.
root=$work/root
mkdir -p "$root/gfiles"
printf 'TAGS-OF-ROOT' >"$root/gfiles/taglines.txt"
nasm -f bin -o "$drive/CHECK.COM" "$src/tests/e2e/check_tagline.asm" || fail "nasm"

# A first run: Enter at the notice, T, the entry, Enter at its end, X.
run() { # board drives entry
  (cd "$drive/$1" && printf '\rt%s\r\rx' "$3" |
    env PLOVIX_DRIVES="$2" setsid -w "$plovix" >/dev/null) || fail "plovix in $1"
}
stored() { tail -c +5 "$drive/$1/zendle.cfg" | head -c 80 | tr '\000' '\n' | head -n 1; }

run BBS "C=$drive" ""
[ "$(stored BBS)" = 'C:\BBS\GFILES\TAGLINES.TXT' ] || fail "BBS stored $(stored BBS)"
run BBS2 "" ""
host_form="C:$(printf '%s' "$drive" | tr / '\\')\\BBS2\\GFILES\\TAGLINES.TXT"
[ "$(stored BBS2)" = "$host_form" ] || fail "BBS2 stored $(stored BBS2), not $host_form"
run BBS3 "C=$drive" 'C:\BBS3\GFILES\TAGLINES.TXT'
[ "$(stored BBS3)" = 'C:\BBS3\GFILES\TAGLINES.TXT' ] || fail "BBS3 stored $(stored BBS3)"
run BBS4 "" 'GFILES\TAGLINES.TXT'
[ "$(stored BBS4)" = 'GFILES\TAGLINES.TXT' ] || fail "BBS4 stored $(stored BBS4)"
typed() { # board drives entry: stored as typed
  run "$1" "$2" "$3"
  [ "$(stored "$1")" = "$3" ] || fail "$1 stored $(stored "$1"), not $3"
}
typed BBS5 "C=$drive" 'C:\..\BBS5\GFILES\TAGLINES.TXT'
typed BBS6 "C=$drive" '..\..\..\BBS6\GFILES\TAGLINES.TXT'
typed BBS7 "" 'NOTHERE\..\GFILES\TAGLINES.TXT'
typed BBS9 "" 'LNK\..\GFILES\TAGLINES.TXT'
# Not found: Enter goes on, the entry asks again, and the end of the keys
# saves what a first run wrote.
run BBS8 "C=$drive" 'C:\BBS8\..\..\secret\taglines.txt'
[ "$(stored BBS8)" = 'taglines.txt' ] || fail "BBS8 stored $(stored BBS8)"
(cd "$root" && printf '\rt\r\rx' | env PLOVIX_DRIVES="C=$drive;D=$root" setsid -w "$plovix" >/dev/null) ||
  fail "plovix at D:'s root"
at_root=$(tail -c +5 "$root/zendle.cfg" | head -c 80 | tr '\000' '\n' | head -n 1)
[ "$at_root" = 'D:\\GFILES\TAGLINES.TXT' ] || fail "at D:'s root the search stored $at_root"

# No sound, no window, a home of its own (DOSBox writes its settings there).
cat >"$work/dosbox.conf" <<'CONF'
[sdl]
fullscreen=false
output=surface
[cpu]
core=normal
cycles=fixed 10000
[mixer]
nosound=true
[sblaster]
sbtype=none
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
[midi]
mpu401=none
mididevice=none
[dos]
keyboardlayout=none
CONF
# The boards from a batch file: DOSBox takes only so many -c commands.
for b in $boards; do printf 'cd \\%s\r\nC:\\CHECK.COM\r\n' "$b"; done >"$drive/CHECKALL.BAT"
args=(-conf "$work/dosbox.conf" -noconsole -c "mount c $drive" -c "C:" -c "CALL CHECKALL.BAT")
args+=(-c "exit")
HOME=$work SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 dosbox "${args[@]}" \
  >"$work/dosbox.log" 2>&1 || { cat "$work/dosbox.log"; fail "dosbox"; }

# The board at D:'s root, in a DOSBox of its own.
HOME=$work SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 dosbox -conf "$work/dosbox.conf" \
  -noconsole -c "mount c $drive" -c "mount d $root" -c "D:" -c "C:\\CHECK.COM" -c "exit" \
  >"$work/dosbox.log" 2>&1 || { cat "$work/dosbox.log"; fail "dosbox at D:'s root"; }

result() { cat "$drive/$1/RESULT.TXT" 2>/dev/null || echo "no RESULT.TXT"; }
for b in BBS BBS3 BBS4 BBS5 BBS6 BBS7 BBS9; do
  [ "$(result $b)" = "OK:TAGS-OF-$b" ] || fail "$b: the DOS program got $(result $b)"
done
[ "$(cat "$root/RESULT.TXT" 2>/dev/null)" = "OK:TAGS-OF-ROOT" ] ||
  fail "D:'s root: the DOS program got $(cat "$root/RESULT.TXT" 2>/dev/null || echo "no RESULT.TXT")"
[ "$(result BBS2)" = "ERR: 3" ] ||
  fail "BBS2: the DOS program got $(result BBS2), not path not found"
[ "$(result BBS8)" = "ERR: 2" ] ||
  fail "BBS8: the DOS program got $(result BBS8), not file not found"
echo "dosbox: the stored paths open under DOSBox where the drives are said"
