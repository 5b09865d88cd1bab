#!/usr/bin/env bash
# The program in a real X window on a private Xvfb: the window carries the
# main frame's title, and killing the X server ends the program within a
# second with one line on standard error and no signal or core dump.
# Exit 77 = skipped.
set -u
if [ "${1:-}" != --inner ]; then
  [ -x "${VELLIX:-}" ] || { echo "x11_vellix: VELLIX is not built"; exit 77; }
  for tool in Xvfb xdotool xclip xprop; do
    command -v $tool >/dev/null || { echo "x11_vellix: $tool missing"; exit 77; }
  done
  exec bash "${VELLIX_SOURCE_DIR:-$(dirname "$0")/../..}/scripts/xvfb-run-test.sh" bash "$0" --inner
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/x11_vellix.XXXXXX")
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "x11_vellix: FAIL: $*"
  [ -s "$work/err" ] && { echo "--- program's standard error:"; cat "$work/err"; }
  exit 1
}

export OS2_PIPE_DIR=$work/pipes OS2_DESKTOP=800x600
unset OS2_DISPLAY
"$VELLIX" >"$work/out" 2>"$work/err" &
pid=$!

title="The Vellix Interface V1.0"
window=
for _ in $(seq 100); do
  window=$(xdotool search --name "^$title\$" 2>/dev/null | head -1)
  [ -n "$window" ] && [ -p "$OS2_PIPE_DIR/VELLIX" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended at start-up"
  sleep 0.05
done
[ -n "$window" ] || fail "no X window titled \"$title\""
name=$(xprop -id "$window" _NET_WM_NAME)
[ "$name" = "_NET_WM_NAME(UTF8_STRING) = \"$title\"" ] || fail "title: $name"
echo "ok: window $window titled \"$title\""

# The server goes away under the running program.
start=$(date +%s%N)
kill -KILL "$XVFB_PID"
ended=
for _ in $(seq 300); do
  if ! kill -0 "$pid" 2>/dev/null; then ended=1; break; fi
  sleep 0.01
done
took=$(( ($(date +%s%N) - start) / 1000000 ))
[ -n "$ended" ] || fail "still running ${took} ms after the X server died"
wait "$pid"
status=$?
pid=
[ $status -lt 128 ] || fail "ended by signal $((status - 128))"
[ $took -le 1000 ] || fail "took ${took} ms to end"
lines=$(grep -c . "$work/err")
grep -q "lost the connection to X display $DISPLAY" "$work/err" || fail "no message about the lost display"
[ "$lines" -eq 1 ] || fail "expected one line on standard error, got $lines"
echo "ok: ended ${took} ms after the server died, status $status, message: $(cat "$work/err")"
