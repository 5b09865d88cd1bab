#!/usr/bin/env bash
# The program with its top-level windows as X windows of their own
# (OS2_DESKTOP=none), under openbox and with no window manager: the main
# window has one title bar (openbox's, none of ours at the top of the client),
# Help > About opens a separate X window transient for the main one, a line
# written into the pipe shows, a press outside the program's windows closes an
# open pull-down, and closing the main window from the window
# manager (openbox's Alt+F4) ends the program with status 0. Exit 77 = skipped.
source "$(dirname "$0")/lib/e2e.sh"
need_tools Xvfb xdotool xprop xwininfo import convert openbox
each_window_manager "$@"
wm=$WM
start_display 1280x1024x24

[ "$wm" = openbox ] && start_openbox

export OS2_DESKTOP=none
unset OS2_SCALE
LAYOUT_REPORT=$WORK/layout
OS2_LAYOUT_REPORT=$LAYOUT_REPORT "$VELLIX" >"$WORK/out" 2>"$WORK/err" &
VELLIX_PID=$!
pid=$VELLIX_PID
title="The Vellix Interface V1.0"
window=
find_main() { window=$(xdotool search --name "^$title\$" 2>/dev/null | head -1); [ -n "$window" ]; }
wait_for 10 "the main window" find_main
MAIN_WINDOW=$window
wait_for 10 "the pipe" pipe_ready

# One title bar: the client's top rows hold the menu bar, not our title bar.
wait_for 5 "the menu bar at the top of the client" eval \
  '[ "$(import -window "$window" -crop 400x6+0+0 txt:- 2>/dev/null | grep -ci "#1C3F94")" = 0 ] &&
   [ "$(import -window "$window" -crop 400x6+0+0 txt:- 2>/dev/null | grep -ci "#CCCCCC")" -gt 0 ]'
echo "ok ($wm): window $window titled \"$title\" with no title bar of ours"

echo "a line through the pipe" >"$OS2_PIPE_DIR/VELLIX"

# Help > About: a window of its own, transient for the main one.
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool key --window "$window" alt+h Return
about=
find_about() {
  about=$(xdotool search --pid "$pid" 2>/dev/null | while read -r w; do
    xprop -id "$w" WM_TRANSIENT_FOR 2>/dev/null | grep -q "window id" && echo "$w"; done | head -1)
  [ -n "$about" ]
}
wait_for 5 "the About box" find_about
main_hex=$(printf '0x%x' "$window")
xprop -id "$about" WM_TRANSIENT_FOR | grep -q "$main_hex" || fail "About is not transient for $main_hex: $(xprop -id "$about" WM_TRANSIENT_FOR)"
xprop -id "$about" _NET_WM_STATE | grep -q _NET_WM_STATE_MODAL || fail "About is not modal"
echo "ok ($wm): About is window $about, transient for the main window and modal"
# Its OK button, centred at the bottom, by the mouse: clicks land on what is drawn there.
geometry=$(xwininfo -id "$about")
ax=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geometry")
ay=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geometry")
aw=$(sed -n 's/.*Width: *//p' <<<"$geometry")
ah=$(sed -n 's/.*Height: *//p' <<<"$geometry")
xdotool mousemove --sync $((ax + aw / 2)) $((ay + ah - 20)) click 1
wait_for 5 "the About box to close" eval '! xwininfo -id "$about" 2>/dev/null | grep -q IsViewable'

# An open pull-down closes on a press outside the program's windows, as on a
# press inside them. Without a window manager a smaller main window leaves room
# for one (openbox keeps the maximised window over the whole screen).
if [ "$wm" = none ]; then
  xdotool windowsize --sync "$window" 500 400 2>/dev/null
  geometry=$(xwininfo -id "$window")
  wx=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geometry")
  wy=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geometry")
  [ "$(sed -n 's/.*Width: *//p' <<<"$geometry")" = 500 ] || fail "the main window did not become 500 wide: $geometry"
  # (The menu bar is where the program says once it has painted it in the
  # smaller window.)
  wait_for 5 "the menu bar in the smaller window" menu_bar_drawn
  click_menu File
  wait_for 5 "the File menu" menu_is_open File
  xdotool mousemove $((wx + 700)) $((wy + 600)) click 1
  wait_for 5 "the File menu to close on a press outside the program" menu_is_closed File
  echo "ok ($wm): a press outside the program's windows closed the open pull-down"
fi

[ "$wm" = openbox ] || { stop_vellix TERM; echo "ok ($wm): done"; exit 0; }
# Closing from the window manager, as a user does: status 0.
xdotool windowactivate --sync "$window" 2>/dev/null
xdotool key alt+F4
wait_until 5 vellix_gone || fail "still running after Alt+F4"
wait "$VELLIX_PID"
status=$?
VELLIX_PID=
[ $status -eq 0 ] || fail "ended with status $status after the window manager closed it"
grep -q "a line through the pipe" "$WORK/out" && fail "the line went to standard output, not the window"
echo "ok ($wm): closed by the window manager, status 0"
