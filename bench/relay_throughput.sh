#!/usr/bin/env bash
# Relay throughput: one client writes 100 MB of text lines into the pipe, the
# relay (no display) prints them to /dev/null; beside it, in the same run,
# `cat FIFO > /dev/null` fed by the same writer. Prints MB/s for both.
set -u
build=${VELLIX_BUILD_DIR:-build}
vellix=$(cd "$build" && pwd)/vellix
[ -x "$vellix" ] || { echo "relay_throughput: no $vellix"; exit 1; }

work=$(mktemp -d /tmp/vellix-bench-XXXXXX)
relay=""
trap '[ -n "$relay" ] && kill "$relay" 2>/dev/null; rm -rf "$work"' EXIT
export OS2_PIPE_DIR="$work/pipe"
unset DISPLAY OS2_DISPLAY
bytes=100000000
yes 'the quick brown fox jumps over the lazy dog 0123456789' | head -c $bytes > "$work/data"

seconds() { date +%s.%N; }
rate() { awk -v b="$bytes" -v s="$1" 'BEGIN { printf "%.0f", b / s / 1e6 }'; }

"$vellix" > /dev/null 2> "$work/err" &
relay=$!
for _ in $(seq 1 500); do { [ -p "$OS2_PIPE_DIR/VELLIX" ] || mountpoint -q "$OS2_PIPE_DIR"; } && grep -q "no display" "$work/err" && break; sleep 0.02; done
start=$(seconds)
cat "$work/data" > "$OS2_PIPE_DIR/VELLIX"
# The client is done once the relay has taken all but what the FIFO holds.
relay_time=$(awk -v a="$start" -v b="$(seconds)" 'BEGIN { print b - a }')
kill -TERM "$relay"
wait "$relay"
relay=""

mkfifo "$work/fifo"
cat "$work/fifo" > /dev/null &
reader=$!
start=$(seconds)
cat "$work/data" > "$work/fifo"
wait "$reader"
cat_time=$(awk -v a="$start" -v b="$(seconds)" 'BEGIN { print b - a }')

printf 'relay_throughput: 100 MB through the pipe: vellix %s MB/s (%.2f s), cat %s MB/s (%.2f s)\n' \
  "$(rate "$relay_time")" "$relay_time" "$(rate "$cat_time")" "$cat_time"
