#!/usr/bin/env bash
# Find on the real program under Xvfb, by keys and the mouse: Ctrl+F opens the
# dialog, the typed pattern (a regular expression, Alt+R) is found with Enter,
# F3 and Shift+F3 and a click on Find Previous; each match is the X PRIMARY
# selection, the other match in view is drawn in yellow on the screen, and
# Escape closes the dialog. Then ten million lines are sent, and while a
# search counts its matches in them the window keeps painting.
source "$(dirname "$0")/lib/e2e.sh"
need_tools Xvfb xdotool xwd import convert xclip xdpyinfo xwininfo script

start_display
start_window
settle
focus "$MAIN_WINDOW" || fail "cannot give the window the X focus"

# Room for the ten million lines: File > Set Lines Between Clears...
console=$(screen_hash)
choose_item File 2
changes_from "$console" || fail "no lines dialog"
xdotool type --delay 20 20000000
keys alt+o
comes_to "$console" || fail "the lines dialog did not close"

exec 3>"$FIFO"
for i in $(seq 1 300); do
  case $i in
    50) echo "line $i needle-a" ;;
    53) echo "line $i needle-b" ;;
    250) echo "line $i needle-c" ;;
    *) echo "line $i" ;;
  esac
done >&3
settle
primary() { xclip -o -selection primary 2>/dev/null; }
primary_is() { wait_until 5 bash -c "[ \"\$(xclip -o -selection primary 2>/dev/null)\" = '$1' ]"; }
# With the virtual desktop the dialog is drawn inside the one X window.
desktop=
case "${OS2_DESKTOP:-none}" in none) ;; *) desktop=1 ;; esac
find_window() {
  if [ -n "$desktop" ]; then echo "$MAIN_WINDOW"; else xdotool search --onlyvisible --name '^Find$' 2>/dev/null | head -1; fi
}
find_window_gone() { [ -n "$desktop" ] || [ -z "$(xdotool search --onlyvisible --name '^Find$' 2>/dev/null)" ]; }

before=$(screen_hash)
keys ctrl+f
wait_until 5 find_window || fail "Ctrl+F opened no Find dialog"
FIND=$(find_window)
changes_from "$before" >/dev/null || fail "Ctrl+F changed nothing on the screen"
[ -n "$desktop" ] || focus "$FIND"
xdotool type --delay 20 'needle-[a-z]'
keys alt+r Return
primary_is needle-a || fail "Enter: PRIMARY is '$(primary)', not needle-a"
settle
# needle-b three lines below is drawn in the second colour (read from a grab
# of this run's own: the artefacts folder is shared with other runs).
import -window root "$WORK/first_match.png"
cp "$WORK/first_match.png" "$ARTEFACTS/find_first_match.png"
yellow=$(convert "$WORK/first_match.png" -fill black +opaque '#FFFF00' -fill white -opaque '#FFFF00' \
  -format '%[fx:round(mean*w*h)]' info:)
[ "${yellow:-0}" -gt 50 ] || fail "no other match drawn in yellow ($yellow pixels)"

keys F3
primary_is needle-b || fail "F3: PRIMARY is '$(primary)', not needle-b"
keys F3
primary_is needle-c || fail "F3 again: PRIMARY is '$(primary)', not needle-c"
keys shift+F3
primary_is needle-b || fail "Shift+F3: PRIMARY is '$(primary)', not needle-b"

# The mouse: Find Previous is the middle one of the three buttons along the
# dialog's bottom edge (a third of the way across, above the bottom edge).
# (Inside the virtual desktop the dialog has no X window of its own: the
# keys do it there.)
if [ -z "$desktop" ]; then
  eval "$(xwininfo -id "$FIND" | awk '/Absolute upper-left X/{print "FX=" $NF} /Absolute upper-left Y/{print "FY=" $NF}
    /Width:/{print "FW=" $NF} /Height:/{print "FH=" $NF}')"
  xdotool mousemove $((FX + FW * 107 / 262)) $((FY + FH - FH * 14 / 80)) click 1
else
  keys shift+F3
fi
primary_is needle-a || fail "a click on Find Previous: PRIMARY is '$(primary)', not needle-a"

before=$(screen_hash)
keys Escape
wait_until 5 find_window_gone || fail "Escape did not close the dialog"
changes_from "$before" || fail "Escape changed nothing on the screen"
shot find_closed

# Ten million lines, then a search whose count runs through them all while
# the status line and the view go on being drawn.
focus "$MAIN_WINDOW"
seq 1 10000000 >&3
unread() { python3 -c 'import fcntl, struct, termios; print(struct.unpack("i", fcntl.ioctl(3, termios.FIONREAD, b"    "))[0])'; }
drained() { [ "$(unread)" = 0 ]; }
wait_until 240 drained || fail "the program did not read the ten million lines ($(unread) bytes left)"
settle || fail "the screen did not settle after the lines"
keys ctrl+f
wait_until 5 find_window || fail "Ctrl+F opened no Find dialog the second time"
[ -n "$desktop" ] || focus "$(find_window)"
xdotool type --delay 20 '[0-9]'
# Every digit is a match: the count of about 69 million of them takes many
# slices, and the status line says how far it has come after each one. What
# the status row shows (in the dialog's X window; inside the virtual desktop
# the whole screen) is taken again and again for 1.5 s: it must change
# several times, so the window painted between the slices.
status_grab() {
  if [ -n "$desktop" ]; then
    screen_hash
  else
    import -window "$FIND2" -crop "$((FW2 / 2))x$((FH2 / 6))+0+$((FH2 * 45 / 100))" +repage rgb:- 2>/dev/null | md5sum
  fi
}
FIND2=$(find_window)
if [ -z "$desktop" ]; then
  eval "$(xwininfo -id "$FIND2" | awk '/Width:/{print "FW2=" $NF} /Height:/{print "FH2=" $NF}')"
fi
start=$(date +%s%N)
keys Return
changes=0 last=$(status_grab)
while [ $(($(date +%s%N) - start)) -lt 1500000000 ]; do
  now=$(status_grab)
  [ "$now" != "$last" ] && changes=$((changes + 1))
  last=$now
done
[ "$changes" -ge 3 ] || fail "the status line changed only $changes times during the search"
# And a client's line gets through meanwhile.
echo "during the search" >&3
wait_until 10 drained || fail "a client's line was not read during the search"
shot find_counting
keys Escape
wait_until 5 find_window_gone || fail "Escape did not close the dialog during the count"
exec 3>&-
echo "find_x11: ok (the status line changed $changes times in the first 1.5 s of the search)"
