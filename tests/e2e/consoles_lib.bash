# Shared by the consoles end-to-end scripts: a private Xvfb, a private pipe
# directory, the program started in the background, screenshots, waiting, and
# closing an X window the way a window manager would (WM_DELETE_WINDOW).
# Sourced, not run; every script that sources it exits 77 when a tool is missing.

E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$E2E_DIR/../../scripts/xvfb.bash"
source "$E2E_DIR/lib/process_state.sh"
source "$E2E_DIR/lib/main_window.sh"
ARTEFACTS=${VELLIX_ARTEFACTS:-${TMPDIR:-/tmp}/vellix-artefacts}
mkdir -p "$ARTEFACTS"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vellix-e2e.XXXXXX")
PROGRAM_PIDS=()

skip() { echo "SKIP: $*"; exit 77; }
fail() {
  echo "FAIL: $*"
  [ -n "${DISPLAY:-}" ] && import -window root "$ARTEFACTS/consoles_failure.png" 2>/dev/null
  exit 1
}

need_tools() {
  local t
  for t in "$@"; do command -v "$t" >/dev/null 2>&1 || skip "$t is not installed"; done
  [ -n "${VELLIX:-}" ] && [ -x "$VELLIX" ] || skip "no program binary (VELLIX=${VELLIX:-})"
}

cleanup() {
  local p
  for p in "${PROGRAM_PIDS[@]}"; do kill "$p" 2>/dev/null; done
  xvfb_stop
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# Polls a command until it succeeds, for at most $1 seconds.
wait_until() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.05
  done
}

# A private Xvfb of the given size (scripts/xvfb.bash).
start_xvfb() {
  xvfb_start "${1:-1024x768}x24" "$WORK" 2>"$WORK/xvfb.err" || fail "$(cat "$WORK/xvfb.err")"
}

# The helper that asks a window to close, as a window manager's close button;
# the build puts it beside the program.
close_window_tool() {
  local tool
  tool=$(dirname "$VELLIX")/consoles_close_window
  [ -x "$tool" ] || fail "no close helper at $tool (built with the tests)"
  echo "$tool"
}
close_window() { "$(close_window_tool)" "$1"; }

export OS2_PIPE_DIR=$WORK/pipes
FIFO=$OS2_PIPE_DIR/VELLIX

# Starts the program with a terminal as its standard output, as when a user
# starts it from a shell: the run-time then passes text on at each line end
# (with a file or a pipe it would pass it on in 4096-byte pieces). RUNNER_PID
# is the terminal's holder (its exit code is the program's), PROGRAM_PID the
# program; WINDOW its main X window, MENU_ROW the row of its menu bar in it
# (lib/main_window.sh).
start_program() {
  local log=$1 end
  # exec: the terminal's shell (sh when SHELL is unset) becomes the program.
  script -qfec "exec '$VELLIX'" /dev/null </dev/null >"$log" 2>&1 &
  RUNNER_PID=$!
  PROGRAM_PIDS+=("$RUNNER_PID")
  end=$((SECONDS + 20))
  PROGRAM_PID=
  while [ -z "$PROGRAM_PID" ]; do
    PROGRAM_PID=$(pgrep -P "$RUNNER_PID" | head -1)
    [ $SECONDS -ge $end ] && fail "the program did not start; log: $(cat "$log")"
    sleep 0.05
  done
  PROGRAM_PIDS+=("$PROGRAM_PID")
  wait_until 20 xdotool search --pid "$PROGRAM_PID" || fail "no window of the program; log: $(cat "$log")"
  WINDOW=$(xdotool search --pid "$PROGRAM_PID" | head -1)
  locate_menu_bar "$WINDOW" 10 || fail "no menu bar drawn in the main window"
  MENU_Y=$((MENU_ROW + 10))
  COPY_XY="74 $((MENU_ROW + 59))" EXIT_XY="35 $((MENU_ROW + 87))"
}

# Waits at most $2 seconds for a background program to end; CODE is its exit
# code, or "timeout".
wait_exit() {
  local pid=$1 limit=$2
  CODE=timeout
  wait_until "$limit" bash -c "! kill -0 $pid" || return 0
  wait "$pid"
  CODE=$?
}

shot() { import -window root "$ARTEFACTS/$1.png"; }
screen_hash() { xwd -root -silent | md5sum | cut -d' ' -f1; }

# Waits until the screen stops changing (two equal grabs 0.2 s apart).
settle() {
  local a b end=$((SECONDS + 10))
  a=$(screen_hash)
  while :; do
    sleep 0.2
    b=$(screen_hash)
    [ "$a" = "$b" ] && return 0
    [ $SECONDS -ge $end ] && return 1
    a=$b
  done
}

# The clipboard's text (CR removed), as Edit > Copy left it.
clipboard_text() { xclip -selection clipboard -o 2>/dev/null | tr -d '\r'; }

# The menu bar and the items used here, in pixels of the main X window (the
# main frame fills it from its top-left corner); the rows are set by
# start_program from where the menu bar is drawn.
FILE_X=19 EDIT_X=57 WINDOWS_X=112 HELP_X=169
click() { xdotool mousemove --window "$WINDOW" "$1" "$2" click 1 2>/dev/null; sleep 0.2; }
menu_command() {  # menu x, then the item's x y
  click "$1" "$MENU_Y"
  click $2
}

# Real key events (XTEST) into the window that has the X focus; without a
# window manager the focus is given by hand.
# --sync: keys sent before the focus has arrived would be lost.
focus() { xdotool windowfocus --sync "$1" 2>/dev/null; }
# The started program has made its pipe.
pipe_ready() { [ -p "$FIFO" ] || { mountpoint -q "$(dirname "$FIFO")" && [ -f "$FIFO" ]; }; }
wait_for_pipe() { wait_until 10 pipe_ready || fail "no pipe at $FIFO"; }
keys() { xdotool key --delay 30 "$@" 2>/dev/null; }

# Screen expectations that allow the program its time: the screen comes to
# differ from a hash (then settles), or comes to equal one, within 5 seconds
# (or $2 seconds).
changes_from() {
  local end=$((SECONDS + 5))
  while [ "$(screen_hash)" = "$1" ]; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.05
  done
  settle
}
comes_to() {
  local end=$((SECONDS + ${2:-5}))
  until [ "$(screen_hash)" = "$1" ]; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.05
  done
}
# Alt and a menu's mnemonic, then waits until the pulled-down menu is on the screen.
open_menu() {  # open_menu KEY
  local before
  before=$(screen_hash)
  keys "$1"
  changes_from "$before" || fail "$1 opened no menu"
}
clipboard_has_text() { [ -n "$(clipboard_text)" ]; }
