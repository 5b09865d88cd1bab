#!/usr/bin/env bash
# The program in a real X window on a private Xvfb: the window carries the
# main frame's title; a line written into the pipe and copied with Edit > Copy
# (keyboard menu access) is what `xclip -o` reads from the X clipboard;
# killing the X server while the About box is up ends the program within a
# second with status 1, one line on standard error and no signal or core
# dump. Exit 77 = skipped.
set -u
if [ "${1:-}" != --inner ]; then
  [ -x "${VELLIX:-}" ] || { echo "x11_vellix: VELLIX is not built"; exit 77; }
  for tool in Xvfb xdotool xclip xprop script pgrep import md5sum; do
    command -v $tool >/dev/null || { echo "x11_vellix: $tool missing"; exit 77; }
  done
  exec bash "${VELLIX_SOURCE_DIR:-$(dirname "$0")/../..}/scripts/xvfb-run-test.sh" bash "$0" --inner
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/x11_vellix.XXXXXX")
pid= runner=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  [ -n "$runner" ] && kill "$runner" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "x11_vellix: FAIL: $*"
  [ -s "$work/log" ] && { echo "--- the program's terminal:"; cat "$work/log"; }
  exit 1
}

export OS2_PIPE_DIR=$work/pipes OS2_DESKTOP=800x600
unset OS2_DISPLAY
# A terminal as standard output, as a user starts it: output to a terminal is
# line-buffered, so each line reaches the console at once.
script -qfec "exec '$VELLIX'" /dev/null </dev/null >"$work/log" 2>&1 &
runner=$!
for _ in $(seq 200); do
  pid=$(pgrep -P "$runner" | head -1)
  [ -n "$pid" ] && break
  sleep 0.05
done
[ -n "$pid" ] || fail "the program did not start"

title="The Vellix Interface V1.0"
window=
for _ in $(seq 100); do
  window=$(xdotool search --name "^$title\$" 2>/dev/null | head -1)
  [ -n "$window" ] && { [ -p "$OS2_PIPE_DIR/VELLIX" ] || mountpoint -q "$OS2_PIPE_DIR"; } && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended at start-up"
  sleep 0.05
done
[ -n "$window" ] || fail "no X window titled \"$title\""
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
for _ in $(seq 20); do
  # Copy again until the line has reached the console.
  xdotool key F10 Right Down Down Return
  copied=$(timeout 2 xclip -o -selection clipboard 2>/dev/null | head -c 32 | od -An -tx1)
  [ "$copied" = "$expected" ] && break
  sleep 0.1
done
[ "$copied" = "$expected" ] || fail "clipboard begins [$copied], expected [$expected]"
echo "ok: Edit > Copy reached the X clipboard as UTF-8"

# The About box is up, so the program is inside the box's modal loop, when
# the server goes away under it.
shot() { import -window root png:- 2>/dev/null | md5sum; }
before=$(shot)
xdotool key alt+h Return
for _ in $(seq 50); do
  [ "$(shot)" != "$before" ] && break
  sleep 0.05
done
[ "$(shot)" != "$before" ] || fail "Help > About showed nothing"
start=$(date +%s%N)
kill -KILL "$XVFB_PID"
ended=
for _ in $(seq 300); do
  if ! kill -0 "$pid" 2>/dev/null; then ended=1; break; fi
  sleep 0.01
done
took=$(( ($(date +%s%N) - start) / 1000000 ))
[ -n "$ended" ] || fail "still running ${took} ms after the X server died"
pid=
wait "$runner"
status=$?
runner=
[ $status -lt 128 ] || fail "ended by signal $((status - 128))"
[ $status -eq 1 ] || fail "ended with status $status; a lost display is not the user ending it (1)"
[ $took -le 1000 ] || fail "took ${took} ms to end"
lines=$(tr -d '\r' <"$work/log" | grep -c .)
grep -q "lost the connection to X display $DISPLAY" "$work/log" || fail "no message about the lost display"
[ "$lines" -eq 1 ] || fail "expected one line on standard error, got $lines"
echo "ok: ended ${took} ms after the server died, status $status, message: $(tr -d '\r' <"$work/log")"
