#!/usr/bin/env bash
# A pipe directory that is a symbolic link, or that belongs to another user,
# is refused: the relay says "Could Not Create Pipe" and ends with 255, and
# nothing is made through the link.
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
echo "relay_pipe_dir: ok"
