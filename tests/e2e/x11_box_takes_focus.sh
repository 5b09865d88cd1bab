#!/usr/bin/env bash
# A second copy's "Could Not Create Pipe" box holds up its main window: when
# the X focus lands on that window (given as the copy starts, given once the
# box is up, or under openbox by a click on it), the box takes the X focus and
# Return closes it; the copy then waits with its main window open. With its
# top-level windows as X windows of their own, under no window manager and
# under openbox. Exit 77 = skipped.
source "$(dirname "$0")/lib/e2e.sh"
need_tools Xvfb xdotool xwininfo xprop import openbox
each_window_manager "$@"
wm=$WM
export OS2_DESKTOP=none
start_display
[ "$wm" = openbox ] && start_openbox

# The first copy serves the pipe, in its own window.
"$VELLIX" >"$WORK/first.out" 2>"$WORK/first.err" &
first=$!
E2E_PIDS+=("$first")
wait_for_pipe "$first" "the first copy"
first_window=
first_shown() { first_window=$(xdotool search --onlyvisible --pid "$first" 2>/dev/null | head -1); [ -n "$first_window" ]; }
wait_for 10 "the first copy's window" first_shown

second=
main_window=
box=
main_shown() {
  alive "$second" || fail "the second copy ended: $(cat "$WORK/second.err")"
  main_window=$(xdotool search --all --onlyvisible --pid "$second" --name '^The Vellix Interface V1.0$' 2>/dev/null | head -1)
  [ -n "$main_window" ]
}
box_shown() {
  alive "$second" || fail "the second copy ended: $(cat "$WORK/second.err")"
  box=$(xdotool search --all --onlyvisible --pid "$second" --name '^Error Message$' 2>/dev/null | head -1)
  [ -n "$box" ]
}
box_has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$box" ]; }
box_gone() { ! xwininfo -id "$box" 2>/dev/null | grep -q IsViewable; }
start_second() {
  "$VELLIX" >"$WORK/second.out" 2>"$WORK/second.err" &
  second=$!
  E2E_PIDS+=("$second")
  wait_for 10 "the second copy's main window" main_shown
}
box_up() {
  wait_for 10 "the second copy's box" box_shown
  wait_for 10 "the second copy to wait in its box" asleep_in_poll "$second"
}
# Where the main window shows and the box does not: its bottom left corner.
click_main() {
  local geometry x y h
  geometry=$(xwininfo -id "$main_window")
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geometry")
  y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geometry")
  h=$(sed -n 's/.*Height: *//p' <<<"$geometry")
  click_at $((x + 20)) $((y + h - 20))
}

cases="at-start after-box"
[ "$wm" = openbox ] && cases="$cases clicked"
for how in $cases; do
  focus "$first_window" || fail "cannot give the first copy the X focus"
  start_second
  case $how in
    at-start)  # as a shell or a window manager does with a window just shown
      focus "$main_window"
      box_up ;;
    after-box)
      box_up
      focus "$main_window" ;;
    clicked)
      box_up
      click_main ;;
  esac
  wait_for 5 "the box to take the X focus ($how)" box_has_focus
  keys Return
  wait_for 5 "Return to close the box ($how)" box_gone
  wait_for 10 "the second copy to wait with its window ($how)" asleep_in_poll "$second"
  main_shown || fail "the second copy's main window went with its box ($how)"
  echo "ok ($wm): focused $how, the box took the focus and Return closed it"
  kill -TERM "$second"
  wait_for 10 "the second copy to end" gone "$second"
  wait "$second" 2>/dev/null
done
alive "$first" || fail "the first copy ended"
echo PASS
