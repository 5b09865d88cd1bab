#!/usr/bin/env bash
# Save As in the window under real faults:
#   - a close request (SIGTERM) while a slow save is under way (each write
#     slowed by strace, as on a slow or network disk): the save is finished,
#     then the program ends with status 0, the whole text in the file and no
#     temporary file beside it;
#   - a file size limit set from outside (prlimit) below the text: the save
#     fails with "Error writing file", the program goes on, nothing is left.
source "$(dirname "$0")/lib/e2e.sh"
start_display
need_ocr
need_tools strace prlimit

temporaries() { find "$WORK" -maxdepth 1 -name ".$1.*~"; }
temporary_growing() {  # temporary_growing NAME BYTES: a temporary of at least that size
  local t
  t=$(temporaries "$1" | head -1)
  [ -n "$t" ] && [ "$(stat -c %s "$t" 2>/dev/null || echo 0)" -ge "$2" ]
}
traced() { [ "$(awk '/^TracerPid:/ {print $2}' "/proc/$1/status" 2>/dev/null)" != 0 ]; }

start_window
seq -f 'line %06.0f of a save that takes a while' 1 40000 > "$FIFO"
wait_for 30 "the program to take the text" relay_asleep
{ seq -f 'line %06.0f of a save that takes a while' 1 40000; echo; } | sed 's/$/\r/' > "$WORK/expected"
strace -qq -o /dev/null -e trace=write -e inject=write:delay_enter=20ms -p "$VELLIX_PID" 2>/dev/null &
E2E_PIDS+=("$!")
wait_for 10 "strace to attach" traced "$VELLIX_PID"
save_as "$WORK/slow.txt"
# A tenth of the text written (about a second): the save is well under way.
wait_for 30 "the save to get going" temporary_growing slow.txt 170000
kill -TERM "$VELLIX_PID"
t0=$(date +%s%N)
wait_window_exit 40
took=$(( ($(date +%s%N) - t0) / 1000000 ))
[ "$VELLIX_STATUS" -eq 0 ] || fail "exit status $VELLIX_STATUS after a close request during a save, expected 0"
[ -z "$(temporaries slow.txt)" ] || fail "a temporary file was left: $(temporaries slow.txt)"
[ -f "$WORK/slow.txt" ] || fail "the save was lost: no $WORK/slow.txt"
same_bytes "$WORK/expected" "$WORK/slow.txt" "the file saved while the close request waited"
note "SIGTERM during a slow save: the save finished, status 0, ended ${took} ms after the request"

start_window
seq -f 'line %07.0f of a save beyond the file size limit' 1 60000 > "$FIFO"
wait_for 30 "the program to take the text" relay_asleep
prlimit --fsize=1000000 --pid "$VELLIX_PID" || fail "prlimit could not set the limit"
save_as "$WORK/big.txt"
wait_for_screen 20 "Error writing file"
vellix_alive || fail "the program ended at the file size limit"
screen_says "saved to file" && fail "a save beyond the file size limit was reported as saved"
keys Return
[ -z "$(temporaries big.txt)" ] || fail "a temporary file was left: $(temporaries big.txt)"
[ ! -e "$WORK/big.txt" ] || fail "a partial file was put in place"
kill -TERM "$VELLIX_PID"
wait_window_exit 10
[ "$VELLIX_STATUS" -eq 0 ] || fail "exit status $VELLIX_STATUS after a failed save, expected 0"
note "file size limit: \"Error writing file\", the program went on, nothing left"
note "ok"
