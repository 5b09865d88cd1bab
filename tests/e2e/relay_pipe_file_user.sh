#!/usr/bin/env bash
# A user who is not root: the mount goes through fusermount3 (set-user-id),
# as on a desktop where udev leaves /dev/fuse usable by everyone. Here it is
# root's alone, so the script opens it for the run and puts it back. The
# user's clients are served, root's are kept out, and the mount ends with
# the program.
source "$(dirname "$0")/lib/e2e.sh"
P=$FIFO

[ "$(id -u)" -eq 0 ] || skip "needs root to act as another user"
[ -c /dev/fuse ] || skip "no /dev/fuse here"
need_tools fusermount3 setpriv
mode=$(stat -c %a /dev/fuse)
# A crashed user's mount is cleared at its next start; one left by a failed
# run is cleared here.
trap 'chmod "$mode" /dev/fuse; cleanup; user_mounted && umount -l "$OS2_PIPE_DIR" && rm -rf "$WORK"' EXIT
chmod 0666 /dev/fuse

user=65534
chown "$user:$user" "$WORK"
user_mounted() { awk -v dir="$OS2_PIPE_DIR" '$5 == dir && / - fuse\.vellix / { found = 1 } END { exit !found }' /proc/self/mountinfo; }
as_user() { setpriv --reuid=$user --regid=$user --clear-groups env HOME="$WORK" OS2_PIPE_DIR="$OS2_PIPE_DIR" "$@"; }
# The relay as the user (setpriv and env end in it: $! is the relay).
start_user_relay() {
  : > "$WORK/err"
  chown "$user" "$WORK/err"
  setpriv --reuid=$user --regid=$user --clear-groups env HOME="$WORK" OS2_PIPE_DIR="$OS2_PIPE_DIR" \
    "$VELLIX" > "$1" 2> "$WORK/err" &
  VELLIX_PID=$!
  # Root cannot look into the user's mount: the user looks.
  user_serving() { { user_mounted && as_user test -f "$P" && grep -q "no display" "$WORK/err"; } || ! vellix_alive; }
  wait_for 10 "the user's relay to serve its pipe file" user_serving
  vellix_alive || fail "the relay ended at start-up"
}
start_user_relay "$WORK/out"

as_user sh -c "echo 'from the user' > '$P'" || fail "the user's client was refused"
if root_said=$(sh -c "echo 'from root' > '$P'" 2>&1); then fail "root wrote into another user's pipe file"; fi
case "$root_said" in *"Permission denied"*) ;; *) fail "root's open said [$root_said]" ;; esac
as_user sh -c "echo 'again' > '$P'" || fail "the user's second client was refused"
stop_relay TERM
wait_until 10 eval '! user_mounted' || fail "the user's mount outlived the program"
printf 'from the user\r\n\r\nagain\r\n\r\n' > "$WORK/expected"
same_bytes "$WORK/expected" "$WORK/out" "the user's clients"

# A crash: whatever it leaves, the next start serves the pipe again.
start_user_relay "$WORK/out2"
kill -KILL "$VELLIX_PID"
wait "$VELLIX_PID" 2> /dev/null
start_user_relay "$WORK/out3"
as_user sh -c "echo 'after the crash' > '$P'" || fail "the user's client after a crash was refused"
stop_relay TERM
printf 'after the crash\r\n\r\n' > "$WORK/expected3"
same_bytes "$WORK/expected3" "$WORK/out3" "the client after the crash"
echo "relay_pipe_file_user: ok"
