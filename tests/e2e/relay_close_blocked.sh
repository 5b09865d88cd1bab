#!/usr/bin/env bash
# SIGTERM, SIGINT and SIGHUP end the relay while it is blocked writing to a
# standard output that nobody reads (a pipe held open, never drained): within
# about a second, with exit code 0. Asked politely first; the relay ends anyway
# once the flush cannot get through.
source "$(dirname "$0")/lib/relay_common.sh"

# True while process $1 sleeps in a write (x86-64 system call 1, or the pipe
# write wait channel).
blocked_in_write() {
  local wchan syscall
  wchan=$(cat "/proc/$1/wchan" 2>/dev/null)
  case "$wchan" in *pipe_write* | *pipe_wait*) return 0 ;; esac
  syscall=$(cut -d' ' -f1 "/proc/$1/syscall" 2>/dev/null)
  [ "$syscall" = 1 ]
}

for signal in TERM INT HUP; do
  rm -f "$WORK/stuck"
  mkfifo "$WORK/stuck"
  exec 3<>"$WORK/stuck"  # both ends held here, never read
  start_relay "$WORK/stuck"
  # Far more than a pipe holds: the relay's flush of it blocks.
  (head -c 400000 /dev/zero | tr '\0' x > "$FIFO") 2>/dev/null &
  client_job=$!
  for i in $(seq 1 500); do
    blocked_in_write "$RELAY" && break
    kill -0 "$RELAY" 2>/dev/null || fail "SIG$signal: the relay ended before it blocked"
    sleep 0.02
  done
  blocked_in_write "$RELAY" || fail "SIG$signal: the relay never blocked in its write"

  t0=$(date +%s%N)
  kill "-$signal" "$RELAY"
  for i in $(seq 1 500); do
    kill -0 "$RELAY" 2>/dev/null || break
    sleep 0.01
  done
  ms=$(( ($(date +%s%N) - t0) / 1000000 ))
  if kill -0 "$RELAY" 2>/dev/null; then fail "SIG$signal: still running ${ms} ms after the signal"; fi
  wait "$RELAY"
  status=$?
  RELAY=""
  echo "relay_close_blocked: SIG$signal ended the blocked relay in $ms ms, status $status"
  [ "$status" -eq 0 ] || fail "SIG$signal: exit code $status, expected 0"
  [ "$ms" -le 2000 ] || fail "SIG$signal: took $ms ms"
  kill -KILL "$client_job" 2>/dev/null
  wait "$client_job" 2>/dev/null
  exec 3<&-
done
echo "relay_close_blocked: ok"
