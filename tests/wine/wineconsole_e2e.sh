#!/usr/bin/env bash
# plovix.exe in Wine's window console, under the fixture's Xvfb: keys are
# pressed on the window through xdotool, and the screen is read back cell for
# cell by attaching plovix_screen.exe to the program's console. Each screen
# must be, cell for cell and with its cursor, the frame that the console
# model itself makes after the same keys (plovix_model.exe); the menu keys
# reach what they reach on a terminal (PgDn opens quoting, F10 debugging,
# Shift+F5 and Alt+1 leave, with status 0), Ctrl+C at the menu rings the
# console's bell once, and the record is saved as the model saves it, 86
# bytes, with no other file left beside it. Ctrl+Break sent through xdotool
# does not reach a program under Wine, but SIGINT does, as a console control
# event: the program then ends with status 130, its changes unsaved. A
# window made smaller than the screen needs shows the notice once the
# resize settles, holds the keys typed meanwhile, and gives the screen
# back, whole, when it is large enough again; Ctrl+C there ends the program.
# A record that cannot be read, in C:\...\Bäder, gives its line on standard
# error in the console as the path's own characters.
#   wineconsole_e2e.sh STATE_DIR plovix.exe plovix_screen.exe plovix_model.exe
set -uo pipefail
state=$1 plovix=$2 reader=$3 model=$4
here=$(dirname "$0")
. "$here/wine_env.sh"
for tool in wine wineconsole xdotool Xvfb; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: skipped"; exit 77; }
done
[ -s "$state/display" ] || { echo "no display: the wine_prefix fixture has not run"; exit 1; }
wine_env "$state"

work=$(mktemp -d "$state/e2e.XXXXXX")
console_pid=""
finish() {
  if [ -n "$console_pid" ]; then kill "$console_pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap finish EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

# The model's frame after the keys, run in a directory of its own that
# starts with the given record (or none).
model_frame() { # out_file record_or_empty keys...
  local out=$1 rec=$2
  shift 2
  local dir
  dir=$(mktemp -d "$work/model.XXXXXX")
  [ -n "$rec" ] && cp "$rec" "$dir/zendle.cfg"
  (cd "$dir" && wine "$model" "$@" >"$out" 2>/dev/null) || fail "plovix_model $* failed"
  echo "$dir"
}

read_screen() { wine "$reader" plovix.exe 2>/dev/null; }

# Waits until the console shows the expected frame (the cells and the
# cursor): the program draws a row at a time, so a read may catch a frame
# half drawn; up to 30 seconds.
wait_screen() { # expected_file what
  local got=$work/got
  for _ in $(seq 150); do
    read_screen >"$got"
    if [ "$(tail -n +2 "$got")" = "$(cat "$1")" ]; then
      [ "$(head -1 "$got")" = "window 80 25" ] ||
        fail "$2: the window is not 80x25: $(head -1 "$got")"
      return 0
    fi
    sleep 0.2
  done
  echo "--- the console's screen at: $2 (cells that differ from the model's frame)"
  diff <(tail -n +2 "$got" | tr ' ' '\n') <(tr ' ' '\n' <"$1") | head -20
  fail "$2: the console does not show the model's frame"
}

# Row N (0-based) of the console's screen, as text (cells beyond a smaller
# buffer read as NUL).
screen_row() { # n
  read_screen | python3 -c '
import sys
rows = sys.stdin.read().split("\n")[2:]
n = int(sys.argv[1])
if n < len(rows):
    print("".join(chr(int(c.split(":")[0], 16)) for c in rows[n].split()).rstrip(" \0"))' "$1"
}

wait_row() { # n text what
  for _ in $(seq 150); do
    [ "$(screen_row "$1")" = "$2" ] && return 0
    sleep 0.2
  done
  fail "$3: row $1 is \"$(screen_row "$1")\", not \"$2\""
}

resize() { # cols rows
  wine "$reader" --size "$1" "$2" plovix.exe || fail "the window could not be made $1x$2"
}

bells() { grep -c "write_console beep" "$work/console.log" 2>/dev/null || true; }

window=""
start_plovix() { # dir [wine's debug channels]
  local try
  for try in 1 2; do
    : >"$work/console.log"
    # The console's bell shows in its log; nothing else of Wine's is kept.
    (cd "$1" && WINEDEBUG=${2:--all,fixme+console} exec wineconsole "$plovix" \
      </dev/null >/dev/null 2>"$work/console.log") &
    console_pid=$!
    window=""
    for _ in $(seq 150); do
      window=$(xdotool search --name 'plovix\.exe' 2>/dev/null | head -1)
      [ -n "$window" ] && return 0
      # A console that ended without a window ran nothing: on a loaded
      # machine Wine now and then fails to bring one up, and a second start
      # is the same start.
      kill -0 "$console_pid" 2>/dev/null || break
      sleep 0.2
    done
    if kill -0 "$console_pid" 2>/dev/null; then break; fi
    wait "$console_pid" 2>/dev/null
    echo "NOTE: start $try: the console ended without a window: $(tail -c 500 "$work/console.log")"
  done
  echo "windows now: $(xdotool search --name . getwindowname %@ 2>/dev/null | tr '\n' '|')"
  fail "no console window came up"
}

press() { # xdotool key names
  xdotool windowfocus "$window" 2>/dev/null
  for k in "$@"; do
    xdotool key "$k"
    sleep 0.1
  done
}

# The program is gone once it has left: the console ends with its status.
wait_gone() { # what status
  for _ in $(seq 150); do
    if ! kill -0 "$console_pid" 2>/dev/null; then
      wait "$console_pid"
      local status=$?
      console_pid=""
      [ "$status" = "$2" ] || fail "$1: the program ended with status $status, not $2"
      return 0
    fi
    sleep 0.2
  done
  fail "$1: the program did not end"
}

# The Unix process that runs plovix.exe in that directory.
plovix_process() { # dir
  local p
  for p in $(pgrep -f "^$plovix\$"); do
    [ "$(readlink "/proc/$p/cwd")" = "$1" ] && echo "$p" && return 0
  done
  return 1
}

# ---- The frames the model makes -----------------------------------------------------
e=$work/expected
mkdir -p "$e"
model_frame "$e/first_run" "" >/dev/null
model_frame "$e/menu" "" 13 >/dev/null
model_frame "$e/quoting" "" 13 0:81 >/dev/null
model_frame "$e/quoting_toggled" "" 13 0:81 32 >/dev/null
model_frame "$e/menu_after_quoting" "" 13 0:81 32 13 >/dev/null
model_frame "$e/debug" "" 13 0:81 32 13 0:68 >/dev/null
model_frame "$e/debug_toggled" "" 13 0:81 32 13 0:68 32 >/dev/null
model_frame "$e/menu_after_debug" "" 13 0:81 32 13 0:68 32 13 >/dev/null
model_frame "$e/menu_after_ctrl_c" "" 13 0:81 32 13 0:68 32 13 3 >/dev/null
saved=$(model_frame "$e/left" "" 13 0:81 32 13 0:68 32 13 3 0:88)/zendle.cfg
[ "$(stat -c %s "$saved")" = 86 ] || fail "the model saved no 86-byte record"
model_frame "$e/menu_second_run" "$saved" >/dev/null
model_frame "$e/quoting_third_run" "$saved" 0:81 32 >/dev/null
model_frame "$e/quoting_fourth_run" "$saved" 113 >/dev/null

# ---- A first run: no record yet ---------------------------------------------------------
run=$work/run
mkdir -p "$run"
start_plovix "$run"
wait_screen "$e/first_run" "first run"
press Return
wait_screen "$e/menu" "the menu"
press Next
wait_screen "$e/quoting" "PgDn at the menu: quoting"
press space
wait_screen "$e/quoting_toggled" "space on the quoting screen"
press Return
wait_screen "$e/menu_after_quoting" "back at the menu"
press F10
wait_screen "$e/debug" "F10 at the menu: debugging"
press space
wait_screen "$e/debug_toggled" "space on the debugging screen"
press Return
wait_screen "$e/menu_after_debug" "back at the menu"
# An extended key at the menu rings too, for its first code, 0, as on DOS.
before=$(bells)
press ctrl+c
wait_screen "$e/menu_after_ctrl_c" "Ctrl+C at the menu"
for _ in $(seq 50); do
  [ "$(bells)" != "$before" ] && break
  sleep 0.1
done
[ "$(bells)" = $((before + 1)) ] ||
  fail "Ctrl+C at the menu rang $(($(bells) - before)) bells, not one"
press shift+F5
wait_gone "Shift+F5 at the menu" 0
cmp "$run/zendle.cfg" "$saved" || fail "the record differs from the model's"
[ "$(ls -A "$run")" = zendle.cfg ] || fail "files left beside the record: $(ls -A "$run")"

# ---- A second run: the record is loaded, Alt+1 leaves --------------------------------------
start_plovix "$run"
wait_screen "$e/menu_second_run" "the menu of a second run"
press alt+1
wait_gone "Alt+1 at the menu" 0
cmp "$run/zendle.cfg" "$saved" || fail "leaving changed the record"
[ "$(ls -A "$run")" = zendle.cfg ] || fail "files left beside the record: $(ls -A "$run")"
# ---- A third run: Ctrl+Break (as SIGINT) on a changed switch -------------------------------
start_plovix "$run"
wait_screen "$e/menu_second_run" "the menu of a third run"
press Next space
wait_screen "$e/quoting_third_run" "quoting changed"
pid=$(plovix_process "$run") || fail "no plovix.exe process runs in $run"
kill -INT "$pid"
wait_gone "Ctrl+Break" 130
cmp "$run/zendle.cfg" "$saved" || fail "Ctrl+Break saved the change"
[ "$(ls -A "$run")" = zendle.cfg ] || fail "files left beside the record: $(ls -A "$run")"
# ---- A fourth run: a window too small, then large enough again ----------------------------
start_plovix "$run"
wait_screen "$e/menu_second_run" "the menu of a fourth run"
# The notice's words are the terminal's (console/host_screen.cpp), centred.
notice=" Plovix needs more than 60x20; Ctrl+C leaves without saving"
resize 60 20
wait_row 9 "$notice" "a window of 60x20"
# The notice and the window around it in the console's own grey on black.
read_screen | python3 -c '
import sys
rows = sys.stdin.read().split("\n")[2:22]
bad = [(c, r) for r, row in enumerate(rows) for c, cell in enumerate(row.split()[:60])
       if cell.split(":")[1] != "07"]
sys.exit("cells not grey on black under the notice, (col, row): %s" % bad[:8] if bad else 0)' ||
  fail "the notice is not grey on black"
press q # held while the notice is up
sleep 0.5
[ "$(screen_row 9)" = "$notice" ] || fail "a key acted while the notice was up"
resize 80 25
wait_screen "$e/quoting_fourth_run" "the window large enough again: the held Q"
resize 60 20
wait_row 9 "$notice" "a window of 60x20 again"
press ctrl+c
wait_gone "Ctrl+C while the notice is up" 130
cmp "$run/zendle.cfg" "$saved" || fail "leaving from the notice changed the record"
# ---- A fifth run: resize storms and a held key ---------------------------------------------
# A whole redraw writes every row whole, the last one too, which nothing
# else at the menu writes: the console's own log counts them.
whole_redraws() { grep -c "write_output (0,24) cnt 80" "$work/console.log" 2>/dev/null || true; }
# Waits until no redraw has come for a second, and prints how many came since.
redraws_since() { # count_before
  local now=$(whole_redraws) quiet=0
  while [ "$quiet" -lt 10 ]; do
    sleep 0.1
    if [ "$(whole_redraws)" = "$now" ]; then quiet=$((quiet + 1)); else now=$(whole_redraws) quiet=0; fi
  done
  echo $((now - $1))
}
# A storm of buffer-size events, each within the settling time of the one
# before: one whole redraw once they stop. The events are timed by the
# sender; a machine too loaded to keep them close is said, not failed.
storm() { # events gap_ms what
  redraws_since 0 >/dev/null # the program's own resizes at its start settled first
  local before=$(whole_redraws) timing span longest got
  timing=$(wine "$reader" --resizes "$1" "$2" plovix.exe) || fail "$3: the events could not be sent"
  read -r span longest <<<"$timing"
  got=$(redraws_since "$before")
  if [ "$longest" -ge 90 ] || { [ "$2" -lt 10 ] && [ "$span" -ge 100 ]; }; then
    echo "NOTE: $3: the events came ${longest} ms apart at most, over ${span} ms; $got redraws, not judged"
    [ "$got" -ge 1 ] || fail "$3: no redraw after the events"
    return 0
  fi
  [ "$got" = 1 ] || fail "$3: $got whole redraws after $1 buffer-size events over $span ms, not one"
}
model_frame "$e/tagline_entry" "$saved" 116 >/dev/null
model_frame "$e/tagline_aaa" "$saved" 116 97 97 97 >/dev/null
start_plovix "$run" "-all,trace+console"
wait_screen "$e/menu_second_run" "the menu of a fifth run"
storm 20 4 "20 buffer-size events within 100 ms"
storm 20 15 "20 buffer-size events 15 ms apart"
wait_screen "$e/menu_second_run" "the menu after the storms"
# One key event that says it repeated three times types three characters.
press t
wait_screen "$e/tagline_entry" "T at the menu: the tagline entry"
wine "$reader" --key 0x41 30 97 3 plovix.exe || fail "the key event could not be sent"
wait_screen "$e/tagline_aaa" "A with a repeat count of 3 in the tagline entry"
pid=$(plovix_process "$run") || fail "no plovix.exe process runs in $run"
kill -INT "$pid"
wait_gone "Ctrl+Break in the tagline entry" 130
cmp "$run/zendle.cfg" "$saved" || fail "Ctrl+Break in the tagline entry changed the record"

# ---- A record that cannot be read, in a directory named with a non-ASCII letter -------------
# The reason goes to the console as its characters, not as UTF-8 bytes seen
# through code page 437; cmd keeps the console open after the program ends.
bad=$work/"B$(printf '\303\244')der"
mkdir -p "$bad/zendle.cfg"
windows_plovix=$(winepath -w "$plovix" 2>/dev/null)
(cd "$bad" && WINEDEBUG=-all exec wineconsole cmd.exe /c "$windows_plovix & pause" \
  </dev/null >/dev/null 2>&1) &
console_pid=$!
screen_text() { # every cell of the top 25 rows, one row after another
  wine "$reader" cmd.exe 2>/dev/null | python3 -c '
import sys
rows = sys.stdin.read().split("\n")[2:27]
print("".join(chr(int(c.split(":")[0], 16)) for r in rows for c in r.split()))'
}
want="\\B$(printf '\303\244')der\\zendle.cfg: "
text=""
for _ in $(seq 150); do
  text=$(screen_text)
  case $text in *"Press any key"*) break ;; esac
  sleep 0.2
done
case $text in
  *"$want"*) ;;
  *) fail "the standard error line of a record that cannot be read: $(echo "$text" | tr -s ' ')" ;;
esac
case $text in *"plovix: "*) ;; *) fail "no \"plovix: \" line on the console" ;; esac
kill "$console_pid" 2>/dev/null
wait "$console_pid" 2>/dev/null
console_pid=""
echo "wineconsole: every screen as the model's, the keys, the bell and the record; the"\
  "standard error line in the console's characters"
