#!/usr/bin/env bash
# Closing the X window ends the program with code 0. A second copy cannot
# create the pipe: it shows "Could Not Create Pipe" in a box, keeps its window
# after the box is closed, and exits with 255 once that window is closed.
source "$(dirname "$0")/lib/e2e.sh"
need_tools Xvfb xdotool xprop xwd import xdpyinfo

start_display
START_LOG="$WORK/first.log" start_window
first_runner=$TERMINAL_PID
first_window=$MAIN_WINDOW
settle

# The second copy, on the same pipe directory.
START_LOG="$WORK/second.log" start_window
second_runner=$TERMINAL_PID
second_window=$MAIN_WINDOW
second_program=$VELLIX_PID
# Asleep in poll: the box is up and drawn, waiting for its answer.
wait_until 20 asleep_in_poll "$second_program" || fail "the second copy did not come to wait in its box"
settle
shot consoles_second_copy_box
kill -0 "$second_runner" 2>/dev/null || fail "the second copy did not wait for its box: $(cat "$WORK/second.log")"
grep -q 'Could Not Create Pipe' "$WORK/second.log" && fail "the box went to standard error although there is a display"

# OK closes the box; the window stays until it is closed.
with_box=$(screen_hash)
focus "$second_window"
keys Return
changes_from "$with_box" || fail "Return did not close the box"
shot consoles_second_copy_after_box
# At rest again with its window, or ended: one of the two.
rest_or_end() { ! kill -0 "$second_runner" 2>/dev/null || asleep_in_poll "$second_program"; }
wait_until 20 rest_or_end || fail "the second copy neither ended nor came to rest after its box"
kill -0 "$second_runner" 2>/dev/null || fail "the second copy ended when its box was closed"
close_window "$second_window"
wait_exit "$second_runner" 10
[ "$CODE" = 255 ] || fail "the second copy gave $CODE; log: $(cat "$WORK/second.log")"

# The first copy still serves; closing its X window ends it with 0.
kill -0 "$first_runner" 2>/dev/null || fail "the first copy ended"
close_window "$first_window"
wait_exit "$first_runner" 10
[ "$CODE" = 0 ] || fail "closing the X window gave $CODE; log: $(cat "$WORK/first.log")"
echo PASS
