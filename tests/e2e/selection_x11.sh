#!/usr/bin/env bash
# Selecting with the mouse on the real screen: a drag over a word owns the X
# PRIMARY selection (what a middle click elsewhere pastes), Ctrl+Shift+C puts
# it on CLIPBOARD too, and 10 MB selected from the first line to the last
# with a click and a Shift+click come back exact (in INCR pieces).
source "$(dirname "$0")/lib/e2e.sh"
need_tools Xvfb xdotool xwd import convert xclip xdpyinfo script c++ cmp

start_display
start_window
settle

# The writer stays connected, so that no line end is added after its text.
exec 3>"$FIFO"
bar=$(for i in $(seq 40); do printf '█'; done)
# What the next text drew: the bounding box of the pixels that changed.
draws() {
  local hash
  import -window root "$WORK/before.png"
  hash=$(screen_hash)
  printf '%s\n' "$1" >&3
  changes_from "$hash" || fail "the text did not appear: $1"
  import -window root "$WORK/after.png"
  convert "$WORK/before.png" "$WORK/after.png" -compose difference -composite -threshold 0 -trim \
    -format '%wx%h%X%Y' info:
}
# The cells, from two bars: 40 cells wide (a pixel of ink may stick out),
# one line apart.
draws "selection test" >/dev/null  # the first text also brings the console forward
IFS='x+' read -r W H X0 Y0 <<<"$(draws "$bar")"
IFS='x+' read -r _ _ _ Y1 <<<"$(draws "$bar")"
CW=$((W / 40)) LH=$((Y1 - Y0))
[ "$CW" -ge 4 ] && [ "$LH" -ge "$H" ] || fail "no cell geometry from the bars (${W}x$H at $X0,$Y0; next at $Y1)"
draws "alpha beta gamma" >/dev/null
cell_x() { echo $((X0 + $1 * CW + CW / 4)); }        # near the left edge of a cell
row_y() { echo $((Y0 + ($1 - 2) * LH + LH / 2)); }   # the middle of a row (the first bar's is 2)

# Drag over "alpha" (row 4, cells 0 to 5).
xdotool mousemove "$(cell_x 0)" "$(row_y 4)" mousedown 1 mousemove "$(cell_x 3)" "$(row_y 4)" \
  mousemove "$(cell_x 5)" "$(row_y 4)" mouseup 1
primary() { xclip -o -selection primary 2>/dev/null; }
wait_until 5 bash -c '[ "$(xclip -o -selection primary 2>/dev/null)" = alpha ]' ||
  fail "PRIMARY after the drag: '$(primary)'"
shot selection_drag

focus "$MAIN_WINDOW"
keys ctrl+shift+c
wait_until 5 bash -c '[ "$(xclip -o -selection clipboard 2>/dev/null)" = alpha ]' ||
  fail "CLIPBOARD after Ctrl+Shift+C: '$(xclip -o -selection clipboard 2>/dev/null)'"

# 10 MB of numbered lines (shorter than the console's width, so that each is
# one stored line), selected from the first line of the console to its last.
python3 -c "
import sys
letters = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ'
for i in range(185000): sys.stdout.write('%06d abcdefghijklmnopqrstuvwxyz0123456789 %s\n' % (i, letters[: i % 27]))
" >"$WORK/big.txt"
size=$(wc -c <"$WORK/big.txt")
[ "$size" -ge 10485760 ] || fail "the text is only $size bytes"
cat "$WORK/big.txt" >&3
# Every byte read by the program (the pipe holds none), then on the screen.
unread() { python3 -c 'import fcntl, struct, termios; print(struct.unpack("i", fcntl.ioctl(3, termios.FIONREAD, b"    "))[0])'; }
drained() { [ "$(unread)" = 0 ]; }
wait_until 600 drained || fail "the program did not read the text ($(unread) bytes left in the pipe)"
settle || fail "the screen did not settle after the text"
keys Home
settle
xdotool mousemove "$(cell_x 0)" "$(row_y 1)" click 1
keys End
settle
# Below the last line: the selection ends at the end of the last line.
xdotool keydown shift mousemove "$(cell_x 70)" "$(row_y 20)" click 1 keyup shift
{ printf 'selection test\n%s\n%s\nalpha beta gamma\n' "$bar" "$bar"; head -c $((size - 1)) "$WORK/big.txt"; } \
  >"$WORK/expected.txt"
wait_until 20 bash -c "[ \"\$(xclip -o -selection primary 2>/dev/null | head -c 6)\" = '$(head -c 6 "$WORK/expected.txt")' ]" ||
  fail "PRIMARY does not start with the first line: $(primary | head -c 80)"
primary >"$WORK/pasted.txt"
cmp "$WORK/expected.txt" "$WORK/pasted.txt" ||
  fail "the $(wc -c <"$WORK/expected.txt") selected bytes came back as $(wc -c <"$WORK/pasted.txt") different ones"
shot selection_all
exec 3>&-
echo "selection_x11: ok ($(wc -c <"$WORK/pasted.txt") bytes through PRIMARY)"
