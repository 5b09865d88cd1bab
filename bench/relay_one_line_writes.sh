#!/usr/bin/env bash
# The cost of a one-line write: a client (perl) writes 20,000 single lines,
# each one write(2), into the pipe of a relay with no display; relay and
# client pinned to one core, then to two. Prints microseconds per write for
# each binary, interleaved, RUNS times:
#   bench/relay_one_line_writes.sh [--runs R] [--cores SAME,OTHER] BINARY...
set -u
runs=5
cores=3,9
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--runs R] [--cores SAME,OTHER] BINARY..." >&2; exit 2; }
relay_core=${cores%,*} other_core=${cores#*,}

per_write() {
  local binary=$1 client_core=$2 work relay us i
  work=$(mktemp -d /tmp/vellix-bench-XXXXXX)
  export OS2_PIPE_DIR=$work/pipe
  taskset -c "$relay_core" "$binary" > /dev/null 2> "$work/err" &
  relay=$!
  for i in $(seq 1 500); do grep -q "no display" "$work/err" 2>/dev/null && break; sleep 0.02; done
  us=$(taskset -c "$client_core" perl -MTime::HiRes=time -e '
    open(my $p, ">", $ARGV[0]) or die "$ARGV[0]: $!"; my $t = time;
    syswrite($p, "line $_ of the one-line writes\n") for 1 .. 20000;
    printf "%.1f", (time - $t) / 20000 * 1e6;' "$OS2_PIPE_DIR/VELLIX")
  kill -TERM "$relay"
  wait "$relay"
  for i in $(seq 1 100); do mountpoint -q "$OS2_PIPE_DIR" || break; sleep 0.05; done
  rm -rf "$work"
  echo "$us"
}

unset DISPLAY OS2_DISPLAY
for run in $(seq 1 "$runs"); do
  for binary in "$@"; do
    printf 'relay_one_line_writes: run %s: %s µs per write on one core, %s µs across two (%s)\n' "$run" \
      "$(per_write "$binary" "$relay_core")" "$(per_write "$binary" "$other_core")" "$binary"
  done
done
