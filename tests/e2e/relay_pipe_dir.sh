#!/usr/bin/env bash
# A pipe directory that is a symbolic link, or that belongs to another user,
# is refused: the relay says "Could Not Create Pipe" and ends with 255, and
# nothing is made through the link. Without a pipe directory set, the FIFO
# is below the home, and in /tmp/pipe-<uid> only without one, with a warning.
source "$(dirname "$0")/lib/relay_common.sh"

mkdir -m 700 "$WORK/real"
ln -s "$WORK/real" "$OS2_PIPE_DIR"
timeout 20 "$VELLIX" > "$WORK/out" 2> "$WORK/err"
status=$?
[ "$status" -eq 255 ] || fail "symbolic link: exit status $status, expected 255"
grep -q "Could Not Create Pipe" "$WORK/err" || fail "symbolic link: no \"Could Not Create Pipe\""
[ -z "$(ls -A "$WORK/real")" ] || fail "something was made through the link: $(ls -A "$WORK/real")"
rm "$OS2_PIPE_DIR"

if [ "$(id -u)" -eq 0 ]; then
  mkdir -m 700 "$OS2_PIPE_DIR"
  chown 65534:65534 "$OS2_PIPE_DIR"
  timeout 20 "$VELLIX" > "$WORK/out" 2> "$WORK/err"
  status=$?
  [ "$status" -eq 255 ] || fail "foreign directory: exit status $status, expected 255"
  grep -q "Could Not Create Pipe" "$WORK/err" || fail "foreign directory: no \"Could Not Create Pipe\""
  [ ! -e "$OS2_PIPE_DIR/VELLIX" ] || fail "a FIFO was made in another user's directory"
else
  echo "relay_pipe_dir: the foreign-owner case needs root, not run"
fi
# With no pipe directory set, the FIFO is below the home; only without a
# home does it go to /tmp/pipe-<uid>, with a warning (run in a mount
# namespace of its own with a private /tmp, where that is allowed).
fallback() {  # fallback HOME DIR: the relay and one client, outputs in DIR; prints where the FIFO was
  env -u OS2_PIPE_DIR -u XDG_RUNTIME_DIR -u XDG_STATE_HOME HOME="$1" sh -c '
    : > "$2/fallback-err"
    "$1" > "$2/fallback-out" 2> "$2/fallback-err" &
    relay=$!
    for i in $(seq 1 500); do
      fifo=$(sed -n "s/.*relaying .PIPE.VELLIX (\(.*\)) to standard output.*/\1/p" "$2/fallback-err")
      [ -n "$fifo" ] && [ -p "$fifo" ] && break
      sleep 0.02
    done
    [ -n "$fifo" ] && timeout 10 sh -c "printf \"fallback client\n\" > \"$fifo\""
    # A close request does not wait for what the client left in the pipe: stop once the relay has taken
    # it, which it has when it sleeps in poll.
    . "$3"
    for i in $(seq 1 500); do asleep_in_poll $relay && break; sleep 0.02; done
    kill -TERM $relay; wait $relay
    echo "$fifo"' sh "$VELLIX" "$2" "$PROCESS_STATE"
}
PROCESS_STATE=$(realpath "$(dirname "$0")/lib/process_state.sh")
export PROCESS_STATE
mkdir -m 700 "$WORK/home"
where=$(fallback "$WORK/home" "$WORK")
[ "$where" = "$WORK/home/.local/state/os2/pipe/VELLIX" ] || fail "with a home the FIFO was at: $where"
[ "$(stat -c %a "$WORK/home/.local" "$WORK/home/.local/state" "$WORK/home/.local/state/os2" \
      "$WORK/home/.local/state/os2/pipe" | sort -u)" = 700 ] || fail "the directories below the home are not all 0700"
grep -q "fallback client" "$WORK/fallback-out" || fail "the client below the home was not served"
! grep -q "no home directory" "$WORK/fallback-err" || fail "a warning although there is a home"
if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
  # The work folder stays reachable as the current directory under the new /tmp.
  export -f fallback
  binary=$(realpath "$VELLIX")
  where=$(cd "$WORK" && VELLIX="$binary" unshare -m bash -c 'mount -t tmpfs tmpfs /tmp && fallback / .')
  [ "$where" = "/tmp/pipe-$(id -u)/VELLIX" ] || fail "without a home the FIFO was at: $where ($(cat "$WORK/fallback-err"))"
  grep -q "no home directory, so the pipe is in /tmp/pipe-$(id -u), where another user could" \
    "$WORK/fallback-err" || fail "no warning about /tmp: $(cat "$WORK/fallback-err")"
  grep -q "fallback client" "$WORK/fallback-out" || fail "the client in /tmp was not served"
else
  echo "relay_pipe_dir: the no-home case needs a mount namespace of its own (root), not run"
fi
echo "relay_pipe_dir: ok"
