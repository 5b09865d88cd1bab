#!/usr/bin/env bash
# Bytes of every value and invalid UTF-8 pass without a crash; every value
# but zero arrives as sent, and a zero byte is dropped without losing the
# bytes after it in the same read.
source "$(dirname "$0")/lib/e2e.sh"

perl -e 'print map { chr } 1 .. 255' > "$WORK/values"
printf '\xff\xfe\xc3\x28\xe2\x82\n\xf0\x9f\x98\x80ok\xed\xa0\x80\n' > "$WORK/invalid"
head -c 200000 /dev/urandom > "$WORK/random"

start_relay
expected="$WORK/expected"
serve_client "cat '$WORK/values' > '$FIFO'"
as_printed "$WORK/values" > "$expected"
printf '\r\n' >> "$expected"
serve_client "cat '$WORK/invalid' > '$FIFO'"
as_printed "$WORK/invalid" >> "$expected"
printf '\r\n' >> "$expected"
serve_client "perl -e 'print map { chr } 0 .. 255' > '$FIFO'"
as_printed "$WORK/values" >> "$expected"
printf '\r\n' >> "$expected"
serve_client "printf 'a\\0b\\nc\\n' > '$FIFO'"
printf 'ab\r\nc\r\n\r\n' >> "$expected"
serve_client "printf '\\0\\0\\0x\\0\\0' > '$FIFO'"
printf 'x\r\n' >> "$expected"
serve_client "cat '$WORK/random' > '$FIFO'"
tr -d '\000' < "$WORK/random" | as_printed >> "$expected"
printf '\r\n' >> "$expected"
serve_client "printf 'still here\n' > '$FIFO'"
printf 'still here\r\n\r\n' >> "$expected"

stop_relay TERM
[ "$VELLIX_STATUS" -eq 0 ] || fail "exit code $VELLIX_STATUS after SIGTERM (a crash?)"
same_bytes "$expected" "$WORK/out" "bytes of every value, invalid UTF-8 and zero bytes"
echo "relay_bytes: ok"
