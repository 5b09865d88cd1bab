#!/usr/bin/env bash
# CPU used by the idle relay (no display) over 10 s, once listening with no
# client, once with a client connected that writes nothing. Goal: at most
# 0.1% of a core.
set -u
build=${VELLIX_BUILD_DIR:-build}
vellix=$(cd "$build" && pwd)/vellix
[ -x "$vellix" ] || { echo "relay_idle_cpu: no $vellix"; exit 1; }
seconds=${RELAY_IDLE_SECONDS:-10}

work=$(mktemp -d /tmp/vellix-bench-XXXXXX)
relay=""
holder=""
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; [ -n "$relay" ] && kill "$relay" 2>/dev/null; rm -rf "$work"' EXIT
export OS2_PIPE_DIR="$work/pipe"
unset DISPLAY OS2_DISPLAY

# CPU time of the process in nanoseconds (the scheduler's own count, far
# finer than the clock ticks of /proc/PID/stat).
cpu_ns() { awk '{ print $1 }' "/proc/$1/schedstat"; }
measure() {
  local before after
  before=$(cpu_ns "$relay")
  sleep "$seconds"
  after=$(cpu_ns "$relay")
  awk -v ns=$((after - before)) -v s="$seconds" 'BEGIN { printf "%.4f%% of a core (%.2f ms of CPU)", 100 * ns / 1e9 / s, ns / 1e6 }'
}

"$vellix" > /dev/null 2> "$work/err" &
relay=$!
for _ in $(seq 1 500); do [ -p "$OS2_PIPE_DIR/VELLIX" ] && grep -q "no display" "$work/err" && break; sleep 0.02; done
sleep 0.5
listening=$(measure)
sleep 1000 > "$OS2_PIPE_DIR/VELLIX" &
holder=$!
sleep 0.5
connected=$(measure)
echo "relay_idle_cpu: over ${seconds} s: listening ${listening}; client connected, silent ${connected}"
