# Shared by the reliability scripts (tests/e2e/soak_*.sh): runs the real
# binary as a user runs it, either as a plain relay (no display, standard
# output to a file or a sink) or in its window under a private Xvfb, with real
# shell clients writing into the FIFO. Every wait is bounded; every process
# started here and the temporary folder are gone when the script ends.
#
# SOAK_LEVEL=short (the default, for make test) keeps each case to seconds;
# SOAK_LEVEL=full (make soak) runs the same cases at full size.
# Sourced, not run.
source "$(dirname "${BASH_SOURCE[0]}")/process_state.sh"
source "$(dirname "${BASH_SOURCE[0]}")/main_window.sh"
source "$(dirname "${BASH_SOURCE[0]}")/font_cache.sh"
set -u

: "${VELLIX:?VELLIX must name the vellix binary}"
if [ ! -x "$VELLIX" ]; then
  echo "FAIL: no binary at $VELLIX" >&2
  exit 1
fi
SOAK_LEVEL=${SOAK_LEVEL:-short}
SOAK_NAME=$(basename "$0" .sh)
SOAK_SOURCE=${VELLIX_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)}
ARTEFACTS=${VELLIX_ARTEFACTS:-}

WORK=$(mktemp -d "${TMPDIR:-/tmp}/vellix-soak-XXXXXX")
chmod 755 "$WORK"  # other users may look in (the security cases need it)
export OS2_PIPE_DIR="$WORK/pipe"
FIFO="$OS2_PIPE_DIR/VELLIX"
unset OS2_DISPLAY
VELLIX_PID=""
SOAK_PIDS=()     # helpers started in the background, ended at exit
SOAK_MOUNTS=()   # mounts made by the script, undone at exit

soak_cleanup() {
  local pid
  for pid in "${SOAK_PIDS[@]}" $VELLIX_PID; do
    [ -n "$pid" ] || continue
    kill -KILL "$pid" 2>/dev/null
  done
  for pid in "${SOAK_PIDS[@]}" $VELLIX_PID; do
    wait "$pid" 2>/dev/null
  done
  local m
  for m in "${SOAK_MOUNTS[@]}"; do umount -l "$m" 2>/dev/null; done
  chmod -R u+rwx "$WORK" 2>/dev/null
  # SOAK_KEEP=DIR keeps the work folder of a run for a person to look at.
  if [ -n "${SOAK_KEEP:-}" ]; then
    rm -rf "$SOAK_KEEP" && mv "$WORK" "$SOAK_KEEP"
  fi
  rm -rf "$WORK"
}
trap soak_cleanup EXIT
trap 'exit 130' INT TERM HUP

fail() {
  echo "FAIL: $SOAK_NAME: $*" >&2
  local f
  for f in "$WORK/err" "$WORK/tty"; do
    if [ -s "$f" ]; then
      echo "--- $(basename "$f") of the program:" >&2
      head -c 2000 "$f" | cat -v >&2
      echo >&2
    fi
  done
  exit 1
}
note() { echo "$SOAK_NAME: $*"; }
full() { [ "$SOAK_LEVEL" = full ]; }

# wait_until SECONDS DESCRIPTION COMMAND...: polls the command every 20 ms.
wait_until() {
  local seconds=$1 what=$2
  shift 2
  local end=$(( $(date +%s%N) / 1000000 + seconds * 1000 ))
  while ! "$@"; do
    [ $(( $(date +%s%N) / 1000000 )) -lt $end ] || fail "timed out after ${seconds}s waiting for: $what"
    sleep 0.02
  done
}

alive() { kill -0 "$1" 2>/dev/null; }
vellix_alive() { [ -n "$VELLIX_PID" ] && alive "$VELLIX_PID"; }
fifo_ready() { [ -p "$FIFO" ] || { mountpoint -q "$(dirname "$FIFO")" && [ -f "$FIFO" ]; }; }

# Peak resident size of a live process, in kB.
peak_rss_kb() { awk '/^VmHWM:/ {print $2}' "/proc/$1/status" 2>/dev/null; }
# Checks a peak resident size against its bound, except in the sanitizer build
# (VELLIX_SANITIZED set), whose shadow memory and quarantine say nothing about
# the program's own use: there the figure is only printed.
#   check_rss KB BOUND_KB WHAT
check_rss() {
  if [ -n "${VELLIX_SANITIZED:-}" ]; then
    note "peak resident size $1 kB not held to ${2} kB in the sanitizer build"
  else
    [ "$1" -le "$2" ] || fail "$3"
  fi
}

# start_relay [STDOUT-FILE]: no display, standard output to the file (default
# $WORK/out), standard error to $WORK/err; returns once the pipe is served.
relay_serving() { fifo_ready && grep -q "no display" "$WORK/err" 2>/dev/null; }
start_relay() {
  local out=${1:-$WORK/out}
  : > "$WORK/err"  # else the wait below may read an earlier run's line
  env -u DISPLAY "$VELLIX" > "$out" 2> "$WORK/err" &
  VELLIX_PID=$!
  wait_until 10 "the relay serves the pipe" relay_serving_or_dead
  vellix_alive || fail "the relay ended at start-up"
}
relay_serving_or_dead() { relay_serving || ! vellix_alive; }

# True while the program sleeps in poll(2): it has nothing left to do, so
# every client that has ended has been printed (their bytes and hang-ups
# are on descriptors it polls, and poll does not sleep while one is ready).
relay_asleep() { asleep_in_poll "$VELLIX_PID"; }

# start_relay_into COMMAND: the relay's standard output goes into the command
# (a counting sink); VELLIX_PID is the relay's own process id.
start_relay_into() {
  local sink=$1
  : > "$WORK/err"
  exec {SOAK_SINK_FD}> >(eval "$sink")
  SOAK_PIDS+=($!)
  env -u DISPLAY "$VELLIX" >&"$SOAK_SINK_FD" 2> "$WORK/err" &
  VELLIX_PID=$!
  exec {SOAK_SINK_FD}>&-
  wait_until 10 "the relay serves the pipe" relay_serving_or_dead
  vellix_alive || fail "the relay ended at start-up"
}

# stop_vellix [SIGNAL]: asks the program to end and waits (10 s); the exit
# code is in VELLIX_STATUS.
stop_vellix() {
  local signal=${1:-TERM}
  kill "-$signal" "$VELLIX_PID" 2>/dev/null
  wait_until 10 "the program to end after SIG$signal" vellix_gone
  wait "$VELLIX_PID" 2>/dev/null
  VELLIX_STATUS=$?
  VELLIX_PID=""
}
vellix_gone() { ! vellix_alive; }

# wait_vellix SECONDS: waits for the program to end by itself; VELLIX_STATUS.
wait_vellix() {
  wait_until "$1" "the program to end" vellix_gone
  wait "$VELLIX_PID" 2>/dev/null
  VELLIX_STATUS=$?
  VELLIX_PID=""
}

# client SECONDS COMMAND: one client, run to its end within the time.
client() {
  local seconds=$1
  shift
  timeout "$seconds" "$@" || fail "client did not finish in ${seconds}s: $*"
}

# Files equal byte for byte, else a failure that says where they part.
same_bytes() {
  if ! cmp -s "$1" "$2"; then
    echo "--- $3: $(wc -c < "$1") bytes expected, $(wc -c < "$2") got" >&2
    cmp "$1" "$2" 2>&1 | head -1 >&2
    fail "$3"
  fi
}

# What the relay prints for one client's bytes: every LF as CR LF, then the
# client's own line break.
as_printed() { perl -0777 -pe 's/\n/\r\n/g; $_ .= "\r\n"' "$@"; }

# --- in a window ----------------------------------------------------------

# Re-runs the calling script under a private Xvfb unless it already is.
need_display() {
  if [ -z "${SOAK_UNDER_XVFB:-}" ]; then
    command -v xdotool >/dev/null 2>&1 || { echo "$SOAK_NAME: xdotool missing, skipped"; exit 77; }
    trap - EXIT
    rm -rf "$WORK"
    SOAK_UNDER_XVFB=1 exec bash "$SOAK_SOURCE/scripts/xvfb-run-test.sh" --screen "${SOAK_SCREEN:-1024x768x24}" \
      bash "$0" "$@"
  fi
}

# start_window [ENV...]: the program in its window, its standard output a
# terminal (as when started from one; the text then reaches the console at
# each line end), what reaches the terminal in $WORK/tty, standard error in
# $WORK/err. Returns once the main window is mapped, its menu bar drawn
# (MENU_LEFT, MENU_TOP: see lib/main_window.sh) and the FIFO exists.
# START_PREFIX (shell commands before the program, such as a ulimit) and
# START_REDIRECT (its redirections; standard error to $WORK/err by default)
# change how the program is started.
start_window() {
  env "$@" script -qfec "${START_PREFIX:-}exec $VELLIX ${START_REDIRECT:-2>$WORK/err}" /dev/null < /dev/null > "$WORK/tty" &
  SOAK_SCRIPT_PID=$!
  SOAK_PIDS+=("$SOAK_SCRIPT_PID")
  wait_until 10 "the program under its terminal" vellix_child_found
  wait_until 15 "the main window" main_window_shown
  locate_menu_bar "$MAIN_WINDOW" 10 || fail "no menu bar drawn in the main window"
  wait_until 10 "the FIFO" fifo_ready
}
vellix_child_found() {
  VELLIX_PID=$(pgrep -P "$SOAK_SCRIPT_PID" -x vellix | head -1)
  [ -n "$VELLIX_PID" ] || ! alive "$SOAK_SCRIPT_PID"
}
main_window_shown() {
  vellix_alive || fail "the program ended at start-up"
  MAIN_WINDOW=$(xdotool search --name "The Vellix Interface" 2>/dev/null | head -1)
  [ -n "$MAIN_WINDOW" ] && xdotool windowfocus --sync "$MAIN_WINDOW" 2>/dev/null
}
# The exit code of a windowed run comes through the terminal's script.
wait_window_exit() {
  wait_until "$1" "the program to end" vellix_gone
  VELLIX_PID=""
  wait_until 5 "the terminal to close" script_gone
  wait "$SOAK_SCRIPT_PID" 2>/dev/null
  VELLIX_STATUS=$?
}
script_gone() { ! alive "$SOAK_SCRIPT_PID"; }

# Screenshot of the whole screen (the program's windows and nothing else).
screenshot() { import -window root "$1" 2>/dev/null; }
save_artefact() {
  [ -n "$ARTEFACTS" ] || return 0
  mkdir -p "$ARTEFACTS"
  cp "$1" "$ARTEFACTS/$2"
}

# Keys to the program's window (it takes the X focus on its own).
keys() { xdotool key --clearmodifiers --delay 30 "$@"; }
type_text() { xdotool type --clearmodifiers --delay 10 "$1"; }

# Where things are, from the main frame's menu bar's top-left corner (the
# same whether the X window is the desktop or the frame itself): the File
# menu, its items. Dialogs are answered with their keys (they open in a
# different place in either case).
FILE_MENU=(19 10)
SAVE_AS_ITEM=(50 36)
SET_LINES_ITEM=(100 59)
# (no --sync: it waits for a motion that never comes when the pointer is
# already there)
click() { xdotool mousemove $((MENU_LEFT + $1)) $((MENU_TOP + $2)) sleep 0.05 click 1; }

# A region of the screen, placed from the menu bar as the clicks are, is all
# one colour: a pulled-down menu (204 grey) covers the console's text there.
region_is() {  # region_is X Y W H GREY
  local shot="$WORK/region.png"
  screenshot "$shot" || return 1
  local stats
  stats=$(convert "$shot" -crop "${3}x${4}+$((MENU_LEFT + $1))+$((MENU_TOP + $2))" \
    -format '%[fx:round(mean*255)] %[fx:standard_deviation]' info:)
  [ "$stats" = "$5 0" ]
}
menu_is_open() { region_is 150 37 40 10 204; }

# Milliseconds from a click on the File menu until it is on the screen, then closed again with Escape.
# What this measures includes the X server, xdotool and the screenshots, which a busy machine slows as much
# as the program; so a run first takes the same time with nothing arriving (idle_menu_ms), and a bound on
# the program's own delay applies to what a flood adds to that reference (menu_delay_within).
menu_open_ms() {  # menu_open_ms WHAT -> sets MENU_MS
  local t0
  t0=$(date +%s%N)
  click "${FILE_MENU[@]}"
  wait_until 5 "the File menu $1" menu_is_open
  MENU_MS=$(( ($(date +%s%N) - t0) / 1000000 ))
  xdotool key Escape
  wait_until 5 "the File menu to close" eval '! menu_is_open'
}
idle_menu_ms() {  # the slowest of three openings while nothing arrives -> sets IDLE_MENU_MS
  local round
  IDLE_MENU_MS=0
  for round in 1 2 3; do
    menu_open_ms "with nothing arriving"
    [ "$MENU_MS" -gt "$IDLE_MENU_MS" ] && IDLE_MENU_MS=$MENU_MS
  done
  note "the File menu was on the screen within ${IDLE_MENU_MS} ms with nothing arriving"
}
# The sanitizer build is several times slower by design: its figures are printed, not bounded.
menu_delay_within() {  # menu_delay_within LIMIT_MS TOOK_MS WHAT
  local added=$(( $2 - IDLE_MENU_MS ))
  note "the File menu took $2 ms $3, ${added} ms more than with nothing arriving"
  [ -n "${VELLIX_SANITIZED:-}" ] && return 0
  [ "$added" -le "$1" ] || fail "the File menu took ${added} ms longer to open $3 than with nothing arriving"
}

# The screen as text (OCR), for the texts of message boxes.
# Two readings of one screenshot: tesseract's automatic page layout loses a message box that stands on
# dense console text (it reads almost nothing of such a screen), while its sparse-text reading finds the
# words anywhere but can break the order of a layout. A text is on the screen when either reading has it;
# the "|" line between them keeps a phrase from matching across the two.
# tesseract's OpenMP threads spin while they wait for each other: on a machine whose cores are all busy one
# reading then takes minutes of CPU instead of half a second. One thread reads as fast on an idle machine.
export OMP_THREAD_LIMIT=1
screen_text() {
  local shot="$WORK/ocr.png"
  screenshot "$shot" && convert "$shot" -colorspace Gray -resize 200% "$WORK/ocr-big.png" || return 1
  tesseract "$WORK/ocr-big.png" stdout 2>/dev/null
  echo "|"
  tesseract "$WORK/ocr-big.png" stdout --psm 11 2>/dev/null
}
screen_says() { screen_text | tr -s ' \n' ' ' | grep -qF "$1"; }
# A failed wait for the screen leaves the last screenshot as an artefact.
wait_for_screen() {  # wait_for_screen SECONDS TEXT
  if ! ( wait_until "$1" "\"$2\" on the screen" screen_says "$2" ) 2>/dev/null; then
    save_artefact "$WORK/ocr.png" "${SOAK_NAME}_missing.png"
    fail "timed out after ${1}s waiting for \"$2\" on the screen"
  fi
}
# The same for one region of a screenshot already taken.
region_says() {  # region_says SHOT X Y W H TEXT
  convert "$1" -crop "${4}x${5}+${2}+${3}" -colorspace Gray -resize 300% "$WORK/ocr-region.png" &&
    tesseract "$WORK/ocr-region.png" stdout 2>/dev/null | tr -s ' \n' ' ' | grep -qF "$6"
}
# A window titled TEXT is up: its title drawn on the screen by us, or an X
# window of that name shown (framed by a window manager, which draws it).
title_shown() {  # title_shown TEXT
  local w
  for w in $(xdotool search --name "^$1\$" 2>/dev/null); do
    xwininfo -id "$w" 2>/dev/null | grep -q IsViewable && return 0
  done
  screen_says "$1"
}
need_ocr() { command -v tesseract >/dev/null 2>&1 || { echo "$SOAK_NAME: tesseract missing, skipped"; exit 77; }; }

# File > Set Lines Between Clears..., the number typed over the old one, OK.
set_line_limit() {
  click "${FILE_MENU[@]}"
  wait_until 5 "the File menu" menu_is_open
  click "${SET_LINES_ITEM[@]}"
  wait_for_screen 5 "Number Of Lines Between Clears"  # its entry's label, and the title when drawn
  xdotool type --delay 20 "$1"
  xdotool key alt+o  # OK, by its mnemonic
  wait_until 5 "the lines dialog to close" eval '! screen_says "Number Of Lines Between Clears"'
}

# File > Save As..., the full name typed, Return; then the box that reports
# the outcome is on the screen (checked by the caller) until dismissed.
save_as() {
  click "${FILE_MENU[@]}"
  wait_until 5 "the File menu" menu_is_open
  click "${SAVE_AS_ITEM[@]}"
  wait_for_screen 5 "Save as file name"
  xdotool type --delay 5 "$1"
  xdotool key Return
}
