#!/usr/bin/env bash
# Faults around the pipe, without a display:
#   - clients killed in the middle of their writes, again and again: each is
#     ended with its line break, the next client arrives whole;
#   - a client that opens the pipe and never writes holds it: the next client
#     waits its turn and is served once the first has gone;
#   - the pipe directory removed while listening, and while a client is
#     connected, and the FIFO alone removed: the connected client keeps its
#     FIFO, the place is made again (one line on standard error says so) and
#     the next client is served;
#   - another FIFO or a plain file renamed over the FIFO: ours is put back
#     (one line says so) and the next client is served;
#   - the directory replaced by a symbolic link: refused and said once, tried
#     again each second, served again once the link is gone.
source "$(dirname "$0")/lib/e2e.sh"

start_relay
: > "$WORK/expected"
expect() { printf '%s\r\n\r\n' "$1" >> "$WORK/expected"; }
one_client() { client 10 sh -c 'printf "%s\n" "$1" > "$2"' sh "$1" "$FIFO"; expect "$1"; }
writing() { sleeps_in_write "$1" || [ "$(stat -c %s "$WORK/out")" -gt "$2" ]; }
# The relay has taken in the client that opened the FIFO at the path: a
# fresh one is put there for the next.
inode_at_path() { stat -c %i "$FIFO" 2>/dev/null; }
moved_on() { [ "$(inode_at_path)" != "$1" ]; }

rounds=$(full && echo 200 || echo 20)
for ((i = 1; i <= rounds; i++)); do
  # A writer that fills the FIFO and blocks, killed while it writes.
  printed=$(stat -c %s "$WORK/out")
  sh -c 'exec yes "killed client line" > "$1"' sh "$FIFO" &
  writer=$!
  # Its writes under way: blocked in one with the FIFO full, or some of
  # them already printed.
  wait_for 5 "killed client $i to be writing" writing "$writer" "$printed"
  kill -KILL "$writer"
  wait "$writer" 2>/dev/null
  one_client "after killed client $i"
done
wait_for 30 "the relay to print every client" relay_asleep
stop_vellix TERM
# A killed client printed whole lines of its text, the last one possibly
# cut short, then its line break: with those lines and the empty ones taken
# out, the other clients' text must be left as sent.
without_killed() { perl -ne 's/\r?\n$//; print "$_\n" unless index("killed client line", $_) == 0' "$1"; }
without_killed "$WORK/out" > "$WORK/rest"
without_killed "$WORK/expected" > "$WORK/expected_rest"
same_bytes "$WORK/expected_rest" "$WORK/rest" "the clients after the killed ones"
killed_breaks=$(grep -c $'^killed client line\r$' "$WORK/out")
note "killed clients: $rounds killed, every next client whole ($killed_breaks killed-client lines printed)"

# (Its pipe trace says each time it tries to make the place again.)
OS2_TRACE=pipe start_relay
: > "$WORK/expected"
# The silent client holds the pipe until it is killed.
before=$(inode_at_path)
sh -c 'exec 3> "$1"; exec sleep 60' sh "$FIFO" &
silent=$!
E2E_PIDS+=("$silent")
wait_for 5 "the silent client to be taken in" moved_on "$before"
sh -c 'printf "waited its turn\n" > "$1"' sh "$FIFO" &
waiting=$!
wait_waiting_to_write "$waiting" "a client got in while a silent one held the pipe"
kill "$silent"
wait "$silent" 2>/dev/null
wait_for 5 "the waiting client to be let in" eval '! alive '"$waiting"
printf '\r\n' >> "$WORK/expected"
expect "waited its turn"
note "silent client: the next one waited and was served after it"

# The directory removed while listening.
rm -rf "$OS2_PIPE_DIR"
wait_for 5 "the pipe directory to be made again" pipe_ready
one_client "after the directory was removed while listening"
grep -q "was removed; it has been made again" "$WORK/err" || fail "no line on standard error about the removed directory"
[ "$(stat -c %a "$OS2_PIPE_DIR")" = 700 ] || fail "the directory was made again with mode $(stat -c %a "$OS2_PIPE_DIR")"

# The directory removed while a client is connected: that client keeps its
# FIFO; the next one is served in the new place.
# It writes the rest of its line once told to (a line into $WORK/go).
mkfifo "$WORK/go"
before=$(inode_at_path)
sh -c 'exec 3> "$1"; printf "connected while " >&3; read -r _ < "$2"; printf "its directory went\n" >&3' \
  sh "$FIFO" "$WORK/go" &
connected=$!
wait_for 5 "the connected client to be taken in" moved_on "$before"
rm -rf "$OS2_PIPE_DIR"
echo go > "$WORK/go"
wait "$connected" || fail "the connected client failed when its directory was removed"
expect "connected while its directory went"
wait_for 5 "the pipe directory to be made again" pipe_ready
one_client "after the directory was removed under a client"

# The FIFO alone removed.
rm -f "$FIFO"
wait_for 5 "the FIFO to be made again" pipe_ready
one_client "after the FIFO was removed"

# Another FIFO, then a plain file, renamed over the pipe's FIFO: our FIFO is
# put back (one line on standard error says so), and the next client is
# served instead of waiting in the other FIFO's open or filling the file.
fifo_is_ours() { [ -p "$FIFO" ] && [ "$(grep -c "was replaced by something else; our FIFO has been put back" "$WORK/err")" -ge "$1" ]; }
mkfifo -m 600 "$WORK/other"
mv "$WORK/other" "$FIFO"
wait_for 5 "our FIFO back in place of another one" fifo_is_ours 1
one_client "after a FIFO was renamed over ours"
printf 'a plain file\n' > "$WORK/plain"
mv "$WORK/plain" "$FIFO"
wait_for 5 "our FIFO back in place of a plain file" fifo_is_ours 2
one_client "after a plain file was renamed over ours"

# A symbolic link where the directory was: refused, and nothing is made
# through it; once it is gone the place is made again.
# (exchanged in one step, so that the program cannot make the directory
# again in between)
mkdir -m 700 "$WORK/elsewhere"
ln -s "$WORK/elsewhere" "$WORK/link"
perl -e 'syscall(316, -100, $ARGV[0], -100, $ARGV[1], 2) == 0 or die "renameat2: $!\n"' \
  "$WORK/link" "$OS2_PIPE_DIR" || fail "could not put the link in the directory's place"
refused() { grep -q "cannot be made again" "$WORK/err"; }
wait_for 5 "the refusal of the link" refused
# Tried again (each second) after the refusal, still making nothing there.
tries() { grep -c "place of VELLIX tried, refused" "$WORK/err"; }
tried=$(tries)
wait_for 5 "the place to be tried again after the refusal" eval '[ "$(tries)" -gt "$tried" ]'
[ -z "$(ls -A "$WORK/elsewhere")" ] || fail "something was made through the link: $(ls -A "$WORK/elsewhere")"
rm "$OS2_PIPE_DIR"
wait_for 5 "the pipe directory to be made again after the link" pipe_ready
[ -d "$OS2_PIPE_DIR" ] && [ ! -L "$OS2_PIPE_DIR" ] || fail "the place was not made again as a directory"
one_client "after the link was removed"
vellix_alive || fail "the relay ended"
[ "$(grep -c "cannot be made again" "$WORK/err")" -eq 1 ] || fail "the refusal was not said exactly once"
wait_for 30 "the relay to print every client" relay_asleep
stop_vellix TERM
[ "$VELLIX_STATUS" -eq 0 ] || fail "exit status $VELLIX_STATUS after SIGTERM"
same_bytes "$WORK/expected" "$WORK/out" "the clients around the removals"
note "ok: directory and FIFO removed, link refused, every client served"
