#!/usr/bin/env bash
# The real program under Xvfb: its X window and title, the four menus, the
# "Text Console", text from real FIFO clients arriving line by line, scrolling
# with the keys and the scroll bar, refitting after the X window is resized,
# and Exit ending the program with code 0. Screenshots go to the artefacts.
source "$(dirname "$0")/lib/e2e.sh"
need_tools Xvfb xdotool xprop xwd import xclip xdpyinfo xwininfo script

start_display
start_window
settle

# The X window carries the main frame's title.
title=$(xprop -id "$MAIN_WINDOW" WM_NAME)
case "$title" in
  *'"The Vellix Interface V1.0"'*) ;;
  *) fail "X window title: $title" ;;
esac
shot consoles_started

# Each menu opens its own pull-down, and the screen comes back when it closes.
focus "$MAIN_WINDOW"
start_hash=$(screen_hash)
# (A click in the console's text, left of its scroll bar, closes a menu that
# Escape left open.)
in_console() {
  layout_rect scrollbar "*" || fail "no scroll bar of the console in the layout report"
  click_at $((RECT_X - 40)) $((RECT_Y + RECT_H / 2))
}
for menu in File Edit View Windows Help; do
  click_menu "$menu"
  wait_for 5 "the $menu menu to open" menu_is_open "$menu"
  changes_from "$start_hash" || fail "the $menu menu changed nothing on the screen"
  shot "consoles_menu_${menu,,}"
  keys Escape Escape
  comes_to "$start_hash" 1 || { in_console; comes_to "$start_hash"; } ||
    fail "the screen did not come back after the $menu menu"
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
wait_until 10 asleep_in_poll "$VELLIX_PID" || fail "the program did not take the numbered lines"
settle
shot consoles_text

click_menu Edit
wait_for 5 "the Edit menu" menu_is_open Edit
click_menu Copy
wait_until 5 clipboard_has_text || fail "Copy put nothing on the clipboard"
clipboard_text >"$WORK/copied.txt"
head -5 "$WORK/copied.txt" >"$WORK/first.txt"
printf 'client 1 says hello\nclient 2 says hello\nclient 3 says hello\nclient 4 ends its own line\n\n' >"$WORK/expected.txt"
cmp -s "$WORK/first.txt" "$WORK/expected.txt" || fail "copied text begins: $(head -6 "$WORK/copied.txt")"
grep -qx 'numbered line 200' "$WORK/copied.txt" || fail "the last numbered line is not in the console"
[ "$(wc -l <"$WORK/copied.txt")" = 206 ] || fail "copied $(wc -l <"$WORK/copied.txt") lines, not 206"

# Keys scroll: Page Up shows other lines, Page Down comes back exactly; Home,
# Down and Up; End.
focus "$MAIN_WINDOW"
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
click_part pageup "*"
changes_from "$ended" || fail "the scroll bar's trough did not page"
shot consoles_scroll_bar_page
paged=$(screen_hash)
click_part arrowup "*"
changes_from "$paged" || fail "the scroll bar's arrow did not scroll"

# A smaller X window: the main frame follows (with the desktop when the
# window is the desktop), and the console that sticks out is pulled in.
before=$(screen_hash)
xdotool windowsize "$MAIN_WINDOW" 400 300
changes_from "$before" || fail "nothing changed when the X window was made smaller"
shot consoles_resized
[ "$(xwininfo -id "$MAIN_WINDOW" | awk '/Width:/ {print $2}')" = 400 ] || fail "the X window did not take the new size"
# The console's scroll bar is now inside the 400 pixels (its frame's right
# border may stand beyond them), and on the screen there (unmoved, the
# console would show its white text area in its place).
pulled_in() { layout_rect scrollbar "*" && [ $((RECT_X + RECT_W / 2 - DESKTOP_X)) -lt 400 ]; }
wait_for 5 "the console's scroll bar inside the 400 pixels" pulled_in
pixel=$(import -window root -crop 1x1+$((RECT_X + RECT_W / 2))+$((RECT_Y + RECT_H / 2)) txt:- | tail -1)
case "$pixel" in
  *'#FFFFFF'*) fail "the console was not pulled in: $pixel where its scroll bar should be" ;;
esac
xdotool windowsize "$MAIN_WINDOW" 820 614
settle

# Exit from the File menu ends the program with code 0.
click_menu File
wait_for 5 "the File menu" menu_is_open File
click_menu Exit
wait_exit "$TERMINAL_PID" 10
[ "$CODE" = 0 ] || fail "Exit gave $CODE"
echo PASS
