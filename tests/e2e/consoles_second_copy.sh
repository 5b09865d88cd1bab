#!/usr/bin/env bash
# A second copy started while the first serves the pipe, each with a window:
# the reason it cannot make the pipe ("... another copy serves it (process
# N)") goes to the standard error of the shell that started it, and its own
# console stays empty (Edit > Copy there gives no text).
source "$(dirname "$0")/lib/e2e.sh"
need_tools Xvfb xdotool xwd import xclip xdpyinfo script

start_display
start_window
first=$VELLIX_PID

"$VELLIX" >"$WORK/second-out" 2>"$WORK/second-err" &
second=$!
E2E_PIDS+=("$second")
reason="vellix: cannot create \\PIPE\\VELLIX: $FIFO: another copy serves it (process $first)"
wait_until 20 grep -qxF "$reason" "$WORK/second-err" ||
  fail "the second copy's standard error lacks the reason; it has: $(cat "$WORK/second-err")"

# Its box ("Could Not Create Pipe") dismissed, the second copy keeps its main
# window open; its console is copied over a clipboard that holds other text.
# The box is an X window of its own, or drawn inside the virtual desktop's.
wait_until 20 xdotool search --pid "$second" || fail "no window of the second copy"
printf 'not copied' | xclip -selection clipboard -i
settle
box=$(xdotool search --all --pid "$second" --name '^Error Message$' | head -1)
main=$(xdotool search --pid "$second" | grep -vx "${box:-none}" | head -1)
before=$(screen_hash)
focus "${box:-$main}" && keys Return
changes_from "$before" || fail "the box of the second copy did not go"
settle
focus "$main" || fail "cannot give the second copy's window the X focus"
open_menu alt+e
keys Down Return
wait_until 10 bash -c '[ "$(xclip -selection clipboard -o 2>/dev/null)" != "not copied" ]' ||
  fail "Edit > Copy of the second copy put nothing on the clipboard"
shot consoles_second_copy
copied=$(clipboard_text)
[ -z "$copied" ] || fail "the second copy's console holds text: $copied"
kill -0 "$second" 2>/dev/null || fail "the second copy did not wait with its window open"
echo "consoles_second_copy: ok"
