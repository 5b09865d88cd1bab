#!/usr/bin/env bash
# What the relay cannot repair by itself is said, and tried again until it
# works, never a silent sleep:
#   - too few descriptors (a real ulimit -n 8) for the FIFO: one line naming
#     the path and the error; a client waits in its open; once the limit is
#     raised (prlimit on the running relay) the client is served;
#   - no inodes left on the pipe directory's file system (a full tmpfs, when
#     mounting is allowed here): a client takes the FIFO at the path and no
#     fresh one can be made: one line says so; once inodes are free again, a
#     fresh FIFO is made, said once, and clients are apart again.
source "$(dirname "$0")/lib/e2e.sh"
need_tools prlimit

said() { grep -qF "$1" "$WORK/err"; }
wait_said() { wait_for 10 "standard error to say: $1" said "$1"; }  # wait_said TEXT

# A soft limit of 8 descriptors: the directory, the lock and the watch take
# the last ones, so the FIFO's ends cannot be opened.
( ulimit -S -n 8 && exec "$VELLIX" ) > "$WORK/out" 2> "$WORK/err" &
VELLIX_PID=$!
wait_said "no display"
wait_said "no fresh FIFO can be made at $FIFO (cannot open the FIFO: Too many open files)"
[ "$(grep -c "no fresh FIFO can be made" "$WORK/err")" -eq 1 ] || fail "the lack of descriptors was said more than once"
sh -c "printf 'waited for descriptors\n' > '$FIFO'" &
waiting=$!
wait_waiting_in_open "$waiting" "a client got through although the relay could not open the FIFO"
prlimit --pid "$VELLIX_PID" --nofile=1024: || fail "could not raise the relay's limit"
wait_for 10 "the waiting client to be served" gone "$waiting"
wait_said "fresh FIFOs can be made at $FIFO again"
serve_client "printf 'next\n' > '$FIFO'"
stop_relay TERM
printf 'waited for descriptors\r\n\r\nnext\r\n\r\n' > "$WORK/expected"
same_bytes "$WORK/expected" "$WORK/out" "the clients around the lack of descriptors"
echo "relay_pipe_trouble: descriptors: said once, the client waited and was served once they were there"

if [ "$(id -u)" -ne 0 ] || ! mkdir -p "$WORK/small" || ! mount -t tmpfs -o nr_inodes=64,size=1m tmpfs "$WORK/small" 2>/dev/null; then
  echo "relay_pipe_trouble: no mounting here: the case of no inodes is left out"
  echo "relay_pipe_trouble: ok"
  exit 0
fi
trap 'umount -l "$WORK/small" 2>/dev/null; cleanup' EXIT
export OS2_PIPE_DIR="$WORK/small/pipe"
FIFO="$OS2_PIPE_DIR/VELLIX"
: > "$WORK/err"
start_relay "$WORK/out2" "$WORK/err"
# Every inode taken by plain files.
for i in $(seq 1 200); do : 2>/dev/null > "$WORK/small/fill$i" || break; done
# A client holds the FIFO at the path: no fresh one can take its place.
exec 3> "$FIFO"
wait_said "no fresh FIFO can be made at $FIFO (cannot make the FIFO: No space left on device): clients that come meanwhile share one"
printf 'held' >&3
exec 3>&-
wait_relay_idle
rm -f "$WORK/small"/fill*
wait_said "fresh FIFOs can be made at $FIFO again"
serve_client "printf 'apart again\n' > '$FIFO'"
serve_client "printf 'and again\n' > '$FIFO'"
stop_relay TERM
[ "$(grep -c "no fresh FIFO can be made" "$WORK/err")" -eq 1 ] || fail "the lack of inodes was said more than once"
printf 'held\r\napart again\r\n\r\nand again\r\n\r\n' > "$WORK/expected2"
same_bytes "$WORK/expected2" "$WORK/out2" "the clients around the lack of inodes"
echo "relay_pipe_trouble: inodes: said once, served meanwhile, apart again once inodes were free"
echo "relay_pipe_trouble: ok"
