#!/usr/bin/env bash
# Who may use the pipe, without a display:
#   - the directory is 0700 and the FIFO 0600, both the user's; a client run
#     as another user (nobody, when the test runs as root) can neither open
#     the FIFO nor look into or write into the directory, and the program is
#     untouched by the attempts;
#   - a symbolic link planted at the FIFO's path, at its lock, or at the
#     directory itself is refused ("Could Not Create Pipe", status 255) and
#     nothing is made or written through it.
source "$(dirname "$0")/lib/e2e.sh"

start_relay
[ "$(stat -c '%a %U' "$OS2_PIPE_DIR")" = "700 $(id -un)" ] || fail "directory: $(stat -c '%a %U' "$OS2_PIPE_DIR")"
[ "$(stat -c '%a %U %F' "$FIFO")" = "600 $(id -un) fifo" ] || fail "FIFO: $(stat -c '%a %U %F' "$FIFO")"
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null 2>&1; then
  as_nobody() { timeout 5 setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"; }
  as_nobody sh -c 'printf "intruder\n" > "$1"' sh "$FIFO" 2>/dev/null && fail "another user could write into the pipe"
  as_nobody sh -c 'exec 3< "$1"' sh "$FIFO" 2>/dev/null && fail "another user could open the pipe for reading"
  as_nobody ls "$OS2_PIPE_DIR" >/dev/null 2>&1 && fail "another user could list the pipe directory"
  as_nobody sh -c ': > "$1/planted"' sh "$OS2_PIPE_DIR" 2>/dev/null && fail "another user could make a file in the pipe directory"
  as_nobody sh -c 'printf "intruder\n" > "$1"' sh "$OS2_PIPE_DIR/VELLIX.new" 2>/dev/null &&
    fail "another user could write into the spare FIFO"
  note "another user (nobody) cannot open, list or write"
else
  note "not root (or no setpriv): the other-user case is not run"
fi
client 10 sh -c 'printf "owner\n" > "$1"' sh "$FIFO"
wait_for 30 "the relay to print every client" relay_asleep
stop_vellix TERM
cmp -s "$WORK/out" <(printf 'owner\r\n\r\n') || fail "the owner's client was not served alone: $(cat -v "$WORK/out")"

# Links planted before the program starts.
mkdir -m 700 "$WORK/target"
refused_with_link() {  # refused_with_link WHAT: the program must refuse and leave the target alone
  timeout 20 env -u DISPLAY "$VELLIX" > "$WORK/out" 2> "$WORK/err"
  local status=$?
  [ "$status" -eq 255 ] || fail "$1: exit status $status, expected 255"
  grep -q "Could Not Create Pipe" "$WORK/err" || fail "$1: no \"Could Not Create Pipe\""
  [ -z "$(ls -A "$WORK/target")" ] || fail "$1: something was made through the link: $(ls -A "$WORK/target")"
}
for planted in VELLIX VELLIX.lock; do
  rm -rf "$OS2_PIPE_DIR" && mkdir -m 700 "$OS2_PIPE_DIR"
  ln -s "$WORK/target/$planted" "$OS2_PIPE_DIR/$planted"
  refused_with_link "a link at $planted"
done
rm -rf "$OS2_PIPE_DIR" && ln -s "$WORK/target" "$OS2_PIPE_DIR"
refused_with_link "a link at the directory"
note "ok: links at the FIFO, the lock and the directory refused"
