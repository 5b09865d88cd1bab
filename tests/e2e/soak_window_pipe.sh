#!/usr/bin/env bash
# The pipe with a window:
#   - clients that come one after another while a menu is open (no one
#     serves the pipe meanwhile) each wait their turn with a FIFO of their
#     own, and are each shown with their own line break once it closes;
#   - what the pipe cannot repair is not left to standard error, which nobody
#     reads there: the pipe directory replaced by a symbolic link is refused,
#     and a box says so once, naming the path; the program keeps trying, and
#     once the link is gone the place is made again and the next client is
#     served.
source "$(dirname "$0")/lib/e2e.sh"
start_display
need_ocr

start_window
inode_at_path() { stat -c %i "$FIFO" 2>/dev/null; }
moved_on() { [ "$(inode_at_path)" != "$1" ]; }
click_menu File
wait_for 5 "the File menu" menu_is_open File
waiting=()
for i in 1 2 3; do
  before=$(inode_at_path)
  sh -c 'printf "menu client %s\n" "$1" > "$2"' sh "$i" "$FIFO" &
  waiting+=($!)
  E2E_PIDS+=($!)
  # Its open seen, the path leads to a fresh FIFO: the next client starts.
  wait_for 10 "client $i's open to be seen" moved_on "$before"
done
menu_is_open File || fail "the menu closed while the clients came"
keys Escape Escape
for pid in "${waiting[@]}"; do wait_for 20 "the clients to be served" eval '! alive '"$pid"; done
# A client is gone once its bytes are in its FIFO; the program may still be reading them.
wait_for 20 "the program to take the clients" relay_asleep
save_as "$WORK/saved.txt"
wait_for_screen 10 "saved to file"
keys Return
wait_for 5 "the saved file" test -s "$WORK/saved.txt"
printf 'menu client %s\r\n\r\n' 1 2 3 > "$WORK/expected"
same_bytes "$WORK/expected" "$WORK/saved.txt" "the clients that came while the menu was open"
note "clients during a menu: each served with its own line break once it closed"

mkdir -m 700 "$WORK/elsewhere"
ln -s "$WORK/elsewhere" "$WORK/link"
# (exchanged in one step, so that the program cannot make the directory
# again in between)
perl -e 'syscall(316, -100, $ARGV[0], -100, $ARGV[1], 2) == 0 or die "renameat2: $!\n"' \
  "$WORK/link" "$OS2_PIPE_DIR" || fail "could not put the link in the directory's place"
wait_for_screen 20 "cannot be made again"
# (the random part of the temporary folder's name reads unreliably)
wait_for_screen 10 "pipe/VELLIX was removed"  # the path
wait_for_screen 10 "error 5"  # and the error
save_artefact "$WORK/ocr.png" soak_window_pipe_box.png
keys Return
wait_for 10 "the box to close" eval '! screen_says "cannot be made again"'
rm "$OS2_PIPE_DIR"
wait_for 10 "the pipe directory to be made again" pipe_ready
client 20 sh -c 'printf "after the link\n" > "$1"' sh "$FIFO"
grep -q "was removed; it has been made again" "$WORK/err" || fail "no line on standard error about the place made again"
[ "$(grep -c "cannot be made again" "$WORK/err")" -eq 1 ] || fail "the refusal was not said exactly once"
! screen_says "cannot be made again" || fail "the box came again"
[ -z "$(ls -A "$WORK/elsewhere")" ] || fail "something was made through the link: $(ls -A "$WORK/elsewhere")"
vellix_alive || fail "the program ended"
stop_vellix TERM
note "ok: the refusal shown once in a box, and the pipe served again once the link was gone"
