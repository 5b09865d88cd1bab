#!/usr/bin/env bash
# The pipe file, tried as a red team would: clients opened together, each
# line written in two pieces; a hundred waiting at once; non-blocking,
# appending and reading-and-writing clients behind a served one; a reader
# refused; a waiting client killed; another user kept out; and while no
# server runs, an open failing at once and a file written there all the
# same shown first at the next start. Then a crash leaves no dead mount.
source "$(dirname "$0")/lib/e2e.sh"
P=$FIFO
# Each case says what went wrong and the script goes on, so that a run
# tells every case that fails.
problems=0
problem() {
  echo "FAIL: $*" >&2
  problems=$((problems + 1))
}

start_relay
need_pipe_file

# Pairs opened together: every line whole.
for pair in $(seq 1 20); do
  ( printf 'A%s first ' "$pair"; sleep 0.01; echo "A$pair second" ) > "$P" &
  a=$!
  ( printf 'B%s first ' "$pair"; sleep 0.01; echo "B$pair second" ) > "$P" &
  wait "$a" "$!"
done

# A hundred clients waiting at once behind one that holds its turn.
exec 3> "$P"
printf 'holder ' >&3
waiting=()
for i in $(seq 1 100); do
  ( printf 'client %s ' "$i"; sleep 0.01; echo "$i done" ) > "$P" 3>&- &
  waiting+=($!)
done
# Behind it too: a non-blocking writer, an appending one, a reader-and-writer.
# (None of them holds the holder's descriptor 3, which would keep it open.)
echo nonblocking | dd of="$P" oflag=nonblock status=none 3>&- &
nonblocking=$!
echo appended >> "$P" 3>&- &
waiting+=($!)
echo both 1<> "$P" 3>&- &
waiting+=($! "$nonblocking")
[ -n "$(cat "/proc/$nonblocking/wchan" 2>/dev/null)" ] && wait_waiting_to_write "$nonblocking" "the non-blocking client did not wait for its turn"
exec 3>&-
for pid in "${waiting[@]}"; do
  wait_until 20 gone "$pid" || problem "a waiting client did not finish"
done

# A reader gets nothing and is refused.
if out=$(timeout 5 cat "$P" 2>&1); then problem "cat of the pipe file succeeded: [$out]"; fi
case "$out" in *"Permission denied"*) ;; *) problem "cat of the pipe file said [$out]" ;; esac

# A client killed while it waits for its turn ends at once; the others go on.
exec 3> "$P"
sh -c 'echo killed > "$1"' sh "$P" 3>&- &
victim=$!
wait_waiting_to_write "$victim" "the client to kill did not wait"
kill -KILL "$victim"
wait_until 5 gone "$victim" || problem "a killed waiting client did not end"
echo "after the killed one" >&3
exec 3>&-
serve_client "echo last > '$P'"

# Another user can neither look at nor open the pipe file.
if [ "$(id -u)" -eq 0 ] && command -v setpriv > /dev/null; then
  chmod 755 "$WORK"
  if other=$(setpriv --reuid=65534 --regid=65534 --clear-groups sh -c "echo intruder > '$P'" 2>&1); then
    problem "another user wrote into the pipe file"
  fi
  case "$other" in *"Permission denied"*) ;; *) problem "another user's open said [$other]" ;; esac
  setpriv --reuid=65534 --regid=65534 --clear-groups ls "$OS2_PIPE_DIR" > /dev/null 2>&1 &&
    problem "another user listed the pipe directory"
  chmod 700 "$WORK"
fi
stop_relay TERM
# The relay's output is a file, so it is looked at once the relay has ended.
whole=$(grep -cE '^([AB])([0-9]+) first \1\2 second'$'\r''$' "$WORK/out")
[ "$whole" -eq 40 ] || problem "$whole of 40 lines of the pairs came whole"
for i in $(seq 1 100); do
  grep -qx "client $i $i done"$'\r' "$WORK/out" || problem "client $i of the hundred did not come whole"
done
for line in nonblocking appended both 'holder ' 'after the killed one' last; do
  grep -qx "$line"$'\r' "$WORK/out" || problem "the line [$line] did not come whole on its own"
done
grep -q intruder "$WORK/out" && problem "another user's text was shown"

# No server: an open fails at once, a build through tee goes on.
mounted "$OS2_PIPE_DIR" && problem "the mount outlived the server"
started=$(date +%s%N)
if timeout 5 bash -c "echo nobody > '$P'" 2> "$WORK/no-server"; then problem "an open with no server succeeded"; fi
elapsed=$((($(date +%s%N) - started) / 1000000))
[ "$elapsed" -lt 2000 ] || problem "an open with no server took $elapsed ms"
grep -q "No such file or directory" "$WORK/no-server" || problem "an open with no server said [$(cat "$WORK/no-server")]"
[ "$(echo built | timeout 5 tee "$P" 2> /dev/null)" = built ] || problem "tee into the pipe with no server did not go on"

# A file written there all the same (the link removed) comes first.
rm "$P"
printf 'written while down\n' > "$P"
start_relay "$WORK/out2" "$WORK/err2"
serve_client "echo next > '$P'"
stop_relay TERM
printf 'written while down\r\n\r\nnext\r\n\r\n' > "$WORK/expected2"
cmp -s "$WORK/expected2" "$WORK/out2" || problem "the left file and the next client: [$(cat -A "$WORK/out2")]"

# A crash: the mount goes with the process, and opens fail at once again.
start_relay "$WORK/out3" "$WORK/err3"
kill -KILL "$VELLIX_PID"
wait "$VELLIX_PID" 2> /dev/null
VELLIX_PID=""
wait_until 10 eval '! mounted "$OS2_PIPE_DIR"' || problem "a dead mount was left after a crash"
if timeout 5 sh -c "echo after crash > '$P'" 2> /dev/null; then problem "an open after the crash succeeded"; fi
start_relay "$WORK/out4" "$WORK/err4"
serve_client "echo restarted > '$P'"
stop_relay TERM
grep -qx 'restarted'$'\r' "$WORK/out4" || problem "the relay did not serve after a crash"
[ "$problems" -eq 0 ] || fail "$problems of the cases above failed"
echo "relay_pipe_file: ok"
