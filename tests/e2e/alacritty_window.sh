#!/usr/bin/env bash
# alacritty as a real window under Xvfb, its pixels read back with xwd: at
# the menu prompt the cursor stands on a cell of the light-grey box, and
# alacritty draws its block cursor in that cell's own colours. Had the cell
# only been erased, the cursor would take the terminal's default colours,
# light on light grey, and could not be seen: the cursor's cell must look
# unlike the box's blank beside it.
set -euo pipefail
for tool in alacritty xwd python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
bin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
. "$here/x11_session.sh"
trap 'stop_x; rm -rf "$dir"' EXIT
export LANG=C.UTF-8
# A config of its own: 80x25 cells without padding, a steady block cursor,
# and nothing read from this machine's.
cat > "$dir/alacritty.yml" <<'YML'
window:
  dimensions: {columns: 80, lines: 25}
  padding: {x: 0, y: 0}
font:
  size: 9
cursor:
  style: {shape: Block, blinking: Never}
  unfocused_hollow: false
YML
export XDG_CONFIG_HOME="$dir/config" HOME="$dir"
export LIBGL_ALWAYS_SOFTWARE=1 # Xvfb has no GPU: Mesa's software renderer
start_x
fresh_record
start_term alacritty --config-file "$dir/alacritty.yml" -e -- env TERM=xterm-256color "$bin"
wait_taken

# colour COL ROW: the mean colour of a cell of the window, as "R G B".
colour() {
  xwd -silent -id "$window" > "$dir/window.xwd" 2>/dev/null || return 1
  python3 "$here/cell_colour.py" "$dir/window.xwd" 80 25 "$1" "$2"
}
luma() { set -- $1; echo $(( (299 * $1 + 587 * $2 + 114 * $3) / 1000 )); }
# The menu is up once its box shows: the prompt's row, light grey.
box_shows() { c=$(colour 60 18) && [ "$(luma "$c")" -gt 140 ]; }
poll 300 box_shows || fail "the menu's box never showed at column 60, row 18: $(colour 60 18 || true)"
# The prompt "Enter Your Choice: " starts at column 31: the cursor is at 50.
cursor=$(colour 50 18) beside=$(colour 52 18)
cl=$(luma "$cursor") bl=$(luma "$beside")
diff=$(( cl > bl ? cl - bl : bl - cl ))
[ "$diff" -gt 60 ] ||
  fail "the cursor cannot be seen at the menu prompt: its cell $cursor, the box beside it $beside"
keys x
wait_exit 0
wait "$term_pid" 2>/dev/null || true
echo "alacritty: the cursor shows at the menu prompt (its cell $cursor, the box $beside)"
