# The end-to-end scripts' one library: the real binary ($VELLIX) run as a
# user runs it, as a plain relay (no display) or in its window under a private
# Xvfb (lib/e2e_window.sh, sourced from here), real shell clients writing into
# its FIFO. Every wait is a wait for a state, bounded, with a message that
# says what did not come; every process and mount the script made, and its
# work folder, are gone when it ends. Sourced, not run:
#   source "$(dirname "$0")/lib/e2e.sh"
#
# Set for the script: E2E_NAME (the script's name), WORK (its own folder,
# mode 755), ARTEFACTS (screenshots to keep: $VELLIX_ARTEFACTS, else in WORK),
# OS2_PIPE_DIR and FIFO (the pipe in WORK), SOAK_LEVEL (short or full), no
# DISPLAY. Add to E2E_PIDS what must be killed at the end, to E2E_MOUNTS what
# must be unmounted. A script with a trap of its own calls cleanup from it.
#
# Outcomes:  fail WHY (exit 1, with the program's standard error and
#            terminal), skip WHY (exit 77), note TEXT, full (SOAK_LEVEL=full),
#            need_tools TOOL...
# Waiting:   wait_for SECONDS WHAT COMMAND...  fails with WHAT on timeout;
#            wait_until SECONDS COMMAND...     false on timeout (the caller
#            says what failed); alive PID, gone PID.
# The relay: start_relay [OUT [ERR]], start_relay_into SINK-COMMAND: VELLIX_PID;
#            relay_asleep, wait_relay_idle (every ended client printed);
#            stop_vellix [SIGNAL], stop_relay [SIGNAL] (once idle), wait_vellix
#            SECONDS: VELLIX_STATUS; vellix_alive, vellix_gone;
#            pipe_ready, wait_for_pipe [PID [NAME]], need_pipe_file,
#            mounted DIR (in the mount table, live or dead).
# Clients:   client SECONDS COMMAND...  (run to its end), serve_client
#            SHELL-COMMAND (run, then printed: wait_relay_idle);
#            as_printed [FILE] (each LF as CR LF), as_printed_client FILE (and
#            the client's own closing line break), same_bytes EXPECTED GOT WHAT.
# Processes: asleep_in_poll PID, sleeps_in_write PID, wait_waiting_in_open
#            PID WHY, wait_waiting_to_write PID WHY, wait_taken_in FD,
#            peak_rss_kb PID, check_rss KB BOUND WHAT, private_font_cache.
# Windows:   see lib/e2e_window.sh.
set -u

E2E_LIB=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_NAME=$(basename "$0" .sh)
E2E_SOURCE=${VELLIX_SOURCE_DIR:-$(cd "$E2E_LIB/../../.." && pwd)}
SOAK_LEVEL=${SOAK_LEVEL:-short}

: "${VELLIX:?VELLIX must name the vellix binary}"
if [ ! -x "$VELLIX" ]; then
  echo "FAIL: $E2E_NAME: no binary at $VELLIX" >&2
  exit 1
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/vellix-e2e-XXXXXX")
chmod 755 "$WORK"  # other users may look in (the cases of another user need it)
ARTEFACTS=${VELLIX_ARTEFACTS:-$WORK/artefacts}
mkdir -p "$ARTEFACTS"
export OS2_PIPE_DIR="$WORK/pipe"
FIFO="$OS2_PIPE_DIR/VELLIX"
unset DISPLAY OS2_DISPLAY
VELLIX_PID=""
VELLIX_STATUS=""
E2E_PIDS=()
E2E_MOUNTS=()

cleanup() {
  local pid m
  # Clients still waiting after a failure would wait forever in their open.
  for pid in $(jobs -p) "${E2E_PIDS[@]}" $VELLIX_PID; do kill -KILL "$pid" 2>/dev/null; done
  for pid in $(jobs -p) "${E2E_PIDS[@]}" $VELLIX_PID; do wait "$pid" 2>/dev/null; done
  # The pipe file's mount goes a moment after its server. One left dead (its
  # fusermount3 gone with it) is taken away, so that no test leaves one.
  wait_until 5 eval '! mounted "$OS2_PIPE_DIR"' ||
    umount -l "$OS2_PIPE_DIR" 2>/dev/null || fusermount3 -u -z "$OS2_PIPE_DIR" 2>/dev/null
  for m in "${E2E_MOUNTS[@]}"; do umount -l "$m" 2>/dev/null; done
  declare -F xvfb_stop >/dev/null && xvfb_stop
  chmod -R u+rwx "$WORK" 2>/dev/null
  # SOAK_KEEP=DIR keeps the work folder of a run for a person to look at.
  if [ -n "${SOAK_KEEP:-}" ]; then
    rm -rf "$SOAK_KEEP" && mv "$WORK" "$SOAK_KEEP"
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

fail() {
  echo "FAIL: $E2E_NAME: $*" >&2
  local f
  for f in "$WORK/err" "$WORK/tty"; do
    if [ -s "$f" ]; then
      echo "--- $(basename "$f") of the program:" >&2
      head -c 2000 "$f" | cat -v >&2
      echo >&2
    fi
  done
  [ -n "${DISPLAY:-}" ] && import -window root "$ARTEFACTS/${E2E_NAME}_failure.png" 2>/dev/null
  exit 1
}
skip() { echo "SKIP: $E2E_NAME: $*"; exit 77; }
note() { echo "$E2E_NAME: $*"; }
full() { [ "$SOAK_LEVEL" = full ]; }
need_tools() {
  local t
  for t in "$@"; do command -v "$t" >/dev/null 2>&1 || skip "$t is not installed"; done
}

# wait_until SECONDS COMMAND...: polls the command every 20 ms; false once the
# time is up.
wait_until() {
  local seconds=$1
  shift
  local end=$(($(date +%s%N) / 1000000 + seconds * 1000))
  until "$@" >/dev/null 2>&1; do
    [ $(($(date +%s%N) / 1000000)) -lt $end ] || return 1
    sleep 0.02
  done
}
# wait_for SECONDS WHAT COMMAND...: the same, failing with WHAT.
wait_for() {
  local seconds=$1 what=$2
  shift 2
  local end=$(($(date +%s%N) / 1000000 + seconds * 1000))
  until "$@"; do
    [ $(($(date +%s%N) / 1000000)) -lt $end ] || fail "timed out after ${seconds}s waiting for: $what"
    sleep 0.02
  done
}

alive() { kill -0 "$1" 2>/dev/null; }
gone() { ! alive "$1"; }
vellix_alive() { [ -n "$VELLIX_PID" ] && alive "$VELLIX_PID"; }
vellix_gone() { ! vellix_alive; }

# The pipe is there: the FIFO, or the pipe file in its mount.
# A dead FUSE mount answers no stat, so `mountpoint` calls it no mount
# point: the mount table says whether one is there.
mounted() { awk -v dir="$1" '$5 == dir { found = 1 } END { exit !found }' /proc/self/mountinfo; }
pipe_ready() { [ -p "$FIFO" ] || { mountpoint -q "$(dirname "$FIFO")" && [ -f "$FIFO" ]; }; }
# Waits until the program (process $1, VELLIX_PID by default) has made the
# pipe; fails if it ends first ($2 names it in the message).
wait_for_pipe() {
  local pid=${1:-$VELLIX_PID} what=${2:-the program}
  pipe_or_end() { pipe_ready || gone "$pid"; }
  wait_for 10 "$what to make the pipe" pipe_or_end
  pipe_ready || fail "$what ended at start-up"
}

# For the scripts about the pipe file: skips, saying why, when the running
# relay said it fell back to the FIFO (a relay that says nothing and mounts
# nothing goes on, to fail the script's checks).
need_pipe_file() {
  mountpoint -q "$OS2_PIPE_DIR" && return 0
  local why
  why=$(grep -m1 'no pipe file' "$WORK/err") || return 0
  skip "FUSE cannot be used here: $why"
}

source "$E2E_LIB/process_state.sh"

# start_relay [OUT [ERR]]: no display, standard output to OUT ($WORK/out),
# standard error to ERR ($WORK/err); returns once the pipe is served (its one
# line about the missing display is out, and the pipe exists).
start_relay() {
  local out=${1:-$WORK/out}
  RELAY_ERR=${2:-$WORK/err}
  : > "$RELAY_ERR"  # else the wait below may read an earlier run's line
  env -u DISPLAY "$VELLIX" > "$out" 2> "$RELAY_ERR" &
  VELLIX_PID=$!
  wait_for 10 "the relay to serve the pipe" relay_serving_or_dead
  vellix_alive || fail "the relay ended at start-up"
}
relay_serving_or_dead() { { pipe_ready && grep -q "no display" "$RELAY_ERR" 2>/dev/null; } || ! vellix_alive; }

# start_relay_into COMMAND: the relay's standard output goes into the command
# (a counting sink); VELLIX_PID is the relay's own process id.
start_relay_into() {
  local sink=$1
  RELAY_ERR=$WORK/err
  : > "$RELAY_ERR"
  exec {E2E_SINK_FD}> >(eval "$sink")
  E2E_PIDS+=($!)
  env -u DISPLAY "$VELLIX" >&"$E2E_SINK_FD" 2> "$RELAY_ERR" &
  VELLIX_PID=$!
  exec {E2E_SINK_FD}>&-
  wait_for 10 "the relay to serve the pipe" relay_serving_or_dead
  vellix_alive || fail "the relay ended at start-up"
}

# True while the program sleeps in poll(2): it has nothing left to do, so
# every client that has ended has been printed (their bytes and hang-ups
# are on descriptors it polls, and poll does not sleep while one is ready).
relay_asleep() { asleep_in_poll "$VELLIX_PID"; }
relay_asleep_or_dead() { relay_asleep || ! vellix_alive; }
wait_relay_idle() {
  wait_for 10 "the relay to serve every client that has ended" relay_asleep_or_dead
  vellix_alive || fail "the relay ended while clients were served"
}

# stop_vellix [SIGNAL]: asks the program to end and waits (10 s); its exit
# code is in VELLIX_STATUS. stop_relay first lets it serve every client that
# has ended, as an outside close request that comes after them.
stop_vellix() {
  local signal=${1:-TERM}
  kill "-$signal" "$VELLIX_PID" 2>/dev/null
  wait_for 10 "the program to end after SIG$signal" vellix_gone
  wait "$VELLIX_PID" 2>/dev/null
  VELLIX_STATUS=$?
  VELLIX_PID=""
}
stop_relay() {
  wait_relay_idle
  stop_vellix "$@"
}
# wait_vellix SECONDS: waits for the program to end by itself; VELLIX_STATUS.
wait_vellix() {
  wait_for "$1" "the program to end" vellix_gone
  wait "$VELLIX_PID" 2>/dev/null
  VELLIX_STATUS=$?
  VELLIX_PID=""
}

# client SECONDS COMMAND...: one client, run to its end within the time.
client() {
  local seconds=$1
  shift
  timeout "$seconds" "$@" || fail "client did not finish in ${seconds}s: $*"
}
# serve_client SHELL-COMMAND: one client run to its end (20 s), then served.
serve_client() {
  timeout 20 sh -c "$1" || fail "client did not finish: $1"
  wait_relay_idle
}

# What the relay prints for a client's bytes: every LF as CR LF; with
# as_printed_client, then the line break that ends the client.
as_printed() { perl -pe 's/\n/\r\n/g' "$@"; }
as_printed_client() { perl -0777 -pe 's/\n/\r\n/g; $_ .= "\r\n"' "$@"; }

# Files equal byte for byte, else a failure that says where they part.
same_bytes() {
  if ! cmp -s "$1" "$2"; then
    echo "--- $3: $(wc -c < "$1") bytes expected, $(wc -c < "$2") got" >&2
    cmp "$1" "$2" 2>&1 | head -1 >&2
    fail "$3"
  fi
}

# Peak resident size of a live process, in kB.
peak_rss_kb() { awk '/^VmHWM:/ {print $2}' "/proc/$1/status" 2>/dev/null; }
# Checks a peak resident size against its bound, except in the sanitizer build
# (VELLIX_SANITIZED set), whose shadow memory and quarantine say nothing about
# the program's own use: there the figure is only printed.
check_rss() {  # check_rss KB BOUND_KB WHAT
  if [ -n "${VELLIX_SANITIZED:-}" ]; then
    note "peak resident size $1 kB not held to ${2} kB in the sanitizer build"
  else
    [ "$1" -le "$2" ] || fail "$3"
  fi
}

# For a program started under an address-space limit: fontconfig that cannot
# read the fonts there writes their folders' caches empty, and as root those
# would replace the system's, so that no later program on the machine found
# the fonts. Its caches are written in the test's own folder instead; the
# system's are still read.
private_font_cache() {
  printf '<?xml version="1.0"?>\n<fontconfig><cachedir>%s/fc-cache</cachedir><include ignore_missing="yes">/etc/fonts/fonts.conf</include></fontconfig>\n' "$WORK" >"$WORK/fonts.conf"
  export FONTCONFIG_FILE=$WORK/fonts.conf
}

source "$E2E_LIB/e2e_window.sh"
