#!/usr/bin/env bash
# From other machines, with socat: a listener on loopback opens the pipe for
# each connection, so each sender is one client and its text comes whole
# with its line break, even with several sending at once.
source "$(dirname "$0")/lib/e2e.sh"
P=$FIFO

need_tools socat
start_relay
need_pipe_file
socat -u TCP-LISTEN:0,bind=127.0.0.1,fork,reuseaddr OPEN:"$P",wronly 2> "$WORK/socat-err" &
listener=$!
port=""
listening() {
  port=$(ss -Hltnp 2>/dev/null | awk -v pid="pid=$listener," 'index($0, pid) { split($4, a, ":"); print a[2]; exit }')
  [ -n "$port" ]
}
wait_for 5 "socat to listen" listening
senders=()
for s in $(seq 1 6); do
  ( for line in 1 2 3; do printf 'sender %s line %s of 3 ' "$s" "$line"; sleep 0.01; done; echo end ) |
    socat -u - TCP:127.0.0.1:"$port" &
  senders+=($!)
done
for pid in "${senders[@]}"; do wait "$pid" || fail "a sender failed"; done
wait_relay_idle
kill "$listener"
wait "$listener" 2> /dev/null
stop_relay TERM
for s in $(seq 1 6); do
  grep -qx "sender $s line 1 of 3 sender $s line 2 of 3 sender $s line 3 of 3 end"$'\r' "$WORK/out" ||
    fail "sender $s did not come whole on a line of its own: $(grep -c . "$WORK/out") lines: $(head -c 600 "$WORK/out" | cat -A)"
done
echo "relay_pipe_file_socat: ok"
