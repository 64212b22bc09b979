#!/usr/bin/env bash
# plovix.exe saving under Wine, its keys from a pipe as a sysop's script
# gives them, judged by the records that a run of the same keys makes on its
# own (nothing here knows the record's bytes):
# - a Unix symbolic link as zendle.cfg stays a link, and its target is saved;
# - a record that another program holds open as fopen does (read and write
#   sharing, no delete) is saved in place, status 0;
# - one held without sharing gives the reading message at start, or the
#   writing message at a save, with "plovix: PATH: Permission denied" on
#   standard error, status 1, the record untouched and nothing left beside;
# - two sessions started at once on one record, each changing a field of
#   its own, both end with status 0 and the record holds both changes (what
#   the same two runs make one after the other);
# - killed with SIGKILL at random moments of a run of saves, the record is
#   always there, the old one or the new one; ended with SIGINT (Ctrl+C),
#   status 130 and no temporary file left either.
#   wine_saves.sh STATE_DIR plovix.exe plovix_files_helper.exe [KILLS [only-kills]]
# KILLS (12 unless given) runs are killed, and as many interrupted; with
# only-kills nothing else is run (wine_kills.sh runs hundreds that way).
set -uo pipefail
state=$(realpath "$1") plovix=$(realpath "$2") helper=$(realpath "$3") kills=${4:-12} what=${5:-all}
here=$(dirname "$0")
. "$here/wine_env.sh"
wine_env "$state"
make_prefix "$state" || exit 1
ensure_wineserver
work=$(mktemp -d "$state/saves.XXXXXX")
holder=""
finish() {
  if [ -n "$holder" ]; then kill -9 "$holder" 2>/dev/null; wait "$holder" 2>/dev/null; fi
  rm -rf "$work"
}
trap finish EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

# Runs plovix.exe in a directory with the keys (printf's escapes) on its
# standard input; its status is the function's.
run_plovix() { # dir keys
  (cd "$1" && printf "$2" | wine "$plovix" >"$work/out" 2>"$work/err")
}

only() { # dir names... : the directory holds exactly these
  local dir=$1
  shift
  [ "$(ls -A "$dir" | sort | tr '\n' ' ')" = "$(printf '%s\n' "$@" | sort | tr '\n' ' ')" ] ||
    fail "$dir holds: $(ls -A "$dir" | tr '\n' ' ')"
}

# Another program holding dir/zendle.cfg with the sharing given (the
# FILE_SHARE_ bits), until drop_holder.
hold() { # dir share
  (cd "$1" && exec wine "$helper" hold zendle.cfg "$2" - >"$work/held") &
  holder=$!
  for _ in $(seq 300); do
    grep -q ready "$work/held" 2>/dev/null && return 0
    kill -0 "$holder" 2>/dev/null || fail "the holder did not start"
    sleep 0.1
  done
  fail "the holder did not take the record"
}
drop_holder() {
  kill -9 "$holder" 2>/dev/null
  wait "$holder" 2>/dev/null
  holder=""
}

# ---- The records the keys make -----------------------------------------------------------
mkdir "$work/first" "$work/toggled"
run_plovix "$work/first" '\rx' || fail "a first run ended with status $?"
old=$work/old new=$work/new
cp "$work/first/zendle.cfg" "$old"
cp "$old" "$work/toggled/zendle.cfg"
run_plovix "$work/toggled" 'q \rx' || fail "a run toggling quoting ended with status $?"
cp "$work/toggled/zendle.cfg" "$new"
[ "$(stat -c %s "$old")" = 86 ] && [ "$(stat -c %s "$new")" = 86 ] || fail "records not 86 bytes"
cmp -s "$old" "$new" && fail "toggling quoting changed nothing"

is_old_or_new() { cmp -s "$1" "$old" || cmp -s "$1" "$new"; }

if [ "$what" != only-kills ]; then
  # ---- A Unix symbolic link -------------------------------------------------------------
  d=$work/link
  mkdir -p "$d/real"
  cp "$old" "$d/real/zendle.cfg"
  ln -s real/zendle.cfg "$d/zendle.cfg"
  run_plovix "$d" 'q \rx' || fail "through a link: status $?"
  [ -L "$d/zendle.cfg" ] || fail "the link was replaced by a file"
  [ "$(readlink "$d/zendle.cfg")" = real/zendle.cfg ] || fail "the link leads elsewhere now"
  cmp "$d/real/zendle.cfg" "$new" || fail "the link's target is not the saved record"
  only "$d" real zendle.cfg
  only "$d/real" zendle.cfg

  # ---- Held as fopen holds it: saved in place ---------------------------------------------
  d=$work/fopen
  mkdir "$d"
  cp "$old" "$d/zendle.cfg"
  inode=$(stat -c %i "$d/zendle.cfg")
  hold "$d" 3
  run_plovix "$d" 'q \rx' || fail "held with read and write sharing: status $?, $(cat "$work/err")"
  drop_holder
  cmp "$d/zendle.cfg" "$new" || fail "held with read and write sharing: not saved"
  [ "$(stat -c %i "$d/zendle.cfg")" = "$inode" ] || fail "held with sharing: replaced, not in place"
  only "$d" zendle.cfg

  # ---- Held without sharing: at start, and at a save ----------------------------------------
  d=$work/unshared
  mkdir "$d"
  cp "$old" "$d/zendle.cfg"
  hold "$d" 0
  run_plovix "$d" '\rx'
  status=$?
  drop_holder
  [ "$status" = 1 ] || fail "held without sharing at start: status $status"
  grep -q 'Fatal Error opening zendle.cfg for reading' "$work/out" ||
    fail "held at start: standard output is $(cat "$work/out")"
  grep -qx 'plovix: .*\\zendle\.cfg: Permission denied' "$work/err" ||
    fail "held at start: standard error is \"$(cat "$work/err")\""
  cmp "$d/zendle.cfg" "$old" || fail "held at start: the record changed"
  only "$d" zendle.cfg

  mkfifo "$work/keys"
  (cd "$d" && exec wine "$plovix" <"$work/keys" >"$work/out" 2>"$work/err") &
  session=$!
  exec 3>"$work/keys"
  printf 'q' >&3 # the quoting screen
  sleep 1
  hold "$d" 0
  printf ' \r' >&3 # its save
  exec 3>&-
  wait "$session"
  status=$?
  drop_holder
  [ "$status" = 1 ] || fail "held without sharing at a save: status $status"
  grep -q 'Fatal: Error opening zendle.cfg for writing' "$work/out" ||
    fail "held at a save: standard output is $(cat "$work/out")"
  grep -qx 'plovix: .*\\zendle\.cfg: Permission denied' "$work/err" ||
    fail "held at a save: standard error is \"$(cat "$work/err")\""
  cmp "$d/zendle.cfg" "$old" || fail "held at a save: the record changed"
  only "$d" zendle.cfg

  # ---- Two sessions at once ------------------------------------------------------------------
  both=$work/both
  mkdir "$both"
  cp "$old" "$both/zendle.cfg"
  (cd "$both" && printf 'q \rx' | wine "$plovix" >/dev/null 2>&1 &&
    printf 'd \rx' | wine "$plovix" >/dev/null 2>&1) || fail "the two runs one after the other"
  cmp -s "$both/zendle.cfg" "$old" && fail "the two runs one after the other changed nothing"
  for pair in 1 2 3 4 5; do
    d=$work/pair$pair
    mkdir "$d"
    cp "$old" "$d/zendle.cfg"
    (cd "$d" && printf 'q \rx' | wine "$plovix" >/dev/null 2>"$work/err1") &
    one=$!
    (cd "$d" && printf 'd \rx' | wine "$plovix" >/dev/null 2>"$work/err2") &
    two=$!
    wait "$one"
    s1=$?
    wait "$two"
    s2=$?
    [ "$s1" = 0 ] && [ "$s2" = 0 ] ||
      fail "two sessions at once: status $s1 and $s2: $(cat "$work/err1" "$work/err2")"
    [ "$(stat -c %s "$d/zendle.cfg")" = 86 ] || fail "two sessions at once: the record not whole"
    cmp "$d/zendle.cfg" "$both/zendle.cfg" || fail "two sessions at once: a change was lost"
    only "$d" zendle.cfg
  done
fi

# ---- Kills during saves ------------------------------------------------------------------------
# The Unix process that runs plovix.exe in that directory.
plovix_process() { # dir
  local p
  for p in $(pgrep -f "^$plovix\$"); do
    [ "$(readlink "/proc/$p/cwd")" = "$1" ] && echo "$p" && return 0
  done
  return 1
}

left=0
for signal in KILL INT; do
  for i in $(seq "$kills"); do
    d=$work/kill
    rm -rf "$d"
    mkdir "$d"
    cp "$old" "$d/zendle.cfg"
    # Quoting toggled and saved over and over, as fast as the keys are read.
    (cd "$d" && python3 -c '
import sys
try:
    while True:
        sys.stdout.write("q \r" * 64)
        sys.stdout.flush()
except BrokenPipeError:
    pass' | wine "$plovix" >/dev/null 2>"$work/err") 2>/dev/null & # no word on the kill
    session=$!
    pid=""
    for _ in $(seq 300); do
      pid=$(plovix_process "$d") && break
      sleep 0.05
    done
    [ -n "$pid" ] || fail "plovix.exe did not start"
    # A moment within the run: it has started saving by then.
    sleep "$(python3 -c 'import random; print(random.uniform(0.3, 1.3))')"
    kill -s "$signal" "$pid" 2>/dev/null
    wait "$session" 2>/dev/null
    status=$?
    [ -f "$d/zendle.cfg" ] || fail "SIG$signal, run $i: the record is missing"
    is_old_or_new "$d/zendle.cfg" || fail "SIG$signal, run $i: the record is neither old nor new"
    if [ "$signal" = INT ]; then
      [ "$status" = 130 ] || fail "SIGINT, run $i: status $status, $(cat "$work/err")"
      only "$d" zendle.cfg
    else
      left=$((left + $(ls -A "$d" | grep -vcx zendle.cfg)))
    fi
  done
done
[ "$what" != only-kills ] && echo "saves under Wine: a link, holders, two sessions at once"
echo "$kills runs killed by SIGKILL (temporaries left: $left) and $kills ended by SIGINT" \
  "(none left): the record always there, the old one or the new"
