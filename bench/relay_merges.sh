#!/usr/bin/env bash
# Clients that share a line break: the relay (no display) serves clients
# started back to back, its output is compared line by line, and every
# client that did not get a line break of its own is counted. Cases:
#   builtin  N clients of a shell's built-in echo (`echo $i > FIFO`)
#   process  N clients of /bin/echo, each a process of its own
#   shells   8 shells at once, N/8 built-in clients each (also counts lines
#            lost, split or changed)
#   empty    N pairs of a client that writes nothing (`: > FIFO`) and a
#            built-in echo
# Several binaries are compared in one run, interleaved:
#   bench/relay_merges.sh [--busy SPINNERS] [--runs R] BINARY... -- CASE:N...
# e.g. bench/relay_merges.sh --busy 15 /tmp/old/vellix build/vellix -- builtin:2000 process:1000
# With --busy, that many processes spin beside the relay for each case (every
# core busy); they end with the case.
set -u
busy=0
runs=1
while [ $# -gt 0 ]; do
  case $1 in
    --busy) busy=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) break ;;
  esac
done
binaries=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do binaries+=("$(realpath "$1")"); shift; done
[ $# -gt 0 ] && shift
cases=("$@")
[ ${#binaries[@]} -gt 0 ] || binaries=("$(realpath "${VELLIX_BUILD_DIR:-build}/vellix")")
[ ${#cases[@]} -gt 0 ] || cases=(builtin:2000 process:1000 shells:1600)

work=$(mktemp -d /tmp/vellix-merges-XXXXXX)
relay=""
spinners=()
stop_spinners() {
  local pid
  for pid in "${spinners[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${spinners[@]}"; do wait "$pid" 2>/dev/null; done
  spinners=()
}
trap 'stop_spinners; [ -n "$relay" ] && kill "$relay" 2>/dev/null; rm -rf "$work"' EXIT
export OS2_PIPE_DIR="$work/pipe"
fifo="$OS2_PIPE_DIR/VELLIX"
unset DISPLAY OS2_DISPLAY

# The relay is idle once it sleeps in poll(2) (then it has printed all).
idle() {
  [ "$(awk '{print $3}' "/proc/$relay/stat")" = S ] &&
    case "$(cut -d' ' -f1 "/proc/$relay/syscall")" in 7 | 271) true ;; *) false ;; esac
}

run_case() {  # run_case BINARY KIND N: prints "shared LOST-OR-BROKEN"
  local binary=$1 kind=$2 n=$3 i
  rm -rf "$OS2_PIPE_DIR"
  "$binary" > "$work/out" 2> "$work/err" &
  relay=$!
  for i in $(seq 1 500); do { [ -p "$fifo" ] || mountpoint -q "$OS2_PIPE_DIR"; } && grep -q "no display" "$work/err" && break; sleep 0.02; done
  for ((i = 0; i < busy; i++)); do
    timeout 120 sh -c 'while :; do :; done' &
    spinners+=($!)
  done
  case $kind in
    builtin) for ((i = 1; i <= n; i++)); do echo "$i" > "$fifo"; done ;;
    process) for ((i = 1; i <= n; i++)); do /bin/echo "$i" > "$fifo"; done ;;
    empty) for ((i = 1; i <= n; i++)); do : > "$fifo"; echo "$i" > "$fifo"; done ;;
    shells)
      local s shells=()
      for ((s = 1; s <= 8; s++)); do
        bash -c 'for ((i = 1; i <= $2; i++)); do echo "$1-$i" > "$3"; done' sh "$s" $((n / 8)) "$fifo" &
        shells+=($!)
      done
      wait "${shells[@]}"
      ;;
  esac
  stop_spinners
  for i in $(seq 1 500); do idle && break; sleep 0.02; done
  kill -TERM "$relay"
  wait "$relay"
  relay=""
  [ "$kind" = shells ] && n=$(((n / 8) * 8))
  local clients=$n
  [ "$kind" = empty ] && clients=$((2 * n))
  local breaks bad
  breaks=$(grep -c $'^\r$' "$work/out")
  # Every other line must be a client's whole line, each exactly once.
  bad=$(grep -v $'^\r$' "$work/out" | tr -d '\r' | sort | uniq -u | grep -c -vE '^([0-9]+-)?[0-9]+$')
  local lines
  lines=$(grep -v $'^\r$' "$work/out" | tr -d '\r' | sort -u | grep -cE '^([0-9]+-)?[0-9]+$')
  echo "$((clients - breaks)) $((bad + n - lines))"
}

for c in "${cases[@]}"; do
  kind=${c%%:*}
  n=${c#*:}
  for ((r = 1; r <= runs; r++)); do
    for b in "${binaries[@]}"; do
      read -r shared broken < <(run_case "$b" "$kind" "$n")
      printf 'relay_merges: %-8s %6d %s%s: %5d shared a line break, %d lines lost/split/changed  (%s)\n' \
        "$kind" "$n" "$([ "$kind" = empty ] && echo pairs || echo clients)" \
        "$([ "$busy" -gt 0 ] && echo ", $busy spinners")" "$shared" "$broken" "$b"
    done
  done
done
