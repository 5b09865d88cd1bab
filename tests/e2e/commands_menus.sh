#!/usr/bin/env bash
# The menu commands of the real program under Xvfb, driven with the keyboard
# as a user would: File > Save As through the file dialog writes the
# console's text (each line with CR LF), Edit > Copy puts the same text on the
# X clipboard, Help > About shows the usage box, Edit > Clear empties the
# console. Screenshots of each state go to the artefacts.
source "$(dirname "$0")/lib/e2e.sh"
need_tools Xvfb xdotool xwd import xclip xdpyinfo script cmp

start_display
start_window
settle
# Real key events go to the window with the X focus; there is no window
# manager to give it.
focus "$MAIN_WINDOW" || fail "cannot give the window the X focus"

# Alt and the menu's mnemonic open it on its first item, Down goes on to the
# item at that position, Return chooses.
open_save_as() { choose_item File 0; }
clear_console() { choose_item Edit 0; settle; }
copy_console() { choose_item Edit 1; settle; }
about() { choose_item Help 0; }
clipboard() { xclip -o -selection clipboard 2>/dev/null; }

# Clients one after another, each its own process; the relay ends the line
# of a client that leaves without ending it.
show_client() {
  local before
  before=$(screen_hash)
  /usr/bin/printf '%s' "$1" >"$FIFO"
  changes_from "$before" || fail "the text of a client did not appear: $1"
}
show_client 'plain words'
show_client 'percent 100% %s %n %d \n'
show_client $'two lines\nin one client'
expected=$'plain words\r\npercent 100% %s %n %d \\n\r\ntwo lines\r\nin one client\r\n'
printf '%s' "$expected" >"$WORK/expected.txt"
shot commands_text

# Save As: the file dialog takes a typed name, then a box tells the outcome.
saved=$WORK/saved.txt
console=$(screen_hash)
open_save_as
changes_from "$console" || fail "Save As showed no file dialog"
shot commands_save_dialog
save_in_dialog "$saved" "Save As" commands_save_failed
shot commands_saved_box
keys Return
comes_to "$console" || { shot commands_after_save; fail "the box did not go with Enter"; }
cmp "$saved" "$WORK/expected.txt" || fail "saved bytes: $(od -c "$saved" | head -8)"
echo "ok: Save As wrote $(stat -c %s "$saved") bytes, LF as CR LF"

# Copy: the clipboard holds the same lines, with the LF line ends of X
# clients (pasted into a terminal, no blank line after each).
copy_console
wait_until 5 bash -c '[ -n "$(xclip -o -selection clipboard 2>/dev/null)" ]' || fail "nothing on the clipboard"
clipboard >"$WORK/copied.txt"
tr -d '\r' <"$WORK/expected.txt" >"$WORK/expected-lf.txt"
cmp "$WORK/copied.txt" "$WORK/expected-lf.txt" || fail "copied bytes: $(od -c "$WORK/copied.txt" | head -8)"
echo "ok: Copy put the console's text on the clipboard"

# About: the usage box comes up in front and goes again with Enter.
about
changes_from "$console" || fail "About showed nothing"
shot commands_about
keys Return
comes_to "$console" || { shot commands_after_about; fail "the screen is not back after the About box"; }
echo "ok: About came and went"

# Clear: the console is empty; a copy now is an empty text, and the console
# takes new text from the top.
clear_console
shot commands_cleared
[ "$(screen_hash)" != "$console" ] || fail "Clear changed nothing on the screen"
copy_console
wait_until 5 bash -c '[ -z "$(xclip -o -selection clipboard 2>/dev/null)" ]' ||
  fail "the console still holds text after Clear: $(clipboard | head -2)"
show_client 'after clearing'
copy_console
[ "$(clipboard)" = 'after clearing' ] || fail "after Clear: $(clipboard | od -c | head -3)"
echo "ok: Clear emptied the console"

close_window "$MAIN_WINDOW"
wait_exit "$TERMINAL_PID" 10
[ "$CODE" = 0 ] || fail "the program ended with $CODE"
echo PASS
