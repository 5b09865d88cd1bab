#!/usr/bin/env bash
# Faults with the window up:
#   - a client that opens the pipe and never writes: the menus and the About
#     box still work meanwhile;
#   - Save As to a full disk (a 64 kB tmpfs, as root) and into a directory
#     that cannot be written (a read-only tmpfs as root, mode 555 otherwise):
#     the error boxes ("Error writing file", "Error opening file"), never
#     "Data saved to file", and no file in the read-only directory;
#   - memory exhausted in the console layer (VELLIX_FAIL_ALLOC_AFTER): the
#     "Out Of Memory!" box, and exit status 1 once the main window is closed;
#   - memory really exhausted (a real `ulimit -v`, then a flood), the program
#     started with handles 0-2 closed: the same box and status 1;
#   - the X server killed during a flood: the program ends within a second
#     with a line on standard error and no core dump.
source "$(dirname "$0")/lib/e2e.sh"
start_display
need_ocr

start_window
seq -f 'line %06.0f of the text to save' 1 5000 > "$FIFO"

# The silent client.
sh -c 'exec 3> "$1"; exec sleep 60' sh "$FIFO" &
silent=$!
E2E_PIDS+=("$silent")
wait_for 5 "the silent client to be connected" test -e "/proc/$silent/fd/3"
click_menu Help
wait_for 5 "the Help menu while a client holds the pipe" menu_is_open Help
click_menu About
wait_for_screen 5 "Redirect the output"
xdotool key Return
alive "$silent" || fail "the silent client was gone before the menus were tried"
kill "$silent"
note "a silent client holds the pipe: menus and the About box work"

# Root may write anywhere a mode forbids: a read-only mount stands in for the
# directory without write permission, and needs mounting rights (a container
# may have none: those cases are then said to be left out).
mkdir "$WORK/full" "$WORK/readonly"
if [ "$(id -u)" -eq 0 ]; then
  if mount -t tmpfs -o size=64k tmpfs "$WORK/full" 2>/dev/null; then
    E2E_MOUNTS+=("$WORK/full")
    head -c 40k /dev/zero > "$WORK/full/filler"
  else
    note "no mounting here: the full-disk case is left out"
    rmdir "$WORK/full"
  fi
  if mount -t tmpfs -o ro,size=64k tmpfs "$WORK/readonly" 2>/dev/null; then
    E2E_MOUNTS+=("$WORK/readonly")
  else
    note "no mounting here: the read-only directory case is left out"
    rmdir "$WORK/readonly"
  fi
else
  rmdir "$WORK/full"
  note "not root: the full-disk case is left out"
  chmod 555 "$WORK/readonly"
fi
if [ -d "$WORK/full" ]; then
  save_as "$WORK/full/saved.txt"
  wait_for_screen 10 "Error writing file"
  screen_says "saved to file" && fail "a save to a full disk was reported as saved"
  xdotool key Return
  note "full disk: \"Error writing file\""
fi
if [ -d "$WORK/readonly" ]; then
  save_as "$WORK/readonly/saved.txt"
  wait_for_screen 10 "Error opening file"
  screen_says "saved to file" && fail "a save into a read-only directory was reported as saved"
  xdotool key Return
  [ ! -e "$WORK/readonly/saved.txt" ] || fail "a file was made in the read-only directory"
  note "directory without write permission: \"Error opening file\", no file"
fi
vellix_alive || fail "the program ended after the failed saves"
stop_vellix TERM
wait_window_exit 5

# Memory running out in the console layer while text comes in.
start_window VELLIX_FAIL_ALLOC_AFTER=300
seq 1 100000 > "$FIFO" &
wait_for_screen 10 "Out Of Memory!"
title_shown "SYSTEM ERROR" || fail "the out-of-memory box lacks its caption"
xdotool key Return
wait_for 10 "the out-of-memory box to close" eval '! screen_says "Out Of Memory!"'
vellix_alive || fail "the program ended before its main window was closed"
click_menu File
wait_for 5 "the File menu after the out-of-memory box" menu_is_open File
click_menu Exit
wait_window_exit 10
[ "$VELLIX_STATUS" -eq 1 ] || fail "exit status $VELLIX_STATUS after out of memory, expected 1"
note "out of memory: the box, then status 1 when the main window closed"

# Memory really running out: an address-space limit a little above what the
# program takes once started, a flood, and handles 0-2 closed at the start.
# Not in the sanitizer build, whose shadow memory needs terabytes of address
# space.
if [ -n "${VELLIX_SANITIZED:-}" ]; then
  note "real out of memory: left out in the sanitizer build"
else
  start_window
  started_kb=$(awk '/^VmSize/ {print $2}' "/proc/$VELLIX_PID/status")
  stop_vellix TERM
  wait_window_exit 5
  private_font_cache
  START_PREFIX="ulimit -v $((started_kb + 30000)); " START_REDIRECT="<&- >&- 2>&-" start_window
  for fd in 0 1 2; do
    [ "$(readlink "/proc/$VELLIX_PID/fd/$fd")" = /dev/null ] || fail "handle $fd is not the null device after a start with it closed"
  done
  yes "flood line 0123456789 abcdefghijklmnopqrstuvwxyz 0123456789 abcdefghijklmn" 2>/dev/null |
    head -c 1000M > "$FIFO" 2>/dev/null &
  E2E_PIDS+=("$!")
  wait_for_screen 30 "Out Of Memory!"
  # (The caption was read above; among the flood's lines OCR misses it.)
  save_artefact "$WORK/ocr.png" "${E2E_NAME}_real_limit_box.png"
  xdotool key Return
  wait_for 10 "the out-of-memory box to close (real limit)" eval '! screen_says "Out Of Memory!"'
  vellix_alive || fail "the program ended before its main window was closed (real limit)"
  click_menu File
  wait_for 5 "the File menu after the out-of-memory box (real limit)" menu_is_open File
  click_menu Exit
  wait_window_exit 10
  [ "$VELLIX_STATUS" -eq 1 ] || fail "exit status $VELLIX_STATUS after a real out of memory, expected 1"
  note "real out of memory (ulimit -v $((started_kb + 30000)) kB, handles 0-2 closed): the box, then status 1"
fi

# The X server killed under a flood.
start_window
taken=$(bytes_read "$VELLIX_PID")
timeout 60 sh -c 'yes "flood line" > "$1"' sh "$FIFO" 2>/dev/null &
E2E_PIDS+=("$!")
wait_for 10 "the program to be taking the flood" read_more "$VELLIX_PID" $((4 << 20)) "$taken"
kill -KILL "$XVFB_PID"
t0=$(date +%s%N)
wait_for 5 "the program to end with the X server" vellix_gone
took=$(( ($(date +%s%N) - t0) / 1000000 ))
VELLIX_PID=""
wait_for 5 "the terminal to close" gone "$TERMINAL_PID"
wait "$TERMINAL_PID" 2>/dev/null
status=$?
[ "$took" -le 1000 ] || fail "the program took ${took} ms to end after the X server died"
[ "$status" -ne 0 ] && [ "$status" -lt 128 ] || fail "exit status $status after the X server died (a signal or success)"
[ -s "$WORK/err" ] || fail "no message on standard error when the X server died"
note "X server killed: ended after ${took} ms with status $status: $(head -1 "$WORK/err" | tr -d '\r')"
note "ok"
