# Shared by the relay's end-to-end scripts: runs the real binary with no
# display, its pipe in a private temporary directory, its standard output and
# standard error in files; clients are real shell commands writing into the
# FIFO. Sourced, not run.
source "$(dirname "${BASH_SOURCE[0]}")/process_state.sh"
source "$(dirname "${BASH_SOURCE[0]}")/font_cache.sh"
set -u

: "${VELLIX:?VELLIX must name the vellix binary}"
if [ ! -x "$VELLIX" ]; then
  echo "FAIL: no binary at $VELLIX" >&2
  exit 1
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/vellix-e2e-XXXXXX")
export OS2_PIPE_DIR="$WORK/pipe"
FIFO="$OS2_PIPE_DIR/VELLIX"
unset DISPLAY OS2_DISPLAY
RELAY=""
RELAY_STATUS=""

cleanup() {
  # Clients still waiting after a failure would wait forever in their open.
  local job
  for job in $(jobs -p); do [ "$job" != "$RELAY" ] && kill -KILL "$job" 2>/dev/null; done
  if [ -n "$RELAY" ] && kill -0 "$RELAY" 2>/dev/null; then
    kill -KILL "$RELAY" 2>/dev/null
    wait "$RELAY" 2>/dev/null
  fi
  # The pipe file's mount goes a moment after its server.
  local i
  for i in $(seq 1 100); do mountpoint -q "$OS2_PIPE_DIR" 2>/dev/null || break; sleep 0.05; done
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if [ -f "$WORK/err" ]; then
    echo "--- standard error of the relay:" >&2
    head -c 2000 "$WORK/err" >&2
  fi
  exit 1
}

# The pipe is there: the FIFO, or the pipe file in its mount.
pipe_ready() { [ -p "$FIFO" ] || { mountpoint -q "$(dirname "$FIFO")" && [ -f "$FIFO" ]; }; }

# For the scripts about the pipe file: skips (status 77), saying why, when
# the running relay said it fell back to the FIFO (a relay that says
# nothing and mounts nothing goes on, to fail the script's checks).
need_pipe_file() {
  mountpoint -q "$OS2_PIPE_DIR" && return 0
  local why
  why=$(grep -m1 'no pipe file' "$WORK/err") || return 0
  echo "SKIP: FUSE cannot be used here: $why" >&2
  exit 77
}

# Starts the relay; returns once it serves the pipe (its one line about the
# missing display is out, and the FIFO exists).
start_relay() {
  local out=${1:-$WORK/out} err=${2:-$WORK/err}
  : > "$err"  # else the wait below may read an earlier run's line
  "$VELLIX" > "$out" 2> "$err" &
  RELAY=$!
  local i
  for i in $(seq 1 500); do
    if pipe_ready && grep -q "no display" "$err" 2>/dev/null; then return 0; fi
    kill -0 "$RELAY" 2>/dev/null || fail "the relay ended at start-up"
    sleep 0.02
  done
  fail "the relay did not start serving the pipe within 10 s"
}

# Waits until process $1 has made the pipe (pipe_ready); fails if it ends
# first ($2 names it in the message).
wait_for_pipe() {
  local i
  for i in $(seq 1 500); do
    pipe_ready && return 0
    kill -0 "$1" 2>/dev/null || fail "${2:-the program} ended at start-up"
    sleep 0.02
  done
  fail "${2:-the program} made no pipe within 10 s"
}

# Waits until the relay has served every client that has ended.
wait_relay_idle() {
  local i
  for i in $(seq 1 500); do
    asleep_in_poll "$RELAY" && return 0
    kill -0 "$RELAY" 2>/dev/null || fail "the relay ended while clients were served"
    sleep 0.02
  done
  fail "the relay did not go idle within 10 s"
}

# Waits until process $1 sleeps in its open of a FIFO that has no reader (a
# client waiting for its turn); fails if it ends first.
wait_waiting_in_open() {
  local i wchan
  for i in $(seq 1 500); do
    wchan=$(cat "/proc/$1/wchan" 2>/dev/null)
    case "$wchan" in *wait_for_partner* | *fifo_open*) return 0 ;; esac
    kill -0 "$1" 2>/dev/null || fail "$2"
    sleep 0.02
  done
  fail "process $1 did not come to wait in its open within 10 s"
}

# Waits until process $1 sleeps in a write into a full pipe (a client whose
# open went through, waiting for its turn); fails if it ends first.
wait_waiting_to_write() {
  local i wchan syscall
  for i in $(seq 1 500); do
    wchan=$(cat "/proc/$1/wchan" 2>/dev/null)
    case "$wchan" in *pipe_write*) return 0 ;; esac
    # Where the kernel hides wait channels: the system call (write on x86-64).
    syscall=$(cut -d' ' -f1 "/proc/$1/syscall" 2>/dev/null)
    [ "$syscall" = 1 ] && [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = S ] && return 0
    kill -0 "$1" 2>/dev/null || fail "$2"
    sleep 0.02
  done
  fail "process $1 did not come to wait in its write within 10 s"
}

# Waits until the relay has taken in the client holding descriptor $1 of
# this shell: the FIFO at the path is then no longer the one it holds.
wait_taken_in() {
  local i
  for i in $(seq 1 500); do
    [ "$(stat -L -c %i "/proc/$$/fd/$1")" != "$(stat -c %i "$FIFO" 2>/dev/null)" ] && return 0
    sleep 0.02
  done
  fail "the relay did not take in the client on descriptor $1 within 10 s"
}

# Ends the relay as an outside close request would, once it has served every
# client that has ended; RELAY_STATUS is its code.
stop_relay() {
  local signal=${1:-TERM}
  wait_relay_idle
  kill "-$signal" "$RELAY"
  local i
  for i in $(seq 1 500); do
    kill -0 "$RELAY" 2>/dev/null || break
    sleep 0.02
  done
  if kill -0 "$RELAY" 2>/dev/null; then
    fail "the relay did not end within 10 s of SIG$signal"
  fi
  wait "$RELAY"
  RELAY_STATUS=$?
  RELAY=""
}

# Runs one client to its end, within a time limit, then lets the relay serve
# it (the soak suite runs clients back to back).
client() {
  timeout 20 sh -c "$1" || fail "client did not finish: $1"
  wait_relay_idle
}

# What the relay prints for a client's bytes: every LF as CR LF.
as_printed() {
  perl -pe 's/\n/\r\n/g' "$@"
}

# Compares two files byte for byte, showing where they part.
same_bytes() {
  if ! cmp -s "$1" "$2"; then
    echo "--- $3: $(wc -c < "$1") bytes expected, $(wc -c < "$2") printed" >&2
    cmp "$1" "$2" | head -1 >&2
    fail "$3"
  fi
}
