# The one way scripts, end-to-end tests and benchmarks start a private Xvfb.
# Sourced, not run:
#   xvfb_start SCREEN WORKDIR   start Xvfb with one screen of SCREEN (WxHxD);
#                               exports DISPLAY and sets XVFB_PID. The server
#                               picks a free display number itself (-displayfd),
#                               so parallel tests never race for one, and the
#                               call returns once it answers requests. Returns
#                               1 with the server's log on standard error when
#                               it does not start.
#   xvfb_stop                   stop it (TERM, then KILL after a second).
# The server is disowned: a test may kill it on purpose (XVFB_PID) without a
# job report.

XVFB_PID=

xvfb_start() {
  local screen=$1 work=$2 number=
  rm -f "$work/displayfd"
  mkfifo "$work/displayfd" || return 1
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset \
    3>"$work/displayfd" >"$work/xvfb.log" 2>&1 </dev/null &
  XVFB_PID=$!
  disown "$XVFB_PID"
  # Xvfb writes the display number once it accepts connections.
  if ! read -r -t 10 number <"$work/displayfd" || [ -z "$number" ]; then
    echo "Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    xvfb_stop
    return 1
  fi
  export DISPLAY=":$number"
  # Requests, not just connections, are answered once xdpyinfo gets through.
  command -v xdpyinfo >/dev/null 2>&1 || return 0
  local _
  for _ in $(seq 200); do
    xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  echo "Xvfb on $DISPLAY does not answer" >&2
  xvfb_stop
  return 1
}

xvfb_stop() {
  [ -n "$XVFB_PID" ] || return 0
  if kill -0 "$XVFB_PID" 2>/dev/null; then
    kill "$XVFB_PID" 2>/dev/null
    local _
    for _ in $(seq 50); do kill -0 "$XVFB_PID" 2>/dev/null || break; sleep 0.02; done
    kill -9 "$XVFB_PID" 2>/dev/null
  fi
  XVFB_PID=
}
