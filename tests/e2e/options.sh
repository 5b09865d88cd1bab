#!/usr/bin/env bash
# The real binary's options: each answers and ends at once, before a window
# or the pipe is made (a display is named that does not exist, and the pipe
# directory must stay absent); --pipe-path names the very FIFO that a relay
# started the same way then serves; anything else is refused with status 2.
source "$(dirname "$0")/lib/e2e.sh"

run() {  # $1 the case; the rest the arguments
  local name=$1
  shift
  DISPLAY=:9999 timeout 10 "$VELLIX" "$@" > "$WORK/o" 2> "$WORK/e"
  STATUS=$?
  [ ! -e "$OS2_PIPE_DIR" ] || fail "$name: the pipe directory was made"
}

run version --version
[ "$STATUS" -eq 0 ] || fail "--version: status $STATUS"
[ "$(head -1 "$WORK/o")" = "vellix 1.0" ] || fail "--version printed: $(cat "$WORK/o")"
[ ! -s "$WORK/e" ] || fail "--version wrote on standard error: $(cat "$WORK/e")"

run help --help
[ "$STATUS" -eq 0 ] || fail "--help: status $STATUS"
grep -q '^Usage: vellix' "$WORK/o" || fail "--help printed no usage: $(cat "$WORK/o")"
grep -qF "$FIFO" "$WORK/o" || fail "--help does not name $FIFO"
[ ! -s "$WORK/e" ] || fail "--help wrote on standard error (did it start?): $(cat "$WORK/e")"

run pipe-path --pipe-path
[ "$STATUS" -eq 0 ] || fail "--pipe-path: status $STATUS"
[ "$(cat "$WORK/o")" = "$FIFO" ] || fail "--pipe-path printed [$(cat "$WORK/o")], expected [$FIFO]"

for args in "--frobnicate" "-v" "somefile" "--pipe-path --x"; do
  # shellcheck disable=SC2086  # the arguments are split on purpose
  run "$args" $args
  [ "$STATUS" -eq 2 ] || fail "$args: status $STATUS, expected 2"
  [ ! -s "$WORK/o" ] || fail "$args: printed on standard output: $(cat "$WORK/o")"
  [ "$(wc -l < "$WORK/e")" -eq 1 ] || fail "$args: not one line on standard error: $(cat "$WORK/e")"
  last=${args##* }
  grep -qF "'$last'" "$WORK/e" || fail "$args: the line does not name $last: $(cat "$WORK/e")"
  grep -qF -- "--help" "$WORK/e" || fail "$args: the line does not point to --help: $(cat "$WORK/e")"
done
echo "ok: --version, --help, --pipe-path and refusals"

# Below the home when no runtime directory is set: the path follows the
# settings, and nothing of it is made (not even the parents).
for setting in "XDG_STATE_HOME=$WORK/state:$WORK/state/os2/pipe/VELLIX" \
  "HOME=$WORK/home:$WORK/home/.local/state/os2/pipe/VELLIX"; do
  assignment=${setting%%:*}
  wanted=${setting#*:}
  mkdir -p "$WORK/home"
  printed=$(env -u OS2_PIPE_DIR -u XDG_RUNTIME_DIR -u XDG_STATE_HOME HOME="$WORK/home" "$assignment" \
    "$VELLIX" --pipe-path) || fail "--pipe-path with $assignment failed"
  [ "$printed" = "$wanted" ] || fail "--pipe-path with $assignment: $printed, expected $wanted"
  [ ! -e "$WORK/state" ] && [ -z "$(ls -A "$WORK/home")" ] || fail "--pipe-path with $assignment made something"
done
echo "ok: --pipe-path below XDG_STATE_HOME and the home, nothing made"

# Where the desktop session says: the path printed is where a relay serves.
unset OS2_PIPE_DIR
export XDG_RUNTIME_DIR=$WORK/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
P=$("$VELLIX" --pipe-path) || fail "--pipe-path failed under XDG_RUNTIME_DIR"
[ "$P" = "$XDG_RUNTIME_DIR/pipe/VELLIX" ] || fail "--pipe-path under XDG_RUNTIME_DIR: $P"
[ ! -e "$XDG_RUNTIME_DIR/pipe" ] || fail "--pipe-path made the pipe directory"
FIFO=$P
start_relay
serve_client "printf 'through the printed path\n' > '$P'"
stop_relay TERM
printf 'through the printed path\r\n\r\n' > "$WORK/expected"
same_bytes "$WORK/expected" "$WORK/out" "what a client wrote to the printed path"
echo "options: ok"
