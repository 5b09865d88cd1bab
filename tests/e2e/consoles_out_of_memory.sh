#!/usr/bin/env bash
# Memory really running out (a real `ulimit -v`, then a flood of lines) brings
# the program to its "Out Of Memory!" stop instead of an abort: it stops
# taking text, waits, and a close request then ends it with status 1, the
# status of a program that ran out of memory. Also started with handles 0-2
# closed. On the headless display; the soak suite does the same under Xvfb
# and reads the box off the screen.
source "$(dirname "$0")/lib/relay_common.sh"
export OS2_DISPLAY=headless
# The sanitizers reserve terabytes of address space: a limit on it says
# nothing there.
if [ -n "${VELLIX_SANITIZED:-}" ]; then
  echo "consoles_out_of_memory: skipped in the sanitizer build"
  exit 77
fi

# The limit: what the program takes once started, plus room for some
# megabytes of lines, so that the flood exhausts it within seconds.
"$VELLIX" > /dev/null 2>&1 &
RELAY=$!
wait_for_pipe "$RELAY"
wait_relay_idle
started_kb=$(awk '/^VmSize/ {print $2}' "/proc/$RELAY/status")
kill -KILL "$RELAY"
wait "$RELAY" 2>/dev/null
RELAY=""
limit_kb=$((started_kb + 30000))

private_font_cache
for closed in '' '<&- >&- 2>&-'; do
  rm -rf "$OS2_PIPE_DIR"
  (
    ulimit -v "$limit_kb"
    eval "exec \"\$VELLIX\" > \"\$WORK/out\" 2> \"\$WORK/err\" $closed"
  ) &
  RELAY=$!
  wait_for_pipe "$RELAY"
  yes "flood line 0123456789 abcdefghijklmnopqrstuvwxyz 0123456789 abcdefghijklmn" |
    head -c 1000M > "$FIFO" 2>/dev/null &
  writer=$!
  # Stopped: the program sleeps in poll though the writer has more for it.
  stopped=""
  for i in $(seq 1 3000); do
    kill -0 "$RELAY" 2>/dev/null || break
    if asleep_in_poll "$RELAY" && kill -0 "$writer" 2>/dev/null; then
      sleep 0.2
      if asleep_in_poll "$RELAY" && kill -0 "$writer" 2>/dev/null; then stopped=yes; break; fi
    fi
    sleep 0.02
  done
  if ! kill -0 "$RELAY" 2>/dev/null; then
    wait "$RELAY"
    fail "[$closed] the program ended with status $? when memory ran out (limit $limit_kb kB)"
  fi
  [ -n "$stopped" ] || fail "[$closed] the program did not stop taking text within 60 s (limit $limit_kb kB)"
  kill -TERM "$RELAY"
  for i in $(seq 1 500); do
    kill -0 "$RELAY" 2>/dev/null || break
    sleep 0.02
  done
  kill -0 "$RELAY" 2>/dev/null && fail "[$closed] still running 10 s after SIGTERM"
  wait "$RELAY"
  status=$?
  RELAY=""
  kill -KILL "$writer" 2>/dev/null
  wait "$writer" 2>/dev/null
  [ "$status" -eq 1 ] || fail "[$closed] status $status after the out-of-memory stop, expected 1"
  echo "consoles_out_of_memory: [${closed:-handles open}] limit $limit_kb kB: the stop, then status 1"
done
echo "consoles_out_of_memory: ok"
