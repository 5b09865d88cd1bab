#!/usr/bin/env bash
# Each way the pipe can be refused: the box's "Could Not Create Pipe" as
# before, status 255, and one line on standard error that names the path at
# fault and the reason. One case per row; a case that needs root or another
# user is said and left out where it cannot run.
source "$(dirname "$0")/lib/e2e.sh"

# Runs a second program that must be refused and checks its line:
# $1 the case, $2 the path the line must name, $3 its reason (an extended
# regular expression), the rest the command to run in place of the binary.
expect_refusal() {
  local name=$1 path=$2 reason=$3
  shift 3
  timeout 20 "$@" > "$WORK/refused-out" 2> "$WORK/refused-err"
  local status=$?
  [ "$status" -eq 255 ] || fail "$name: exit status $status, expected 255"
  grep -q "Could Not Create Pipe" "$WORK/refused-err" || fail "$name: no \"Could Not Create Pipe\""
  local lines
  lines=$(grep -c '^vellix: cannot create' "$WORK/refused-err")
  [ "$lines" -eq 1 ] || fail "$name: $lines lines about the failure: $(cat "$WORK/refused-err")"
  local line
  line=$(grep '^vellix: cannot create' "$WORK/refused-err" | tr -d '\r')
  [ "${line#"vellix: cannot create \\PIPE\\VELLIX: $path: "}" != "$line" ] ||
    fail "$name: the line does not name $path: $line"
  echo "${line#"vellix: cannot create \\PIPE\\VELLIX: $path: "}" | grep -Eq "^($reason)\$" ||
    fail "$name: reason not /$reason/: $line"
  echo "ok: $name: $line"
}

# Another copy serves the pipe: the line gives its process id from the lock.
start_relay
expect_refusal "another copy" "$FIFO" "another copy serves it \\(process $VELLIX_PID\\)" "$VELLIX"
stop_relay TERM
# ... and without one when the lock does not tell (an older server).
exec 9> "$FIFO.lock"
flock -n 9 || fail "could not take the lock"
: > "$FIFO.lock"
expect_refusal "another copy, lock without a process id" "$FIFO" \
  "another copy serves it \\(its lock $FIFO.lock is held\\)" "$VELLIX"
exec 9>&-
rm -rf "$OS2_PIPE_DIR"

refused_at() {  # $1 the pipe directory for this case
  OS2_PIPE_DIR=$1 "$VELLIX"
}
export -f refused_at
export VELLIX

mkdir -m 777 "$WORK/open"
expect_refusal "others may write" "$WORK/open" \
  "others may write to the directory \\(mode 0777\\); it must be private" bash -c 'refused_at "$0"' "$WORK/open"

mkdir -m 700 "$WORK/real"
ln -s "$WORK/real" "$WORK/link"
expect_refusal "directory is a symbolic link" "$WORK/link" "is a symbolic link, which is refused" \
  bash -c 'refused_at "$0"' "$WORK/link"

: > "$WORK/plain"
expect_refusal "directory is a file" "$WORK/plain" "is a regular file, not a directory" \
  bash -c 'refused_at "$0"' "$WORK/plain"

expect_refusal "parent missing" "$WORK/none/pipe" "its parent directory $WORK/none does not exist" \
  bash -c 'refused_at "$0"' "$WORK/none/pipe"

mkdir -m 700 "$WORK/fifo-link"
ln -s "$WORK/elsewhere" "$WORK/fifo-link/VELLIX"
expect_refusal "FIFO is a symbolic link" "$WORK/fifo-link/VELLIX" "is a symbolic link, which is refused" \
  bash -c 'refused_at "$0"' "$WORK/fifo-link"
[ ! -e "$WORK/elsewhere" ] || fail "something was made through the link"

mkdir -m 700 "$WORK/file-there"
echo "written while no pipe was there" > "$WORK/file-there/VELLIX"
expect_refusal "a plain file in the FIFO's place" "$WORK/file-there/VELLIX" "is a regular file, not a FIFO" \
  bash -c 'refused_at "$0"' "$WORK/file-there"

mkdir -m 700 "$WORK/lock-link"
ln -s "$WORK/elsewhere" "$WORK/lock-link/VELLIX.lock"
expect_refusal "lock is a symbolic link" "$WORK/lock-link/VELLIX.lock" "is a symbolic link, which is refused" \
  bash -c 'refused_at "$0"' "$WORK/lock-link"

# Another owner, and a file system that refuses: the directory's parent may
# not be written by the user who runs the program.
if [ "$(id -u)" -eq 0 ]; then
  mkdir -m 700 "$WORK/foreign"
  chown 65534:65534 "$WORK/foreign"
  expect_refusal "directory of another user" "$WORK/foreign" "belongs to another user, [a-z]* ?\\(uid 65534\\)" \
    bash -c 'refused_at "$0"' "$WORK/foreign"
  if command -v setpriv > /dev/null; then
    # nobody must reach the binary and the test's folders.
    chmod 755 "$WORK"
    mkdir -m 555 "$WORK/shut"
    chown 65534:65534 "$WORK/shut"
    expect_refusal "file system refuses" "$WORK/shut/pipe" \
      "cannot make or open the directory: Permission denied" \
      setpriv --reuid=65534 --regid=65534 --clear-groups bash -c 'refused_at "$0"' "$WORK/shut/pipe"
    mkdir -m 500 "$WORK/shut/own"
    chown 65534:65534 "$WORK/shut/own"
    expect_refusal "no lock can be made" "$WORK/shut/own/VELLIX.lock" \
      "cannot make or lock the lock file: Permission denied" \
      setpriv --reuid=65534 --regid=65534 --clear-groups bash -c 'refused_at "$0"' "$WORK/shut/own"
  else
    echo "relay_refusals: setpriv missing, the refusing file system case not run"
  fi
else
  mkdir -m 555 "$WORK/shut"
  expect_refusal "file system refuses" "$WORK/shut/pipe" \
    "cannot make or open the directory: Permission denied" \
    bash -c 'refused_at "$0"' "$WORK/shut/pipe"
  echo "relay_refusals: the other-owner case needs root, not run"
fi
echo "relay_refusals: ok"
