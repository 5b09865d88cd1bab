# Shared by the relay's end-to-end scripts: runs the real binary with no
# display, its pipe in a private temporary directory, its standard output and
# standard error in files; clients are real shell commands writing into the
# FIFO. Sourced, not run.
set -u

: "${VELLIX:?VELLIX must name the vellix binary}"
if [ ! -x "$VELLIX" ]; then
  echo "FAIL: no binary at $VELLIX" >&2
  exit 1
fi

WORK=$(mktemp -d /tmp/vellix-e2e-XXXXXX)
export OS2_PIPE_DIR="$WORK/pipe"
FIFO="$OS2_PIPE_DIR/VELLIX"
unset DISPLAY OS2_DISPLAY
RELAY=""
RELAY_STATUS=""

cleanup() {
  if [ -n "$RELAY" ] && kill -0 "$RELAY" 2>/dev/null; then
    kill -KILL "$RELAY" 2>/dev/null
    wait "$RELAY" 2>/dev/null
  fi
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

# Starts the relay; returns once it serves the pipe (its one line about the
# missing display is out, and the FIFO exists).
start_relay() {
  local out=${1:-$WORK/out} err=${2:-$WORK/err}
  "$VELLIX" > "$out" 2> "$err" &
  RELAY=$!
  local i
  for i in $(seq 1 500); do
    if [ -p "$FIFO" ] && grep -q "no display" "$err" 2>/dev/null; then return 0; fi
    kill -0 "$RELAY" 2>/dev/null || fail "the relay ended at start-up"
    sleep 0.02
  done
  fail "the relay did not start serving the pipe within 10 s"
}

# Ends the relay as an outside close request would; RELAY_STATUS is its code.
stop_relay() {
  local signal=${1:-TERM}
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

# Runs one client to its end, within a time limit.
client() {
  timeout 20 sh -c "$1" || fail "client did not finish: $1"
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
