#!/usr/bin/env bash
# Started with standard input, output and error closed, the program puts the
# null device on all three before it opens anything of its own, so client
# text and notices never land in its wake pipe or display connection. With no
# display it then relays to the null device and keeps serving clients.
source "$(dirname "$0")/lib/e2e.sh"

# Each case: the redirections that close handles, then the handles closed.
for case in '<&- >&- 2>&-:0 1 2' '>&-:1' '2>&-:2' '<&- 2>&-:0 2'; do
  closed=${case%%:*} numbers=${case#*:}
  eval "\"\$VELLIX\" $closed &"
  VELLIX_PID=$!
  wait_for_pipe "$VELLIX_PID" "[$closed] the relay"
  wait_relay_idle
  for fd in $numbers; do
    target=$(readlink "/proc/$VELLIX_PID/fd/$fd") || fail "[$closed] handle $fd is not open"
    [ "$target" = /dev/null ] || fail "[$closed] handle $fd is $target, not /dev/null"
  done
  # Far more than the wake pipe holds: a relay writing into its own wake pipe
  # would stop here.
  serve_client "head -c 300000 /dev/zero | tr '\\0' x > '$FIFO'"
  serve_client "printf 'second\\n' > '$FIFO'"
  stop_relay TERM
  [ "$VELLIX_STATUS" -eq 0 ] || fail "[$closed] exit code $VELLIX_STATUS, expected 0"
done
echo "relay_closed_handles: ok"
