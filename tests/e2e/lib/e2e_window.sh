# The window side of the e2e library (sourced by lib/e2e.sh): a private
# Xvfb, the program in its window, where its menus are (the program's own
# report of where its menus and scroll bars are, OS2_LAYOUT_REPORT), clicks
# and keys, and reading the screen.
#
# Display:   start_display [WxHxD]  a private Xvfb (1024x768x24), DISPLAY set;
#            start_openbox  a window manager on it.
#            each_window_manager "$@"  (before anything else) runs the script
#            once with no window manager and once under openbox: WM is none
#            or openbox, E2E_NAME says which; the first failure ends it.
# Program:   start_window [ENV...]  the program under a terminal (script), as
#            when started from a shell: VELLIX_PID, TERMINAL_PID, MAIN_WINDOW;
#            returns once its menu bar is on the screen and the pipe is made.
#            What reaches the terminal goes to $WORK/tty and standard error
#            to $WORK/err, or both to START_LOG when set; START_PREFIX (shell
#            commands before the program, such as a ulimit) and START_REDIRECT
#            (its redirections) change how it is started. The main window is
#            given the X focus, unless START_FOCUS=no.
#            wait_window_exit SECONDS (VELLIX_STATUS), wait_exit PID SECONDS
#            (CODE: the exit code, or "timeout"), close_window WINDOW (as a
#            window manager's close button).
# Layout:    layout_rect KIND LABEL: RECT_X RECT_Y RECT_W RECT_H, the screen
#            rectangle of a part where the program last painted it (KIND bar,
#            item, pulldown, or menu for either item; scrollbar, arrowup,
#            pageup, slider, pagedown, arrowdown, labelled with their window's
#            title, "*" for any; see platform/pmwin/core/layout_report.h);
#            menu_rect LABEL;
#            click_part KIND LABEL, click_menu LABEL click its middle;
#            menu_is_open LABEL, menu_is_closed LABEL: the pull-down of that
#            bar item on the screen or not; open_menu KEY (a mnemonic: the
#            screen changes).
#            choose_item LABEL N: the bar's menu LABEL by its mnemonic, N
#            items down, Return; returns once the pull-down is gone.
# Input:     click_at X Y (screen), keys KEY..., type_text TEXT, focus WINDOW.
# Screen:    screenshot FILE, shot NAME (into ARTEFACTS), save_artefact FILE
#            NAME, screen_hash, settle, changes_from HASH, comes_to HASH
#            [SECONDS], region_is X Y W H GREY, clipboard_text,
#            clipboard_has_text; OCR: need_ocr, screen_says TEXT,
#            wait_for_screen SECONDS TEXT, region_says SHOT X Y W H TEXT,
#            title_shown TEXT.
# Commands:  save_as NAME, set_line_limit N (by the File menu);
#            save_in_dialog PATH WHAT SHOT (a file dialog on the screen);
#            idle_menu_ms, menu_open_ms WHAT, menu_delay_within (how long the
#            File menu takes to come up).

source "$E2E_SOURCE/scripts/xvfb.bash"

start_display() {
  need_tools Xvfb xdotool xwininfo import
  xvfb_start "${1:-1024x768x24}" "$WORK" 2>"$WORK/xvfb.err" || fail "no Xvfb: $(cat "$WORK/xvfb.err")"
}

# Starts openbox on the display and waits until it manages windows: it
# claims the screen before it has read its configuration and theme, and what
# it runs at --startup runs once it does.
start_openbox() {
  need_tools openbox xprop
  openbox --startup 'xprop -root -f _TEST_WM_STARTED 8s -set _TEST_WM_STARTED yes' >/dev/null 2>&1 &
  E2E_PIDS+=($!)
  wait_for 30 "openbox" eval 'xprop -root _TEST_WM_STARTED 2>/dev/null | grep -q "\"yes\""'
}

each_window_manager() {
  if [ "${1:-}" = --inner ]; then
    WM=$2
    E2E_NAME="$E2E_NAME ($WM)"
    return 0
  fi
  local wm
  for wm in none openbox; do
    bash "$0" --inner "$wm" || exit 1
  done
  exit 0
}

# --- the program in its window ----------------------------------------------

E2E_WINDOWS=0
start_window() {
  E2E_WINDOWS=$((E2E_WINDOWS + 1))
  LAYOUT_REPORT=$WORK/layout.$E2E_WINDOWS
  local out=$WORK/tty redirect=${START_REDIRECT-2>$WORK/err}
  if [ -n "${START_LOG:-}" ]; then
    out=$START_LOG
    redirect=${START_REDIRECT-}
  fi
  env OS2_LAYOUT_REPORT="$LAYOUT_REPORT" "$@" \
    script -qfec "${START_PREFIX:-}exec '$VELLIX' $redirect" /dev/null </dev/null >"$out" 2>&1 &
  TERMINAL_PID=$!
  E2E_PIDS+=("$TERMINAL_PID")
  wait_for 10 "the program under its terminal" program_found
  alive "$VELLIX_PID" || fail "the program did not start under its terminal"
  E2E_PIDS+=("$VELLIX_PID")
  wait_for 15 "the program's window" main_window_shown
  [ "${START_FOCUS:-yes}" = no ] || timeout 5 xdotool windowfocus --sync "$MAIN_WINDOW" 2>/dev/null
  wait_for 10 "the menu bar on the screen" menu_bar_drawn
  wait_for 10 "the pipe" pipe_ready
}
program_found() {
  VELLIX_PID=$(pgrep -P "$TERMINAL_PID" | head -1)
  [ -n "$VELLIX_PID" ] || gone "$TERMINAL_PID"
}
main_window_shown() {
  vellix_alive || fail "the program ended at start-up"
  MAIN_WINDOW=$(xdotool search --pid "$VELLIX_PID" 2>/dev/null | head -1)
  [ -n "$MAIN_WINDOW" ]
}

# The exit code of a windowed run comes through the terminal's script.
wait_window_exit() {
  wait_for "$1" "the program to end" vellix_gone
  VELLIX_PID=""
  wait_for 5 "the terminal to close" gone "$TERMINAL_PID"
  wait "$TERMINAL_PID" 2>/dev/null
  VELLIX_STATUS=$?
}
# wait_exit PID SECONDS: CODE is the background process's exit code, or
# "timeout".
wait_exit() {
  CODE=timeout
  wait_until "$2" gone "$1" || return 0
  wait "$1"
  CODE=$?
}

# The helper that asks a window to close, as a window manager's close button;
# the build puts it beside the program.
close_window() {
  local tool
  tool=$(dirname "$VELLIX")/consoles_close_window
  [ -x "$tool" ] || fail "no close helper at $tool (built with the tests)"
  "$tool" "$1"
}

# --- where the menus are ------------------------------------------------------

# The report is in the desktop's pixels: on the screen in place, except for
# the virtual desktop (OS2_DESKTOP), which is an X window of its own.
desktop_origin() {
  DESKTOP_X=0 DESKTOP_Y=0
  case "${OS2_DESKTOP:-none}" in none) return ;; esac
  local geometry
  geometry=$(xwininfo -id "$MAIN_WINDOW" 2>/dev/null) || return
  DESKTOP_X=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geometry")
  DESKTOP_Y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geometry")
}

# layout_rect KIND LABEL: RECT_X RECT_Y RECT_W RECT_H, the screen rectangle
# last reported for a part of that kind and label (KIND "menu": a bar item
# or a pull-down item; LABEL "*": any, as for the scroll bar of the one
# console, whose title changes once text arrives); false when none is.
layout_rect() {
  local line
  line=$(awk -F'\t' -v kind="$1" -v label="$2" '(label == "*" || $6 == label) && ($1 == kind || (kind == "menu" && ($1 == "bar" || $1 == "item"))) {last = $0}
    END {print last}' "$LAYOUT_REPORT" 2>/dev/null)
  [ -n "$line" ] || return 1
  desktop_origin
  IFS=$'\t' read -r _ RECT_X RECT_Y RECT_W RECT_H _ <<<"$line"
  RECT_X=$((RECT_X + DESKTOP_X)) RECT_Y=$((RECT_Y + DESKTOP_Y))
}
menu_rect() { layout_rect menu "$1"; }

# The menu bar is on the screen where the program says: the left margin of
# its File item is the bar's grey (our title bar is drawn there before the
# main window takes its place).
menu_bar_drawn() {
  layout_rect bar File && region_is $((RECT_X + 1)) $((RECT_Y + 2)) 3 $((RECT_H - 4)) 204
}

# (no --sync: it waits for a motion that never comes when the pointer is
# already there)
click_at() { xdotool mousemove "$1" "$2" sleep 0.05 click 1; }
# click_part KIND LABEL: a click in the middle of the part the program
# reported last; click_menu LABEL: of the menu item.
click_part() {
  wait_for 5 "$1 \"$2\" in the layout report" layout_rect "$1" "$2"
  click_at $((RECT_X + RECT_W / 2)) $((RECT_Y + RECT_H / 2))
}
click_menu() { click_part menu "$1"; }

# The pull-down of bar item $1 is on the screen: a strip inside its right
# border, which no label, accelerator or separator reaches, is all its grey.
menu_is_open() {
  layout_rect pulldown "$1" && region_is $((RECT_X + RECT_W - 4)) $((RECT_Y + 3)) 2 $((RECT_H - 6)) 204
}
menu_is_closed() { ! menu_is_open "$1"; }

# Alt and a menu's mnemonic, then waits until the pulled-down menu is on the screen.
open_menu() {  # open_menu KEY
  local before
  before=$(screen_hash)
  keys "$1"
  changes_from "$before" || fail "$1 opened no menu"
}

# The open menu differs from the screen before it as much as what the item
# does, so a wait for a change after Return waits for its close first.
choose_item() {  # choose_item LABEL N
  local i
  open_menu "alt+$(printf %s "${1:0:1}" | tr '[:upper:]' '[:lower:]')"
  for ((i = 0; i < $2; i++)); do keys Down; done
  keys Return
  wait_for 5 "the $1 menu to close" menu_is_closed "$1"
}

# --- input ---------------------------------------------------------------------

# Real key events (XTEST) into the window that has the X focus; without a
# window manager the focus is given by hand (--sync: keys sent before the
# focus has arrived would be lost).
keys() { xdotool key --clearmodifiers --delay 30 "$@" 2>/dev/null; }
type_text() { xdotool type --clearmodifiers --delay 10 "$1"; }
focus() { xdotool windowfocus --sync "$1" 2>/dev/null; }

# --- the screen ------------------------------------------------------------------

screenshot() { import -window root "$1" 2>/dev/null; }
shot() { screenshot "$ARTEFACTS/$1.png"; }
save_artefact() { cp "$1" "$ARTEFACTS/$2"; }
screen_hash() { xwd -root -silent | md5sum | cut -d' ' -f1; }

# Waits until the screen stops changing (two equal grabs 0.2 s apart), for at
# most 10 seconds.
settle() {
  local a b end=$((SECONDS + 10))
  a=$(screen_hash)
  while :; do
    sleep 0.2
    b=$(screen_hash)
    [ "$a" = "$b" ] && return 0
    [ $SECONDS -ge $end ] && return 1
    a=$b
  done
}
# The screen comes to differ from a hash (then settles), or comes to equal
# one, within 5 seconds (or $2 seconds).
changes_from() {
  wait_until 5 screen_is_not "$1" || return 1
  settle
}
comes_to() { wait_until "${2:-5}" screen_is "$1"; }
screen_is() { [ "$(screen_hash)" = "$1" ]; }
screen_is_not() { [ "$(screen_hash)" != "$1" ]; }

# A region of the screen is all one grey (204: the menus' face). (The
# deviation of equal pixels comes out as a rounding error, not always 0.)
region_is() {  # region_is X Y W H GREY
  local shot="$WORK/region.png" stats
  screenshot "$shot" || return 1
  stats=$(convert "$shot" -crop "${3}x${4}+${1}+${2}" \
    -format '%[fx:round(mean*255)] %[fx:standard_deviation*255 < 0.01 ? 0 : 1]' info:)
  [ "$stats" = "$5 0" ]
}

# The clipboard's text (CR removed), as Edit > Copy left it.
clipboard_text() { xclip -selection clipboard -o 2>/dev/null | tr -d '\r'; }
clipboard_has_text() { [ -n "$(clipboard_text)" ]; }

# The screen as text (OCR), for the texts of message boxes.
# Two readings of one screenshot: tesseract's automatic page layout loses a message box that stands on
# dense console text (it reads almost nothing of such a screen), while its sparse-text reading finds the
# words anywhere but can break the order of a layout. A text is on the screen when either reading has it;
# the "|" line between them keeps a phrase from matching across the two.
# tesseract's OpenMP threads spin while they wait for each other: on a machine whose cores are all busy one
# reading then takes minutes of CPU instead of half a second. One thread reads as fast on an idle machine.
export OMP_THREAD_LIMIT=1
need_ocr() { command -v tesseract >/dev/null 2>&1 || skip "tesseract is not installed"; }
screen_text() {
  local shot="$WORK/ocr.png"
  screenshot "$shot" && convert "$shot" -colorspace Gray -resize 200% "$WORK/ocr-big.png" || return 1
  tesseract "$WORK/ocr-big.png" stdout 2>/dev/null
  echo "|"
  tesseract "$WORK/ocr-big.png" stdout --psm 11 2>/dev/null
}
screen_says() { screen_text | tr -s ' \n' ' ' | grep -qF "$1"; }
# A failed wait for the screen leaves the last screenshot as an artefact.
wait_for_screen() {  # wait_for_screen SECONDS TEXT
  if ! wait_until "$1" screen_says "$2"; then
    save_artefact "$WORK/ocr.png" "${E2E_NAME}_missing.png"
    fail "timed out after ${1}s waiting for \"$2\" on the screen"
  fi
}
# The same for one region of a screenshot already taken.
region_says() {  # region_says SHOT X Y W H TEXT
  convert "$1" -crop "${4}x${5}+${2}+${3}" -colorspace Gray -resize 300% "$WORK/ocr-region.png" &&
    tesseract "$WORK/ocr-region.png" stdout 2>/dev/null | tr -s ' \n' ' ' | grep -qF "$6"
}
# A window titled TEXT is up: its title drawn on the screen by us, or an X
# window of that name shown (framed by a window manager, which draws it).
title_shown() {  # title_shown TEXT
  local w
  for w in $(xdotool search --name "^$1\$" 2>/dev/null); do
    xwininfo -id "$w" 2>/dev/null | grep -q IsViewable && return 0
  done
  screen_says "$1"
}

# --- commands ---------------------------------------------------------------------

# File > Set Lines Between Clears..., the number typed over the old one, OK.
set_line_limit() {
  click_menu File
  wait_for 5 "the File menu" menu_is_open File
  click_menu "Set Lines Between Clears..."
  wait_for_screen 5 "Number Of Lines Between Clears"  # its entry's label, and the title when drawn
  xdotool type --delay 20 "$1"
  xdotool key alt+o  # OK, by its mnemonic
  wait_for 5 "the lines dialog to close" eval '! screen_says "Number Of Lines Between Clears"'
}

# File > Save As..., the full name typed, Return; then the box that reports
# the outcome is on the screen (checked by the caller) until dismissed.
save_as() {
  click_menu File
  wait_for 5 "the File menu" menu_is_open File
  click_menu "Save As..."
  wait_for_screen 5 "Save as file name"
  xdotool type --delay 5 "$1"
  xdotool key Return
}

# With a file dialog on the screen: types PATH and Return, then waits for the
# file and for the box that says it was saved (left open). WHAT names the
# command in a failure; SHOT the screenshot kept if no file came.
save_in_dialog() {  # save_in_dialog PATH WHAT SHOT
  local dialog
  dialog=$(screen_hash)
  xdotool type --delay 30 "$1"
  keys Return
  wait_until 5 test -f "$1" || { shot "$3"; fail "$2 wrote no file at $1"; }
  changes_from "$dialog" || fail "no box after the file dialog"
}

# Milliseconds from a click on the File menu until it is on the screen, then closed again with Escape.
# What this measures includes the X server, xdotool and the screenshots, which a busy machine slows as much
# as the program; so a run first takes the same time with nothing arriving (idle_menu_ms), and a bound on
# the program's own delay applies to what a flood adds to that reference (menu_delay_within).
menu_open_ms() {  # menu_open_ms WHAT -> sets MENU_MS
  local t0
  layout_rect bar File || fail "no File menu in the layout report"
  t0=$(date +%s%N)
  click_menu File
  wait_for 5 "the File menu $1" menu_is_open File
  MENU_MS=$((($(date +%s%N) - t0) / 1000000))
  xdotool key Escape
  wait_for 5 "the File menu to close" menu_is_closed File
}
idle_menu_ms() {  # the slowest of three openings while nothing arrives -> sets IDLE_MENU_MS
  local round
  IDLE_MENU_MS=0
  for round in 1 2 3; do
    menu_open_ms "with nothing arriving"
    [ "$MENU_MS" -gt "$IDLE_MENU_MS" ] && IDLE_MENU_MS=$MENU_MS
  done
  note "the File menu was on the screen within ${IDLE_MENU_MS} ms with nothing arriving"
}
# The sanitizer build is several times slower by design: its figures are printed, not bounded.
menu_delay_within() {  # menu_delay_within LIMIT_MS TOOK_MS WHAT
  local added=$(($2 - IDLE_MENU_MS))
  note "the File menu took $2 ms $3, ${added} ms more than with nothing arriving"
  [ -n "${VELLIX_SANITIZED:-}" ] && return 0
  [ "$added" -le "$1" ] || fail "the File menu took ${added} ms longer to open $3 than with nothing arriving"
}
