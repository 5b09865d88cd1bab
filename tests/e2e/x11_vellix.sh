#!/usr/bin/env bash
# The program in a real X window on a private Xvfb: the window carries the
# main frame's title; a line written into the pipe and copied with Edit > Copy
# (keyboard menu access) is what `xclip -o` reads from the X clipboard;
# killing the X server while the About box is up ends the program within a
# second with status 1, one line on standard error and no signal or core
# dump. Exit 77 = skipped.
source "$(dirname "$0")/lib/e2e.sh"
need_tools xclip xprop script pgrep import md5sum
start_display 1280x1024x24

export OS2_DESKTOP=800x600
# A terminal as standard output, as a user starts it: output to a terminal is
# line-buffered, so each line reaches the console at once. (Its standard
# error goes to the terminal too.)
script -qfec "exec '$VELLIX'" /dev/null </dev/null >"$WORK/err" 2>&1 &
runner=$!
E2E_PIDS+=("$runner")
started() { VELLIX_PID=$(pgrep -P "$runner" | head -1); [ -n "$VELLIX_PID" ]; }
wait_for 10 "the program under its terminal" started

title="The Vellix Interface V1.0"
window=
shown() {
  vellix_alive || fail "the program ended at start-up"
  window=$(xdotool search --name "^$title\$" 2>/dev/null | head -1)
  [ -n "$window" ] && pipe_ready
}
wait_for 5 "an X window titled \"$title\" and the pipe" shown
name=$(xprop -id "$window" _NET_WM_NAME)
[ "$name" = "_NET_WM_NAME(UTF8_STRING) = \"$title\"" ] || fail "title: $name"
echo "ok: window $window titled \"$title\""

# A client writes a line in code page 437 (e acute, a box corner and its
# edge); Edit > Copy puts the active console's lines on the clipboard, each
# ended by CR LF, and the X clipboard serves them as UTF-8, each byte as the
# screen shows it.
printf 'hello from the pipe \202\311\315\315\n' | timeout 5 tee "$OS2_PIPE_DIR/VELLIX" >/dev/null ||
  fail "could not write into the pipe"
xdotool windowfocus --sync "$window"
# (X clients get the line with its LF line end.)
expected=$(printf 'hello from the pipe \303\251\342\225\224\342\225\220\342\225\220\n' | od -An -tx1)
copied=
copied_line() {
  # Copy again until the line has reached the console.
  xdotool key F10 Right Down Down Return
  copied=$(timeout 2 xclip -o -selection clipboard 2>/dev/null | head -c 32 | od -An -tx1)
  [ "$copied" = "$expected" ]
}
wait_until 5 copied_line || fail "clipboard begins [$copied], expected [$expected]"
echo "ok: Edit > Copy reached the X clipboard as UTF-8"

# The About box is up, so the program is inside the box's modal loop, when
# the server goes away under it.
before=$(screen_hash)
xdotool key alt+h Return
wait_until 3 screen_is_not "$before" || fail "Help > About showed nothing"
start=$(date +%s%N)
kill -KILL "$XVFB_PID"
wait_until 3 vellix_gone
took=$(( ($(date +%s%N) - start) / 1000000 ))
vellix_gone || fail "still running ${took} ms after the X server died"
VELLIX_PID=
wait "$runner"
status=$?
[ $status -lt 128 ] || fail "ended by signal $((status - 128))"
[ $status -eq 1 ] || fail "ended with status $status; a lost display is not the user ending it (1)"
[ $took -le 1000 ] || fail "took ${took} ms to end"
lines=$(tr -d '\r' <"$WORK/err" | grep -c .)
grep -q "lost the connection to X display $DISPLAY" "$WORK/err" || fail "no message about the lost display"
[ "$lines" -eq 1 ] || fail "expected one line on standard error, got $lines"
echo "ok: ended ${took} ms after the server died, status $status, message: $(tr -d '\r' <"$WORK/err")"
