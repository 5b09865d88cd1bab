#!/usr/bin/env bash
# Large clients: 10 MB byte for byte (every LF as CR LF), a 5 MB line without
# a line feed, and a megabyte written by a client that closes at once: what
# is still in the pipe when the client closes must not be lost.
source "$(dirname "$0")/lib/e2e.sh"

# Text without zero bytes (the relay drops zero bytes).
head -c 12000000 /dev/urandom | tr -d '\000' | head -c 10485760 > "$WORK/ten"
[ "$(wc -c < "$WORK/ten")" -eq 10485760 ] || fail "could not make the test data"
perl -e 'print "L" x 5000000' > "$WORK/line"
head -c 1048576 /dev/zero | tr '\000' 'm' > "$WORK/mega"

start_relay
expected="$WORK/expected"
serve_client "cat '$WORK/ten' > '$FIFO'"
as_printed "$WORK/ten" > "$expected"
printf '\r\n' >> "$expected"
serve_client "cat '$WORK/line' > '$FIFO'"
cat "$WORK/line" >> "$expected"
printf '\r\n' >> "$expected"
# One write of the whole megabyte, then the close: the pipe is full then.
serve_client "perl -e 'open(my \$f, \">\", \"$FIFO\") or die; syswrite(\$f, \"m\" x 1048576) == 1048576 or die; close(\$f)'"
cat "$WORK/mega" >> "$expected"
printf '\r\n' >> "$expected"
serve_client "printf 'after\n' > '$FIFO'"
printf 'after\r\n\r\n' >> "$expected"

stop_relay TERM
[ "$VELLIX_STATUS" -eq 0 ] || fail "exit code $VELLIX_STATUS after SIGTERM"
same_bytes "$expected" "$WORK/out" "the large clients' bytes"
echo "relay_bulk: ok"
