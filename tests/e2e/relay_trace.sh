#!/usr/bin/env bash
# OS2_TRACE read by the real program at start-up: the channels it names write
# their lines to standard error (the pipe's in the relay, the queue's messages
# with a window on the headless display), no other channel writes, and with
# the setting unset nothing is written beyond the program's own lines.
source "$(dirname "$0")/lib/e2e.sh"

TRACE_LINE='^vellix: (msg|paint|present|pipe|x11|idle|error) [0-9]+: '

# The relay with OS2_TRACE=pipe: the pipe's life, and nothing of the others.
OS2_TRACE=pipe start_relay
serve_client "printf 'hello\n' > '$FIFO'"
stop_relay TERM
[ "$VELLIX_STATUS" -eq 0 ] || fail "exit code $VELLIX_STATUS after SIGTERM"
grep -q "^vellix: pipe [0-9]*: made $FIFO " "$WORK/err" || fail "no trace of the pipe being made"
# Read from the FIFO (named by the pipe) or from the pipe file (by handle).
grep -Eq "^vellix: pipe [0-9]+: read [^:]+: 6 bytes$" "$WORK/err" || fail "no trace of the client's 6 bytes"
grep -Eq "^vellix: pipe [0-9]+: (read VELLIX: end of file|state 0x40000000: closing)" "$WORK/err" ||
  fail "no trace of the client going"
grep -Ev '^vellix: pipe ' "$WORK/err" | grep -Eq "$TRACE_LINE" && fail "a channel that was not named wrote"
printf 'hello\r\n\r\n' | same_bytes /dev/stdin "$WORK/out" "the relayed bytes with tracing on"

# Unset: the relay's one line about the missing display and nothing else.
unset OS2_TRACE
start_relay
serve_client "printf 'hello\n' > '$FIFO'"
stop_relay TERM
[ "$(wc -l < "$WORK/err")" -eq 1 ] || fail "more on standard error than the no-display line with OS2_TRACE unset"

# A window on the headless display with OS2_TRACE=msg: the messages sent to
# build it (a headless run dispatches only paints, which are the paint
# channel's); nothing of the pipe.
: > "$WORK/err"
OS2_DISPLAY=headless OS2_TRACE=msg "$VELLIX" > "$WORK/out" 2> "$WORK/err" &
VELLIX_PID=$!
wait_for_pipe "$VELLIX_PID" "the program with a headless window"
serve_client "printf 'hello\n' > '$FIFO'"
stop_relay TERM
grep -q "^vellix: msg [0-9]*: send 0x1 to 0x" "$WORK/err" || fail "no trace of WM_CREATE sent"
grep -Ev '^vellix: msg ' "$WORK/err" | grep -Eq "$TRACE_LINE" && fail "a channel that was not named wrote"

# The same window without the setting: no trace line.
: > "$WORK/err"
OS2_DISPLAY=headless "$VELLIX" > "$WORK/out" 2> "$WORK/err" &
VELLIX_PID=$!
wait_for_pipe "$VELLIX_PID" "the program with a headless window"
serve_client "printf 'hello\n' > '$FIFO'"
stop_relay TERM
grep -Eq "$TRACE_LINE" "$WORK/err" && fail "trace lines with OS2_TRACE unset"
echo "relay_trace: ok"
