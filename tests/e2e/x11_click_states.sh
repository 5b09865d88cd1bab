#!/usr/bin/env bash
# Clicks land on what is drawn under the pointer, under openbox, in every
# state of the main window and at every scale: for each (scale, state) of the
# table the menu bar is found in the pixels on the screen, and a click just
# inside its top edge and one just inside its bottom edge, over "File", each
# open the File menu. The states: maximised as it starts, minimised and
# restored, restored to its normal size, made lower, moved, minimised and
# restored there, maximised again. At each scale
# the console's frame also starts below the menu bar (its title bar is not
# drawn under it). Exit 77 = skipped.
source "$(dirname "$0")/lib/e2e.sh"
if [ "${1:-}" != --inner ]; then
  need_tools Xvfb xdotool xprop xwininfo import openbox
  for scale in 1 1.5 2; do
    bash "$0" --inner "$scale" || exit 1
  done
  exit 0
fi
scale=$2
E2E_NAME="x11_click_states (scale $scale)"
start_display 1600x1200x24

start_openbox

export OS2_DESKTOP=none OS2_SCALE=$scale
LAYOUT_REPORT=$WORK/layout
OS2_LAYOUT_REPORT=$LAYOUT_REPORT "$VELLIX" >"$WORK/out" 2>"$WORK/err" &
VELLIX_PID=$!
pid=$VELLIX_PID
window=
find_main() { window=$(xdotool search --all --pid "$pid" --name '^The Vellix Interface V1.0$' | head -1); [ -n "$window" ]; }
wait_for 10 "the main window" find_main
wait_for 10 "the pipe" pipe_ready

# The window's place on the screen (its client area: openbox's frame is
# around it) and its size.
where() {
  local g
  g=$(xwininfo -id "$window") || fail "no main window"
  wx=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$g")
  wy=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$g")
  ww=$(sed -n 's/.*Width: *//p' <<<"$g")
  wh=$(sed -n 's/.*Height: *//p' <<<"$g")
}
# The menu bar's rows on the screen, first and last: its height is measured
# once, in the first state, from the pixels of a column near the window's
# right end (the bar spans the whole width, with no text there, and the
# console does not reach under it yet): the first run of the bar's grey from
# the top. Later states only find its top (a console's grey frame may lie
# under the column then).
bar_height=
menu_rows() {
  where
  local first last
  read -r first last < <(import -window root -crop "1x200+$((wx + ww - 8))+$wy" +repage -depth 8 txt:- 2>/dev/null |
    awk -F'[,:]' '/#CCCCCC/ {if (first == "") first = $2; last = $2; next}
                  first != "" {exit} END {if (first != "") print first, last}')
  [ -n "${first:-}" ] || return 1
  [ -n "$bar_height" ] || bar_height=$((last - first))
  bar_top=$((wy + first)) bar_bottom=$((wy + first + bar_height))
}
# The pixels where the File menu pulls down, below "File".
under_file() {
  import -window root -crop "$((wx + 40))x$((bar_bottom - bar_top))+$((wx + 2))+$((bar_bottom + 4))" +repage rgb:- \
    2>/dev/null | md5sum
}

# A click at (x, y) on the screen opens the File menu (the pixels below
# "File" change); Escape closes it again.
opens_file_menu() {
  local x=$1 y=$2 what=$3 before
  before=$(under_file)
  xdotool mousemove --sync "$x" "$y" click 1
  wait_until 2 eval '[ "$(under_file)" != "$before" ]' ||
    fail "a click at $x,$y ($what of the menu bar at rows $bar_top-$bar_bottom) opened no menu"
  xdotool key Escape
  wait_for 5 "the File menu to close" eval '[ "$(under_file)" = "$before" ]'
}

# Rows from the menu bar's last row to the first of the console's title bar
# blue (#1C3F94), in a column over the console's title.
title_below_bar() {
  import -window root -crop "1x$((wy + wh - bar_bottom - 1))+$((wx + 150))+$((bar_bottom + 1))" +repage -depth 8 txt:- 2>/dev/null |
    awk -F'[,:]' '/#1C3F94/ {print $2 + 1; exit}'
}

check_state() {
  state=$1
  E2E_NAME="x11_click_states (scale $scale, $state)"
  settle || fail "the screen does not settle"
  wait_for 5 "the menu bar" menu_rows
  import -window root "$ARTEFACTS/x11_click_states_${scale}_$state.png" 2>/dev/null
  # Across, the middle of "File", as far into the window as the program says
  # it painted it in the first state (the report is written when the bar is
  # painted, and a move by the window manager paints nothing).
  if [ -z "${file_dx:-}" ]; then
    layout_rect bar File || fail "no File item in the layout report"
    file_dx=$((RECT_X + RECT_W / 2 - wx))
  fi
  local file_x=$((wx + file_dx))
  # The item's own rows: the bar keeps a pixel above and two below, scaled.
  local inset_top inset_bottom
  inset_top=$(awk -v s="$scale" 'BEGIN {printf "%d", 2 * s + 0.5}')
  inset_bottom=$(awk -v s="$scale" 'BEGIN {printf "%d", 3 * s + 0.5}')
  opens_file_menu "$file_x" $((bar_top + inset_top)) "near the top"
  opens_file_menu "$file_x" $((bar_bottom - inset_bottom)) "near the bottom"
  # Below the bar the console's frame begins: its title bar's blue starts
  # below the bar by more than the frame's top border, which is not hidden
  # under the bar.
  title_top=$(title_below_bar)
  [ -n "$title_top" ] || fail "no console title bar below the menu bar"
  [ "$title_top" -gt "$(awk -v s="$scale" 'BEGIN {printf "%d", 4 * s + 0.5}')" ] ||
    fail "the console's title bar starts $title_top rows below the menu bar: its top border is under the bar"
  echo "ok (scale $scale, $state): menu bar at rows $bar_top-$bar_bottom, window at $wx,$wy ${ww}x$wh"
}

xdotool windowactivate --sync "$window" 2>/dev/null
check_state maximised
xdotool windowminimize --sync "$window"
wait_for 5 "the window to go" eval '! xwininfo -id "$window" | grep -q IsViewable'
xdotool windowactivate --sync "$window"
wait_for 5 "the window to come back" eval 'xwininfo -id "$window" | grep -q IsViewable'
check_state minimised-and-restored
# A double click on openbox's title bar, above the window, toggles maximised.
where
xdotool mousemove --sync $((wx + ww / 2)) $((wy - 8)) click --repeat 2 --delay 80 1
wait_for 5 "the window to be restored" eval '! xprop -id "$window" _NET_WM_STATE | grep -q MAXIMIZED'
xdotool windowsize --sync "$window" 900 700 2>/dev/null
check_state normal
# Lower by less than the console's distance from the bar plus the bar's
# height: the console's top would come to lie in the bar's rows, so it is
# pulled in below the bar.
xdotool windowsize --sync "$window" 900 $((700 - title_top - bar_height / 2)) 2>/dev/null
check_state lowered
xdotool windowmove --sync "$window" 200 150 2>/dev/null
check_state moved
xdotool windowminimize --sync "$window"
wait_for 5 "the window to go" eval '! xwininfo -id "$window" | grep -q IsViewable'
xdotool windowactivate --sync "$window"
wait_for 5 "the window to come back" eval 'xwininfo -id "$window" | grep -q IsViewable'
check_state moved-minimised-and-restored
where
xdotool mousemove --sync $((wx + ww / 2)) $((wy - 8)) click --repeat 2 --delay 80 1
wait_for 5 "the window to be maximised" eval 'xprop -id "$window" _NET_WM_STATE | grep -q MAXIMIZED_VERT'
check_state maximised-again
echo "x11_click_states (scale $scale): ok"
