#!/usr/bin/env bash
# CPU and wake-ups of the idle relay (no display, all its threads) over
# 10 s, once listening with no client, once with a client connected that
# writes nothing. Goal: at most 0.1% of a core, and no wake-up.
set -u
build=${VELLIX_BUILD_DIR:-build}
vellix=$(cd "$build" && pwd)/vellix
[ -x "$vellix" ] || { echo "relay_idle_cpu: no $vellix"; exit 1; }
seconds=${RELAY_IDLE_SECONDS:-10}

work=$(mktemp -d /tmp/vellix-bench-XXXXXX)
relay=""
holder=""
# The pipe file's mount goes with the relay, a moment after it has ended.
finish() {
  [ -n "$holder" ] && kill "$holder" 2>/dev/null
  [ -n "$relay" ] && kill "$relay" 2>/dev/null && wait "$relay" 2>/dev/null
  for _ in $(seq 1 100); do mountpoint -q "$OS2_PIPE_DIR" 2>/dev/null || break; sleep 0.02; done
  rm -rf "$work"
}
trap finish EXIT
export OS2_PIPE_DIR="$work/pipe"
unset DISPLAY OS2_DISPLAY

# CPU time in nanoseconds and times run (each a wake-up once it sleeps)
# of every thread of the process: the scheduler's own counts, far finer
# than the clock ticks of /proc/PID/stat.
cpu_runs() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ c += $1; w += $3 } END { printf "%.0f %.0f\n", c, w }'; }
measure() {
  local before after
  before=$(cpu_runs "$relay")
  sleep "$seconds"
  after=$(cpu_runs "$relay")
  awk -v b="$before" -v a="$after" -v s="$seconds" 'BEGIN {
    split(b, x, " "); split(a, y, " "); ns = y[1] - x[1]
    printf "%.4f%% of a core (%.2f ms of CPU, %d wake-ups)", 100 * ns / 1e9 / s, ns / 1e6, y[2] - x[2] }'
}

"$vellix" > /dev/null 2> "$work/err" &
relay=$!
# The pipe file (or the FIFO with OS2_PIPE=fifo); then its first second,
# in which the pipe file's standby thread still looks for requests.
for _ in $(seq 1 500); do [ -e "$OS2_PIPE_DIR/VELLIX" ] && grep -q "no display" "$work/err" && break; sleep 0.02; done
sleep 1.5
listening=$(measure)
sleep 1000 > "$OS2_PIPE_DIR/VELLIX" &
holder=$!
sleep 1.5
connected=$(measure)
echo "relay_idle_cpu: over ${seconds} s: listening ${listening}; client connected, silent ${connected}"
