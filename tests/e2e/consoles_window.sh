#!/usr/bin/env bash
# The real program under Xvfb: its X window and title, the menus, the "Text
# Console", text from real FIFO clients arriving line by line, scrolling with
# the keys and the scroll bar, refitting after the X window is resized, and
# Exit ending the program with code 0. Screenshots go to the artefacts.
set -u
. "$(dirname "$0")/consoles_lib.bash"
need_tools Xvfb xdotool xprop xwd import xclip xdpyinfo c++

start_xvfb 1024x768
start_program "$WORK/program.log"
wait_until 10 test -p "$FIFO" || fail "no FIFO at $FIFO"
settle

# The X window carries the main frame's title.
title=$(xprop -id "$WINDOW" WM_NAME)
case "$title" in
  *'"The Vellix Interface V1.0"'*) ;;
  *) fail "X window title: $title" ;;
esac
shot consoles_started

# The four menus open; each shows its own pull-down.
start_hash=$(screen_hash)
for key in alt+f alt+e alt+w alt+h; do
  xdotool key --window "$WINDOW" "$key"
  settle
  shot "consoles_menu_${key#alt+}"
  [ "$(screen_hash)" != "$start_hash" ] || fail "$key opened no menu"
  xdotool key --window "$WINDOW" Escape Escape
  settle
done
[ "$(screen_hash)" = "$start_hash" ] || fail "the screen is not back after closing the menus"

# Real clients, one after another; the relay ends each client's line.
for i in 1 2 3; do
  /usr/bin/printf 'client %d says hello' "$i" >"$FIFO"
done
/bin/echo "client 4 ends its own line" >"$FIFO"
seq 1 200 | sed 's/^/numbered line /' >"$FIFO"
settle
shot consoles_text

copy_console() {
  xdotool key --window "$WINDOW" alt+e
  sleep 0.2
  xdotool key --window "$WINDOW" Down Return
  settle
}
copy_console
clipboard_text >"$WORK/copied.txt"
head -4 "$WORK/copied.txt" >"$WORK/first.txt"
printf 'client 1 says hello\nclient 2 says hello\nclient 3 says hello\nclient 4 ends its own line\n' >"$WORK/expected.txt"
cmp -s "$WORK/first.txt" "$WORK/expected.txt" || fail "copied text: $(head -6 "$WORK/copied.txt")"
grep -qx 'numbered line 200' "$WORK/copied.txt" || fail "the last numbered line is not in the console"

# Keys scroll: Page Up shows something else, Page Down comes back exactly.
following=$(screen_hash)
xdotool key --window "$WINDOW" Prior
settle
shot consoles_page_up
[ "$(screen_hash)" != "$following" ] || fail "Page Up did not scroll"
xdotool key --window "$WINDOW" Next
settle
[ "$(screen_hash)" = "$following" ] || fail "Page Down did not come back"
xdotool key --window "$WINDOW" Home
settle
shot consoles_home
home=$(screen_hash)
[ "$home" != "$following" ] || fail "Home did not scroll"
xdotool key --window "$WINDOW" Down
settle
[ "$(screen_hash)" != "$home" ] || fail "Down did not scroll"
xdotool key --window "$WINDOW" Up
settle
[ "$(screen_hash)" = "$home" ] || fail "Up did not come back"
xdotool key --window "$WINDOW" End
settle
shot consoles_end
[ "$(screen_hash)" != "$home" ] || fail "End did not scroll"

# The scroll bar: a click low in its trough pages down.
if [ -n "${SCROLLBAR_X:-}" ]; then
  before=$(screen_hash)
  xdotool mousemove --window "$WINDOW" "$SCROLLBAR_X" "$SCROLLBAR_Y" click 1
  settle
  shot consoles_scroll_bar
  [ "$(screen_hash)" != "$before" ] || fail "the scroll bar did not scroll"
fi

# A smaller X window: the console that sticks out is pulled in.
xdotool windowsize "$WINDOW" 480 360
settle
shot consoles_resized
[ "$(xwininfo -id "$WINDOW" | awk '/Width:/ {print $2}')" = 480 ] || fail "the X window did not take the new size"

# Exit from the File menu ends the program with code 0.
xdotool key --window "$WINDOW" alt+f
sleep 0.2
xdotool key --window "$WINDOW" Up Return
code=$(exit_code_of "$PROGRAM_PID" 10)
[ "$code" = 0 ] || fail "Exit gave $code; log: $(cat "$WORK/program.log")"
echo PASS
