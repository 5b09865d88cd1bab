#!/usr/bin/env bash
# A client killed in the middle of its writes is ended like any other, with
# one line break, and the relay goes on serving the next client.
source "$(dirname "$0")/lib/e2e.sh"

start_relay
sh -c "exec yes abc > '$FIFO'" &
writer=$!
# Killed once the relay has printed some of its lines (standard output is a
# file: the first 4096 bytes show when that buffer fills).
wait_for 10 "the endless client's text to come out" test -s "$WORK/out"
kill -KILL "$writer"
wait "$writer" 2>/dev/null
serve_client "printf 'after\n' > '$FIFO'"
stop_relay TERM
[ "$VELLIX_STATUS" -eq 0 ] || fail "exit code $VELLIX_STATUS after SIGTERM"
perl -0777 -ne 'exit(/\A(abc\r\n)+(a|ab|abc)?\r\nafter\r\n\r\n\z/ ? 0 : 1)' "$WORK/out" ||
  fail "expected whole lines of the killed client, its line break, then the next client; got $(wc -c < "$WORK/out") bytes ending in: $(tail -c 40 "$WORK/out" | od -c | head -3)"
echo "relay_killed_client: ok"
