#!/usr/bin/env bash
# Bytes of every value and invalid UTF-8 pass without a crash; every value
# but zero arrives as sent (a zero byte ends the printing of its read, so the
# client with zero bytes is only checked for what must survive it).
source "$(dirname "$0")/lib/relay_common.sh"

perl -e 'print map { chr } 1 .. 255' > "$WORK/values"
printf '\xff\xfe\xc3\x28\xe2\x82\n\xf0\x9f\x98\x80ok\xed\xa0\x80\n' > "$WORK/invalid"

start_relay
expected="$WORK/expected"
client "cat '$WORK/values' > '$FIFO'"
as_printed "$WORK/values" > "$expected"
printf '\r\n' >> "$expected"
client "cat '$WORK/invalid' > '$FIFO'"
as_printed "$WORK/invalid" >> "$expected"
printf '\r\n' >> "$expected"
client "perl -e 'print map { chr } 0 .. 255' > '$FIFO'"
client "head -c 200000 /dev/urandom > '$FIFO'"
client "printf 'still here\n' > '$FIFO'"

stop_relay TERM
[ "$RELAY_STATUS" -eq 0 ] || fail "exit code $RELAY_STATUS after SIGTERM (a crash?)"
head -c "$(wc -c < "$expected")" "$WORK/out" > "$WORK/start"
same_bytes "$expected" "$WORK/start" "bytes of every value and invalid UTF-8"
tail -c 14 "$WORK/out" > "$WORK/end"
printf 'still here\r\n\r\n' > "$WORK/end-expected"
same_bytes "$WORK/end-expected" "$WORK/end" "the client after the zero bytes"
echo "relay_bytes: ok"
