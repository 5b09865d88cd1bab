#!/usr/bin/env bash
# The pipe directory from the environment: a relative OS2_PIPE_DIR is taken
# from the working directory, the same in --pipe-path and at start (the relay
# serves the FIFO --pipe-path printed); a relative XDG_RUNTIME_DIR,
# XDG_STATE_HOME or HOME is passed over; a path with a newline in it is
# refused in one line, by --pipe-path and at start, and nothing is made.
source "$(dirname "$0")/lib/e2e.sh"

mkdir -m 700 "$WORK/home"
passwd_home=$(getent passwd "$(id -u)" | cut -d: -f6)
# setting | --pipe-path, run in $WORK
cases=(
  "OS2_PIPE_DIR=rel|$WORK/rel/VELLIX"
  "OS2_PIPE_DIR=./a/../rel2/|$WORK/./a/../rel2/VELLIX"
  "XDG_RUNTIME_DIR=run HOME=$WORK/home|$WORK/home/.local/state/os2/pipe/VELLIX"
  "XDG_STATE_HOME=state HOME=$WORK/home|$WORK/home/.local/state/os2/pipe/VELLIX"
  "HOME=relhome|$passwd_home/.local/state/os2/pipe/VELLIX"
)
for c in "${cases[@]}"; do
  setting=${c%%|*} expected=${c#*|}
  # shellcheck disable=SC2086
  got=$(cd "$WORK" && env -u OS2_PIPE_DIR -u XDG_RUNTIME_DIR -u XDG_STATE_HOME $setting "$VELLIX" --pipe-path)
  [ "$got" = "$expected" ] || fail "$setting: --pipe-path said '$got', expected '$expected'"
done

# At start, from the same working directory: the FIFO --pipe-path named.
printed=$(cd "$WORK" && OS2_PIPE_DIR=rel "$VELLIX" --pipe-path)
FIFO=$printed
(cd "$WORK" && OS2_PIPE_DIR=rel exec "$VELLIX" > "$WORK/out" 2> "$WORK/err") &
VELLIX_PID=$!
RELAY_ERR=$WORK/err
wait_for 10 "the relay with a relative OS2_PIPE_DIR to serve the pipe" relay_serving_or_dead
vellix_alive || fail "relative OS2_PIPE_DIR: the relay ended at start-up"
pipe_ready || fail "relative OS2_PIPE_DIR: no pipe at $FIFO"
grep -qF "($printed)" "$WORK/err" || fail "relative OS2_PIPE_DIR: the relay names another FIFO than --pipe-path"
timeout 10 sh -c 'printf "through the printed path\n" > "$1"' sh "$printed" || fail "no client through $printed"
wait_relay_idle
stop_relay TERM
grep -q "through the printed path" "$WORK/out" || fail "relative OS2_PIPE_DIR: the client was not relayed"

# A newline (or any control character) in the path.
bad="$WORK/bad"$'\n'"dir"
OS2_PIPE_DIR=$bad "$VELLIX" --pipe-path > "$WORK/out" 2> "$WORK/err"
status=$?
[ "$status" -eq 1 ] || fail "newline in the path: --pipe-path ended with $status, expected 1"
[ ! -s "$WORK/out" ] || fail "newline in the path: --pipe-path printed: $(cat -v "$WORK/out")"
[ "$(wc -l < "$WORK/err")" -eq 1 ] || fail "newline in the path: not one line: $(cat -v "$WORK/err")"
grep -q "control character" "$WORK/err" || fail "newline in the path: the line does not say why"
OS2_PIPE_DIR=$bad timeout 20 "$VELLIX" > "$WORK/out" 2> "$WORK/err"
status=$?
[ "$status" -eq 255 ] || fail "newline in the path: the relay ended with $status, expected 255"
grep -q "Could Not Create Pipe" "$WORK/err" || fail "newline in the path: no \"Could Not Create Pipe\""
grep -q "holds a control character" "$WORK/err" || fail "newline in the path: the reason is not told"
grep -q "^dir" "$WORK/err" && fail "newline in the path: the path broke a line: $(cat -v "$WORK/err")"
[ ! -e "$bad" ] || fail "newline in the path: the directory was made"
echo "relay_path_settings: ok"
