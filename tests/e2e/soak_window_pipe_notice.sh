#!/usr/bin/env bash
# With a window, what the pipe cannot repair is not left to standard error,
# which nobody reads there: the pipe directory replaced by a symbolic link is
# refused, and a box says so once, naming the path; the program keeps
# trying, and once the link is gone the place is made again and the next
# client is served.
source "$(dirname "$0")/lib/soak_common.sh"
need_display "$@"
need_ocr

start_window
mkdir -m 700 "$WORK/elsewhere"
ln -s "$WORK/elsewhere" "$WORK/link"
# (exchanged in one step, so that the program cannot make the directory
# again in between)
perl -e 'syscall(316, -100, $ARGV[0], -100, $ARGV[1], 2) == 0 or die "renameat2: $!\n"' \
  "$WORK/link" "$OS2_PIPE_DIR" || fail "could not put the link in the directory's place"
wait_for_screen 20 "cannot be made again"
screen_says "$OS2_PIPE_DIR" || screen_says "$(basename "$WORK")" || fail "the box does not name the path"
save_artefact "$WORK/ocr.png" soak_window_pipe_notice_box.png
keys Return
wait_until 10 "the box to close" eval '! screen_says "cannot be made again"'
rm "$OS2_PIPE_DIR"
wait_until 10 "the pipe directory to be made again" fifo_ready
client 20 sh -c 'printf "after the link\n" > "$1"' sh "$FIFO"
grep -q "was removed; it has been made again" "$WORK/err" || fail "no line on standard error about the place made again"
[ "$(grep -c "cannot be made again" "$WORK/err")" -eq 1 ] || fail "the refusal was not said exactly once"
! screen_says "cannot be made again" || fail "the box came again"
[ -z "$(ls -A "$WORK/elsewhere")" ] || fail "something was made through the link: $(ls -A "$WORK/elsewhere")"
vellix_alive || fail "the program ended"
stop_vellix TERM
note "ok: the refusal shown once in a box, and the pipe served again once the link was gone"
