#!/usr/bin/env bash
# Bad and big input through the pipe, without a display: the relay prints
# every byte it is given unchanged (LF as CR LF) whatever the bytes are, stays
# small, and serves the next client afterwards.
#   - every byte value but zero, random bytes, form feeds, a tab storm,
#     invalid and overlong UTF-8, terminal escape sequences: byte for byte;
#   - runs of zero bytes and random bytes with zeros: every zero byte is
#     dropped, every other byte printed as sent;
#   - one line without a line feed (20 MB; 100 MB in make soak) and one
#     client's 64 MB of lines (1 GB in make soak) into a counting sink,
#     checked by digest, with the relay's peak resident size printed.
source "$(dirname "$0")/lib/e2e.sh"

start_relay
: > "$WORK/expected"
send() {  # send NAME: the client writes $WORK/NAME; its printed form is expected
  client 60 sh -c 'cat "$1" > "$2"' sh "$WORK/$1" "$FIFO"
  as_printed_client "$WORK/$1" >> "$WORK/expected"
}

perl -e 'print map { chr } (1 .. 255) for 1 .. 16' > "$WORK/all_bytes"
head -c 4M /dev/urandom | tr -d '\000' > "$WORK/random"
perl -e 'print "page\f" x 10000, "\f" x 10000, "\n"' > "$WORK/form_feeds"
perl -e 'print "\t" x 200000, "end of the tabs\n", "a\tb\t\tc\n" x 10000' > "$WORK/tabs"
# Invalid, overlong and truncated UTF-8, surrogates, lone continuation bytes,
# bytes that never occur in UTF-8, and a few well-formed sequences between.
perl -e 'print "\xC0\x80 \xC1\xBF \xE0\x80\x80 \xF0\x80\x80\x80 \xF8\x88\x80\x80\x80 \xFC\x84\x80\x80\x80\x80",
  " \xED\xA0\x80 \xED\xBF\xBF \x80\xBF \xFE\xFF \xC3 \xE2\x82 \xF0\x9F\x98 ok: \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\n"
  x 2000' > "$WORK/utf8"
# Clear screen, cursor moves, a scrolling region, colours, window title and
# clipboard requests, a terminal reset, bells, a device status query and an
# unterminated sequence at the end.
perl -e 'print "\e[2J\e[H\e[10;20H\e[5;10r\e[31;1;5mred\e[0m\e]0;title\a\e]52;c;aGk=\a\ec\a\a\e[6n\e[?1049h\e(0lqk\e(B\eP1\$r\e\\\n" x 2000, "\e["' > "$WORK/escapes"
for name in all_bytes random form_feeds tabs utf8 escapes; do send "$name"; done
printf 'after the bad input\n' > "$WORK/after"
send after

# Zero bytes: everything but the zeros is printed, in order; the relay then
# still serves.
perl -e 'print "before", "\0" x 100000, "after\n", ("x\0" x 50000), "\n"' > "$WORK/zeros"
head -c 4M /dev/urandom > "$WORK/random_zeros"
printf 'after the zeros\n' > "$WORK/after_zeros"
stop_and_restart() {
  wait_for 30 "the relay to print every client" relay_asleep
  stop_vellix TERM
  [ "$VELLIX_STATUS" -eq 0 ] || fail "exit status $VELLIX_STATUS after SIGTERM"
}
stop_and_restart
same_bytes "$WORK/expected" "$WORK/out" "bad input byte for byte"
note "bad input: $(stat -c %s "$WORK/expected") bytes printed as sent"

start_relay "$WORK/out_zeros"
client 60 sh -c 'cat "$1" > "$2"' sh "$WORK/zeros" "$FIFO"
client 60 sh -c 'cat "$1" > "$2"' sh "$WORK/random_zeros" "$FIFO"
client 10 sh -c 'cat "$1" > "$2"' sh "$WORK/after_zeros" "$FIFO"
stop_and_restart
for name in zeros random_zeros after_zeros; do
  tr -d '\000' < "$WORK/$name" | as_printed_client
done > "$WORK/expected_zeros"
same_bytes "$WORK/expected_zeros" "$WORK/out_zeros" "zero bytes dropped, every other byte kept"
note "zero bytes: dropped, every other byte printed as sent, the next client whole"

# Big: one long line and one client's many lines, into a counting sink.
line_mb=$(full && echo 100 || echo 20)
lines_mb=$(full && echo 1024 || echo 64)
start_relay_into "tee >(wc -c > '$WORK/count') | md5sum > '$WORK/md5'"
started=$(date +%s%N)
client 120 sh -c 'head -c "$1" /dev/zero | tr "\000" "L" > "$2"' sh "$((line_mb << 20))" "$FIFO"
lines=$(( (lines_mb << 20) / 64 ))  # each line is 64 bytes with its line feed
format='%012.0f the quick brown fox jumps over the lazy dog 012345'
client 600 sh -c 'seq -f "$1" 1 "$2" > "$3"' sh "$format" "$lines" "$FIFO"
elapsed=$(( ($(date +%s%N) - started) / 1000000 ))
rss=$(peak_rss_kb "$VELLIX_PID")
wait_for 30 "the relay to print every client" relay_asleep
stop_vellix TERM
[ "$VELLIX_STATUS" -eq 0 ] || fail "exit status $VELLIX_STATUS after SIGTERM"
wait_for 30 "the sink to finish counting" test -s "$WORK/md5"
expected_md5=$( { head -c "$((line_mb << 20))" /dev/zero | tr '\000' 'L'; printf '\r\n';
  seq -f "$format"$'\r' 1 "$lines"; printf '\r\n'; } | md5sum)
expected_count=$(( (line_mb << 20) + 2 + lines * 65 + 2 ))
[ "$(cat "$WORK/count")" -eq "$expected_count" ] ||
  fail "big clients: $(cat "$WORK/count") bytes printed, $expected_count expected"
[ "$(cat "$WORK/md5")" = "$expected_md5" ] || fail "big clients: the printed bytes differ from those sent"
check_rss "$rss" 65535 "peak resident size ${rss} kB for a relay that holds no text"
note "ok: a ${line_mb} MB line and ${lines_mb} MB of lines in ${elapsed} ms, peak RSS ${rss} kB"
