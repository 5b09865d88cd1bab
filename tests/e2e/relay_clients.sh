#!/usr/bin/env bash
# The relay without a display: real shell clients one after another, each
# ended by exactly one line break; an empty client; a client that waits in
# its first write while another is connected; a hundred clients; text with
# percent signs and format directives printed literally.
source "$(dirname "$0")/lib/e2e.sh"

start_relay
[ "$(grep -c . "$WORK/err")" -eq 1 ] || fail "expected one line on standard error"
grep -qF "no display, so no window: relaying \\PIPE\\VELLIX ($FIFO) to standard output" "$WORK/err" ||
  fail "the no-display line does not say where the pipe is"

expected="$WORK/expected"
: > "$expected"
serve_client "printf 'hello\nworld' > '$FIFO'"
printf 'hello\r\nworld\r\n' >> "$expected"
serve_client "seq 1 5 > '$FIFO'"
printf '1\r\n2\r\n3\r\n4\r\n5\r\n\r\n' >> "$expected"
serve_client ": > '$FIFO'"
printf '\r\n' >> "$expected"
serve_client "printf '%s\n' '100% %d %s %n %x %% %999999s' > '$FIFO'"
printf '%s\r\n\r\n' '100% %d %s %n %x %% %999999s' >> "$expected"
serve_client "printf 'crlf\r\n' > '$FIFO'"
printf 'crlf\r\r\n\r\n' >> "$expected"
# While one client is connected, the next one's open goes through, and it
# waits in its first write for its turn.
exec 3> "$FIFO"
printf 'held' >&3
wait_taken_in 3
sh -c "printf 'next\n' > '$FIFO'" 3>&- &
next=$!
wait_waiting_to_write "$next" "a second client got in while the first was connected"
printf ' open\n' >&3
exec 3>&-
wait_for 10 "the waiting client to be let in" gone "$next"
printf 'held open\r\n\r\nnext\r\n\r\n' >> "$expected"
for i in $(seq 1 100); do
  serve_client "printf 'client %s\n' $i > '$FIFO'"
  printf 'client %s\r\n\r\n' "$i" >> "$expected"
done

stop_relay TERM
[ "$VELLIX_STATUS" -eq 0 ] || fail "exit code $VELLIX_STATUS after SIGTERM, expected 0"
same_bytes "$expected" "$WORK/out" "the clients' text"
echo "relay_clients: ok"
