#!/usr/bin/env bash
# A pipe directory that is a symbolic link, or that belongs to another user,
# is refused: the relay says "Could Not Create Pipe" and ends with 255, and
# nothing is made through the link. Without a pipe directory set, the FIFO
# is below the home, and in /tmp/pipe-<uid> only without one, with a warning.
source "$(dirname "$0")/lib/e2e.sh"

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
# fallback HOME [private-tmp]: the relay with no pipe directory set and that
# home, outputs in $WORK/fallback-*, and one client; prints where its FIFO
# was. With private-tmp it has a /tmp of its own: a tmpfs in a mount
# namespace of its own, the binary's folder bound into it (the checkout and
# the build may lie below the real /tmp, which the tmpfs hides). The client
# reaches the FIFO through the relay's root.
fallback() {
  local home=$1 relay fifo=""
  : > "$WORK/fallback-err"
  if [ "${2:-}" = private-tmp ]; then
    env -u OS2_PIPE_DIR -u XDG_RUNTIME_DIR -u XDG_STATE_HOME HOME="$home" unshare -m --propagation private \
      sh -c 'exec 9< "$1" && mount -t tmpfs tmpfs /tmp && mkdir /tmp/bin && mount --bind "/proc/$$/fd/9" /tmp/bin &&
        exec 9<&- && exec "/tmp/bin/$2"' sh "$(dirname "$(realpath "$VELLIX")")" "$(basename "$VELLIX")" \
      > "$WORK/fallback-out" 2> "$WORK/fallback-err" &
  else
    env -u OS2_PIPE_DIR -u XDG_RUNTIME_DIR -u XDG_STATE_HOME HOME="$home" "$VELLIX" \
      > "$WORK/fallback-out" 2> "$WORK/fallback-err" &
  fi
  relay=$!
  fifo_said() {
    fifo=$(sed -n "s/.*relaying .PIPE.VELLIX (\(.*\)) to standard output.*/\1/p" "$WORK/fallback-err")
    # (the FIFO, or the pipe file in its mount)
    [ -n "$fifo" ] && { [ -p "/proc/$relay/root$fifo" ] || [ -f "/proc/$relay/root$fifo" ]; }
  }
  wait_for 10 "the relay to say where its FIFO is" fifo_said
  client 10 sh -c 'printf "fallback client\n" > "$1"' sh "/proc/$relay/root$fifo"
  # A close request does not wait for what the client left in the pipe: stop
  # once the relay has taken it, which it has when it sleeps in poll.
  wait_for 10 "the relay to take the client" asleep_in_poll "$relay"
  kill -TERM "$relay"
  wait "$relay"
  echo "$fifo"
}
mkdir -m 700 "$WORK/home"
where=$(fallback "$WORK/home")
[ "$where" = "$WORK/home/.local/state/os2/pipe/VELLIX" ] || fail "with a home the FIFO was at: $where"
[ "$(stat -c %a "$WORK/home/.local" "$WORK/home/.local/state" "$WORK/home/.local/state/os2" \
      "$WORK/home/.local/state/os2/pipe" | sort -u)" = 700 ] || fail "the directories below the home are not all 0700"
grep -q "fallback client" "$WORK/fallback-out" || fail "the client below the home was not served"
! grep -q "no home directory" "$WORK/fallback-err" || fail "a warning although there is a home"
if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
  where=$(fallback / private-tmp)
  [ "$where" = "/tmp/pipe-$(id -u)/VELLIX" ] || fail "without a home the FIFO was at: $where ($(cat "$WORK/fallback-err"))"
  grep -q "no home directory, so the pipe is in /tmp/pipe-$(id -u), where another user could" \
    "$WORK/fallback-err" || fail "no warning about /tmp: $(cat "$WORK/fallback-err")"
  grep -q "fallback client" "$WORK/fallback-out" || fail "the client in /tmp was not served"
else
  echo "relay_pipe_dir: the no-home case needs a mount namespace of its own (root), not run"
fi
echo "relay_pipe_dir: ok"
