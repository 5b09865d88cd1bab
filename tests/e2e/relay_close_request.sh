#!/usr/bin/env bash
# SIGTERM, SIGINT and SIGHUP from outside end the relay as Exit would: exit
# code 0, and every byte it printed is flushed, though standard output is a
# file (4096-byte buffering) and the text is far shorter.
source "$(dirname "$0")/lib/e2e.sh"

for signal in TERM INT HUP; do
  start_relay
  serve_client "printf 'before SIG$signal\n' > '$FIFO'"
  # stop_relay waits until the relay sleeps: the request must wake it.
  stop_relay "$signal"
  [ "$VELLIX_STATUS" -eq 0 ] || fail "SIG$signal: exit code $VELLIX_STATUS, expected 0"
  printf 'before SIG%s\r\n\r\n' "$signal" > "$WORK/expected"
  same_bytes "$WORK/expected" "$WORK/out" "output flushed at SIG$signal"
done
echo "relay_close_request: ok"
