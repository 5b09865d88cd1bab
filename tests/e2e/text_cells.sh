#!/usr/bin/env bash
# Text as Linux programs write it, on the real screen: one character, one
# cell. A run of 40 "█" is one solid bar; 400 "é" wrap after as many letters
# as 400 "x"; a character cut between two reads of the pipe shows as the same
# character written whole. Screenshots go to the artefacts.
source "$(dirname "$0")/lib/e2e.sh"
need_tools Xvfb xdotool xwd import compare convert xdpyinfo script

start_display
start_window
settle

# What a client's text drew: the bounding box of the pixels that changed, as
# WIDTHxHEIGHT+X+Y, with the new screen in $WORK/after.png.
client_draws() {
  local before=$WORK/before.png hash
  import -window root "$before"
  hash=$(screen_hash)
  /usr/bin/printf '%s' "$1" >"$FIFO"
  changes_from "$hash" || fail "the text did not appear: $1"
  import -window root "$WORK/after.png"
  convert "$before" "$WORK/after.png" -compose difference -composite -threshold 0 -trim -format '%wx%h%X%Y' info:
}
repeat() { local out= i; for ((i = 0; i < $2; i++)); do out+=$1; done; printf '%s' "$out"; }
read_box() { IFS='x+' read -r BOX_W BOX_H BOX_X BOX_Y <<<"$1"; }

client_draws "Grüße Русский 日本語 ┌──┐ █████ €" >/dev/null
shot text_cells_sample

# 40 full blocks: one bar without gaps, 40 cells wide.
read_box "$(client_draws "$(repeat █ 40)")"
# (The glyph's ink may reach a pixel past its cell.)
[ $((BOX_W % 40)) -le 2 ] && [ "$BOX_W" -ge 160 ] || fail "the bar is $BOX_W pixels wide, not 40 cells"
middle=$((BOX_Y + BOX_H / 2))
# Between its first and last pixel columns (either may be an edge partly
# covered), every pixel is ink.
white=$(convert "$WORK/after.png" -crop "$((BOX_W - 2))x1+$((BOX_X + 1))+${middle}" -threshold 50% -format '%[fx:mean]' info:)
[ "$white" = 0 ] || fail "the bar has gaps (white share of its middle line: $white)"
CELL=$((BOX_W / 40))

# 400 é and 400 x: the same number of rows, ending in the same cell.
read_box "$(client_draws "$(repeat é 400)")"
e_right=$((BOX_X + BOX_W)) e_bottom=$((BOX_Y + BOX_H)) e_top=$BOX_Y
read_box "$(client_draws "$(repeat x 400)")"
x_right=$((BOX_X + BOX_W)) x_bottom=$((BOX_Y + BOX_H))
[ $((e_right > x_right ? e_right - x_right : x_right - e_right)) -lt "$CELL" ] ||
  fail "é rows end at x $e_right, x rows at $x_right"
e_rows=$(((e_bottom - e_top) / CELL))
[ "$BOX_H" -ge $((e_bottom - e_top - 2 * CELL)) ] && [ "$BOX_H" -le $((e_bottom - e_top + 2 * CELL)) ] ||
  fail "é took $((e_bottom - e_top)) pixel rows, x $BOX_H ($e_rows cells)"

# The same line twice: written by a client whose first read ends inside the
# euro sign (bytes 79 to 81), and whole, two bytes further into a client's
# stream. Both rows show the same pixels.
line="$(repeat é 39)a€b"
read_box "$(client_draws "$line")"
cp "$WORK/after.png" "$WORK/cut.png"
cut_box="${BOX_W}x${BOX_H}+${BOX_X}+${BOX_Y}"
read_box "$(client_draws "x
$line")"
# The box holds the x row and the line's row; the line is its last row.
whole_box="${BOX_W}x$(echo "$cut_box" | cut -dx -f2 | cut -d+ -f1)+${BOX_X}+$((BOX_Y + BOX_H - $(echo "$cut_box" | cut -dx -f2 | cut -d+ -f1)))"
convert "$WORK/cut.png" -crop "$cut_box" +repage "$WORK/cut-row.png"
convert "$WORK/after.png" -crop "$whole_box" +repage "$WORK/whole-row.png"
differ=$(compare -metric AE "$WORK/cut-row.png" "$WORK/whole-row.png" null: 2>&1)
[ "$differ" = 0 ] || fail "the line cut between two reads differs from the whole one in $differ pixels"
shot text_cells
echo "text_cells: ok"
