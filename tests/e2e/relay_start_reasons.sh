#!/usr/bin/env bash
# Why no window could be made, told in one line: with no display at all the
# program relays to standard output as before; with a display that gives no
# window (it cannot be opened, memory runs out) it says so
# and ends with status 1 instead of passing for a relay.
source "$(dirname "$0")/lib/e2e.sh"
start_display
SERVED=$DISPLAY
unset DISPLAY

private_font_cache
# A display number no server here answers on.
unused=7000
while [ -e "/tmp/.X11-unix/X$unused" ] || [ -e "/tmp/.X$unused-lock" ]; do unused=$((unused + 1)); done
# what | environment (and limit) | the line | status
cases=(
  "no display|exec env -u DISPLAY|no display, so no window: relaying|relay"
  "a display that cannot be opened|exec env DISPLAY=:$unused|cannot make the window: the display could not be opened|1"
)
if [ -z "${VELLIX_SANITIZED:-}" ]; then
  # 15 MB is too little to make the window (here it is made from about
  # 16 MB on); much less and the program fails before it gets that far. The
  # font measures are made afresh (a cache of its own), as on a first start.
  cases+=("memory running out|ulimit -v 15000; exec env XDG_CACHE_HOME=$WORK/cache DISPLAY=$SERVED|cannot make the window: memory ran out|1")
else
  echo "relay_start_reasons: memory running out is left out in the sanitizer build"
fi
for c in "${cases[@]}"; do
  IFS='|' read -r what how line expected <<< "$c"
  : > "$WORK/err"
  bash -c "$how \"\$0\" > \"\$1\" 2> \"\$2\"" "$VELLIX" "$WORK/out" "$WORK/err" &
  VELLIX_PID=$!
  if [ "$expected" = relay ]; then
    RELAY_ERR=$WORK/err
    wait_for 10 "$what: the relay to say there is no display" relay_serving_or_dead
    vellix_alive || fail "$what: the relay ended"
    kill -TERM "$VELLIX_PID"
    wait "$VELLIX_PID"
  else
    wait_until 20 vellix_gone || fail "$what: still running after 20 s"
    wait "$VELLIX_PID"
    status=$?
    [ "$status" -eq "$expected" ] || fail "$what: exit status $status, expected $expected"
    grep -q "no display" "$WORK/err" && fail "$what: said there is no display"
    # (Memory running out inside Xlib may add its own line before ours.)
    grep '^vellix:' "$WORK/err" | tail -1 | grep -qF "vellix: $line" || fail "$what: the reason is not the last line: $(cat "$WORK/err")"
  fi
  VELLIX_PID=""
  grep -qF "vellix: $line" "$WORK/err" || fail "$what: no \"$line\" in: $(cat "$WORK/err")"
  echo "relay_start_reasons: $what: $(grep '^vellix:' "$WORK/err" | tail -1)"
done
echo "relay_start_reasons: ok"
