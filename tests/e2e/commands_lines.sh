#!/usr/bin/env bash
# File > Set Lines Between Clears... on the real program under Xvfb, driven
# with the keyboard: the dialog shows the start-up limit, takes 250 typed by
# the user, and the console then clears when its 250th line comes. Of 260
# lines sent by one client, the console keeps the ten after the clear and the
# line the relay ends the client with.
source "$(dirname "$0")/lib/e2e.sh"
need_tools Xvfb xdotool xwd import xclip xdpyinfo script cmp

start_display
start_window
settle
focus "$MAIN_WINDOW" || fail "cannot give the window the X focus"

copy_console() {
  choose_item Edit 1
  settle
}
clipboard() { xclip -o -selection clipboard 2>/dev/null; }

# The dialog is the third item of ~File; its entry has the keyboard focus
# with the limit selected, so typing replaces it.
console=$(screen_hash)
choose_item File 2
changes_from "$console" || fail "no dialog"
shot commands_lines_dialog
dialog=$(screen_hash)
xdotool type --delay 30 250
changes_from "$dialog" || fail "typing changed nothing in the dialog"
shot commands_lines_typed
keys alt+o
comes_to "$console" || { shot commands_lines_after_ok; fail "the dialog did not close with Alt+O"; }

seq 1 260 | sed 's/^/n/' >"$FIFO"
{ seq 251 260 | sed 's/^/n/'; printf '\n'; } >"$WORK/expected.txt"
settle
copy_console
wait_until 10 bash -c "xclip -o -selection clipboard 2>/dev/null | cmp -s - '$WORK/expected.txt'" || {
  shot commands_lines_wrong
  fail "the console holds $(clipboard | tr -d '\r' | head -2 | tr '\n' ' ')... ($(clipboard | wc -l) lines)"
}
shot commands_lines_cleared
echo "ok: with 250 lines between clears the console cleared at its 250th line"

close_window "$MAIN_WINDOW"
wait_exit "$TERMINAL_PID" 10
[ "$CODE" = 0 ] || fail "the program ended with $CODE"
echo PASS
