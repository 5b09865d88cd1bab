#!/usr/bin/env bash
# SIGTERM, SIGINT and SIGHUP end the relay while it is blocked writing to a
# standard output that nobody reads (a pipe held open, never drained): within
# about a second, with exit code 0. Asked politely first; the relay ends anyway
# once the flush cannot get through.
source "$(dirname "$0")/lib/e2e.sh"

for signal in TERM INT HUP; do
  rm -f "$WORK/stuck"
  mkfifo "$WORK/stuck"
  exec 3<>"$WORK/stuck"  # both ends held here, never read
  start_relay "$WORK/stuck"
  # Far more than a pipe holds: the relay's flush of it blocks.
  (head -c 400000 /dev/zero | tr '\0' x > "$FIFO") 2>/dev/null &
  client_job=$!
  blocked_or_dead() { sleeps_in_write "$VELLIX_PID" || ! vellix_alive; }
  wait_for 10 "SIG$signal: the relay to block in its write" blocked_or_dead
  vellix_alive || fail "SIG$signal: the relay ended before it blocked"

  t0=$(date +%s%N)
  kill "-$signal" "$VELLIX_PID"
  wait_until 5 vellix_gone
  ms=$(( ($(date +%s%N) - t0) / 1000000 ))
  vellix_gone || fail "SIG$signal: still running ${ms} ms after the signal"
  wait "$VELLIX_PID"
  status=$?
  VELLIX_PID=""
  echo "relay_close_blocked: SIG$signal ended the blocked relay in $ms ms, status $status"
  [ "$status" -eq 0 ] || fail "SIG$signal: exit code $status, expected 0"
  [ "$ms" -le 2000 ] || fail "SIG$signal: took $ms ms"
  kill -KILL "$client_job" 2>/dev/null
  wait "$client_job" 2>/dev/null
  exec 3<&-
done
echo "relay_close_blocked: ok"
