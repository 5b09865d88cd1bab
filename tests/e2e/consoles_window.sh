#!/usr/bin/env bash
# The real program under Xvfb: its X window and title, the four menus, the
# "Text Console", text from real FIFO clients arriving line by line, scrolling
# with the keys and the scroll bar, refitting after the X window is resized,
# and Exit ending the program with code 0. Screenshots go to the artefacts.
set -u
. "$(dirname "$0")/consoles_lib.bash"
need_tools Xvfb xdotool xprop xwd import xclip xdpyinfo xwininfo script

start_xvfb 1024x768
start_program "$WORK/program.log"
wait_for_pipe
settle

# The X window carries the main frame's title.
title=$(xprop -id "$WINDOW" WM_NAME)
case "$title" in
  *'"The Vellix Interface V1.0"'*) ;;
  *) fail "X window title: $title" ;;
esac
shot consoles_started

# Each menu opens its own pull-down, and the screen comes back when it closes.
focus "$WINDOW"
start_hash=$(screen_hash)
for menu in file:$FILE_X edit:$EDIT_X windows:$WINDOWS_X help:$HELP_X; do
  click "${menu#*:}" "$MENU_Y"
  changes_from "$start_hash" || fail "the ${menu%%:*} menu did not open"
  shot "consoles_menu_${menu%%:*}"
  keys Escape Escape
  comes_to "$start_hash" 1 || { click 700 500; comes_to "$start_hash"; } ||
    fail "the screen did not come back after the ${menu%%:*} menu"
done

# Real clients, one after another, each its own process; the relay ends each
# client's line when it leaves.
for i in 1 2 3; do
  before=$(screen_hash)
  /usr/bin/printf 'client %d says hello' "$i" >"$FIFO"
  changes_from "$before" || fail "client $i's text did not appear"
  shot "consoles_client_$i"
done
/bin/echo "client 4 ends its own line" >"$FIFO"
seq 1 200 | sed 's/^/numbered line /' >"$FIFO"
# The writer is done once its lines are in the pipe; the program has taken them once it sleeps.
wait_until 10 asleep_in_poll "$PROGRAM_PID" || fail "the program did not take the numbered lines"
settle
shot consoles_text

menu_command "$EDIT_X" "$COPY_XY"
wait_until 5 clipboard_has_text || fail "Copy put nothing on the clipboard"
clipboard_text >"$WORK/copied.txt"
head -5 "$WORK/copied.txt" >"$WORK/first.txt"
printf 'client 1 says hello\nclient 2 says hello\nclient 3 says hello\nclient 4 ends its own line\n\n' >"$WORK/expected.txt"
cmp -s "$WORK/first.txt" "$WORK/expected.txt" || fail "copied text begins: $(head -6 "$WORK/copied.txt")"
grep -qx 'numbered line 200' "$WORK/copied.txt" || fail "the last numbered line is not in the console"
[ "$(wc -l <"$WORK/copied.txt")" = 206 ] || fail "copied $(wc -l <"$WORK/copied.txt") lines, not 206"

# Keys scroll: Page Up shows other lines, Page Down comes back exactly; Home,
# Down and Up; End.
focus "$WINDOW"
following=$(screen_hash)
keys Prior
changes_from "$following" || fail "Page Up did not scroll"
shot consoles_page_up
keys Next
comes_to "$following" || fail "Page Down did not come back"
keys Home
changes_from "$following" || fail "Home did not scroll"
shot consoles_home
home=$(screen_hash)
keys Down
changes_from "$home" || fail "Down did not scroll"
keys Up
comes_to "$home" || fail "Up did not come back"
keys End
changes_from "$home" || fail "End did not scroll"
shot consoles_end
ended=$(screen_hash)

# The scroll bar: a click in its trough above the slider pages up, the
# arrow at its top goes up a line.
click 461 $((MENU_ROW + 277))
changes_from "$ended" || fail "the scroll bar's trough did not page"
shot consoles_scroll_bar_page
paged=$(screen_hash)
click 461 $((MENU_ROW + 58))
changes_from "$paged" || fail "the scroll bar's arrow did not scroll"

# A smaller X window: the main frame follows (with the desktop when the
# window is the desktop), and the console that sticks out is pulled in.
before=$(screen_hash)
xdotool windowsize "$WINDOW" 400 300
changes_from "$before" || fail "nothing changed when the X window was made smaller"
shot consoles_resized
[ "$(xwininfo -id "$WINDOW" | awk '/Width:/ {print $2}')" = 400 ] || fail "the X window did not take the new size"
# The console's scroll bar is now inside the 400 pixels (unmoved, the console
# would show its white text area there).
pixel=$(import -window "$WINDOW" -crop 1x1+395+$((MENU_ROW + 127)) txt:- | tail -1)
case "$pixel" in
  *'#FFFFFF'* | *'#808080'*) fail "the console was not pulled in: $pixel at x 395" ;;
esac
xdotool windowsize "$WINDOW" 820 614
settle

# Exit from the File menu ends the program with code 0.
menu_command "$FILE_X" "$EXIT_XY"
wait_exit "$RUNNER_PID" 10
[ "$CODE" = 0 ] || fail "Exit gave $CODE; log: $(cat "$WORK/program.log")"
echo PASS
