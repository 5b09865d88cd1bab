#!/usr/bin/env bash
# Memory really running out (a real `ulimit -v`, then a flood of lines) brings
# the program to its "Out Of Memory!" stop instead of an abort: it stops
# taking text, waits, and a close request then ends it with status 1, the
# status of a program that ran out of memory. Also started with handles 0-2
# closed. On the headless display; the soak suite does the same under Xvfb
# and reads the box off the screen.
source "$(dirname "$0")/lib/e2e.sh"
export OS2_DISPLAY=headless
# The sanitizers reserve terabytes of address space: a limit on it says
# nothing there.
[ -z "${VELLIX_SANITIZED:-}" ] || skip "not in the sanitizer build"

# The limit: what the program takes once started, plus room for some
# megabytes of lines, so that the flood exhausts it within seconds.
"$VELLIX" > /dev/null 2>&1 &
VELLIX_PID=$!
wait_for_pipe "$VELLIX_PID"
wait_relay_idle
started_kb=$(awk '/^VmSize/ {print $2}' "/proc/$VELLIX_PID/status")
kill -KILL "$VELLIX_PID"
wait "$VELLIX_PID" 2>/dev/null
VELLIX_PID=""
limit_kb=$((started_kb + 30000))

private_font_cache
for closed in '' '<&- >&- 2>&-'; do
  rm -rf "$OS2_PIPE_DIR"
  (
    ulimit -v "$limit_kb"
    eval "exec \"\$VELLIX\" > \"\$WORK/out\" 2> \"\$WORK/err\" $closed"
  ) &
  VELLIX_PID=$!
  wait_for_pipe "$VELLIX_PID"
  yes "flood line 0123456789 abcdefghijklmnopqrstuvwxyz 0123456789 abcdefghijklmn" |
    head -c 1000M > "$FIFO" 2>/dev/null &
  writer=$!
  # Stopped: the program sleeps in poll though the writer has more for it,
  # waiting in its write into the full pipe; and it has read nothing more
  # since it was last seen so.
  last_read=""
  stopped() {
    local now
    asleep_in_poll "$VELLIX_PID" && sleeps_in_write "$writer" || { last_read=""; return 1; }
    now=$(bytes_read "$VELLIX_PID")
    [ -n "$last_read" ] && [ "$now" = "$last_read" ] && return 0
    last_read=$now
    return 1
  }
  stopped_or_dead() { stopped || vellix_gone; }
  wait_until 60 stopped_or_dead
  if vellix_gone; then
    wait "$VELLIX_PID"
    fail "[$closed] the program ended with status $? when memory ran out (limit $limit_kb kB)"
  fi
  stopped || fail "[$closed] the program did not stop taking text within 60 s (limit $limit_kb kB)"
  stop_vellix TERM
  status=$VELLIX_STATUS
  kill -KILL "$writer" 2>/dev/null
  wait "$writer" 2>/dev/null
  [ "$status" -eq 1 ] || fail "[$closed] status $status after the out-of-memory stop, expected 1"
  echo "consoles_out_of_memory: [${closed:-handles open}] limit $limit_kb kB: the stop, then status 1"
done
echo "consoles_out_of_memory: ok"
