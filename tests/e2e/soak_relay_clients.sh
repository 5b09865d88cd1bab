#!/usr/bin/env bash
# Many clients one after another, each its own process: every client's text
# arrives whole and in order, followed by its own line break, whatever it
# sends (nothing at all, no final line feed, lines longer than a read, percent
# signs), and no client waits or is cut off. 1,000 clients in make test,
# 10,000 in make soak.
#
# A client that comes while the program listens must be answered (the path
# moved on to a fresh FIFO) before it is gone and the next one opens the path;
# on a machine whose every core is busy the program can be kept from running
# for longer than a short client lives, and the next client then shares the
# FIFO and the line break of the one before. Such merges are counted and
# allowed up to 1% (SOAK_MERGES_ALLOWED); any lost, added or reordered byte
# other than a missing client line break fails.
source "$(dirname "$0")/lib/soak_common.sh"

clients=${SOAK_CLIENTS:-$(full && echo 10000 || echo 1000)}
start_relay
long=$(printf '%0190d' 0)
: > "$WORK/expected"
started=$(date +%s%N)
for ((i = 1; i <= clients; i++)); do
  case $((i % 6)) in
    0) text="" ;;
    1) text="client $i"$'\n' ;;
    2) text="client $i without a line feed" ;;
    3) text="client $i a"$'\n'"client $i b"$'\n' ;;
    4) text="client $i $long"$'\n' ;;
    5) text="client $i 100% %s %n %%"$'\n' ;;
  esac
  # An external printf: the shell opens the FIFO in the child, as for any
  # program whose output is redirected.
  timeout 10 /usr/bin/printf '%s' "$text" > "$FIFO"
  rc=$?
  [ $rc -eq 0 ] || fail "client $i could not write (exit status $rc, 124: timed out, 141: broken pipe)"
  crlf=${text//$'\n'/$'\r\n'}
  printf '%s\r\n' "$crlf" >> "$WORK/expected"
done
elapsed=$(( ($(date +%s%N) - started) / 1000000 ))
# Every client has closed; the relay needs a moment to read the last one.
expected_size=$(stat -c %s "$WORK/expected")
printed_all() { [ "$(stat -c %s "$WORK/out")" -ge $((expected_size - 4096)) ]; }
wait_until 20 "the relay to print every client" printed_all
sleep 0.2
rss=$(peak_rss_kb "$VELLIX_PID")
stop_vellix TERM
[ "$VELLIX_STATUS" -eq 0 ] || fail "exit status $VELLIX_STATUS after SIGTERM, expected 0"
if ! cmp -s "$WORK/expected" "$WORK/out"; then
  # Only whole client line breaks may be missing: with every CR LF taken out
  # the text must be the same, and there may only be fewer of them.
  perl -0777 -pe 's/\r\n//g' "$WORK/expected" > "$WORK/expected.text"
  perl -0777 -pe 's/\r\n//g' "$WORK/out" > "$WORK/out.text"
  same_bytes "$WORK/expected.text" "$WORK/out.text" "the text of $clients clients in order"
fi
breaks() { grep -c $'\r$' "$1"; }
merges=$(( $(breaks "$WORK/expected") - $(breaks "$WORK/out") ))
allowed=${SOAK_MERGES_ALLOWED:-$((clients / 100))}
[ "$merges" -ge 0 ] || fail "$((-merges)) line breaks more than the clients sent and left"
[ "$merges" -le "$allowed" ] || fail "$merges of $clients clients merged into the one before (at most $allowed allowed)"
note "ok: $clients clients in ${elapsed} ms, $(stat -c %s "$WORK/out") bytes, $merges merged, peak RSS ${rss} kB"
