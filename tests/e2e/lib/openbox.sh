# Starts openbox on the display and waits until it manages windows: it
# claims the screen before it has read its configuration and theme, and what
# it runs at --startup runs once it does. Sets wmpid. Uses the sourcing
# script's wait_for (SECONDS WHAT COMMAND...). Sourced, not run.
start_openbox() {
  openbox --startup 'xprop -root -f _TEST_WM_STARTED 8s -set _TEST_WM_STARTED yes' >/dev/null 2>&1 &
  wmpid=$!
  wait_for 30 "openbox" eval 'xprop -root _TEST_WM_STARTED | grep -q "\"yes\""'
}
