#!/usr/bin/env bash
# One live server per pipe: a second copy fails with "Could Not Create Pipe"
# and exit status 255 while the first goes on; after the first has ended, a
# client that opens the FIFO left behind waits until a new server lets it in.
source "$(dirname "$0")/lib/e2e.sh"

start_relay
timeout 20 "$VELLIX" > "$WORK/second-out" 2> "$WORK/second-err"
status=$?
[ "$status" -eq 255 ] || fail "second copy ended with $status, expected 255"
grep -q "Could Not Create Pipe" "$WORK/second-err" || fail "second copy did not say \"Could Not Create Pipe\""
serve_client "printf 'first still serves\n' > '$FIFO'"
stop_relay TERM
[ "$VELLIX_STATUS" -eq 0 ] || fail "exit code $VELLIX_STATUS after SIGTERM"
printf 'first still serves\r\n\r\n' > "$WORK/expected"
same_bytes "$WORK/expected" "$WORK/out" "the first copy's output"

[ -p "$FIFO" ] || fail "the FIFO did not outlive the server"
sh -c "printf 'waited\n' > '$FIFO'" &
early=$!
wait_waiting_in_open "$early" "a client with no server running did not wait in its open"
start_relay "$WORK/out2" "$WORK/err2"
wait_for 10 "the waiting client to be let in" gone "$early"
stop_relay TERM
printf 'waited\r\n\r\n' > "$WORK/expected2"
same_bytes "$WORK/expected2" "$WORK/out2" "the waiting client's text"
echo "relay_single_copy: ok"
