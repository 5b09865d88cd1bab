# Where the main frame's menu bar is in the program's main X window, for the
# window scripts' clicks and screen reads. The X window is either the whole
# desktop (the maximised main frame inside it under our own title bar) or the
# main frame itself, framed by a window manager (no title bar of ours): the
# menu bar's top is the first row, from the window's top, in the menu bar's
# grey at a column that our title bar paints blue. Sourced, not run.

# The top row of the menu bar in window pixels, empty while none is drawn.
menu_bar_top() {  # menu_bar_top WINDOW
  import -window "$1" -crop 1x80+250+0 +repage txt:- 2>/dev/null |
    awk -F'[,:]' '/#CCCCCC/ {print $2; exit}'
}

# MENU_LEFT, MENU_TOP: the menu bar's top-left corner on the screen (the
# window's position on the screen plus the menu bar's row in it); MENU_ROW:
# that row within the window. Waits until the menu bar is drawn; false after
# $2 seconds (10 by default).
locate_menu_bar() {  # locate_menu_bar WINDOW [SECONDS]
  local end=$((SECONDS + ${2:-10})) geometry
  MENU_ROW=
  while [ -z "$MENU_ROW" ]; do
    MENU_ROW=$(menu_bar_top "$1")
    [ -n "$MENU_ROW" ] && break
    [ $SECONDS -ge $end ] && return 1
    sleep 0.05
  done
  geometry=$(xwininfo -id "$1") || return 1
  MENU_LEFT=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geometry")
  MENU_TOP=$(( $(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geometry") + MENU_ROW ))
}
