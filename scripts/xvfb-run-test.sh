#!/usr/bin/env bash
# Runs one command against a private Xvfb server: starts Xvfb on a display
# number the server picks itself (-displayfd, so parallel tests never race for
# one), waits until it answers, runs the command with DISPLAY set (and
# XVFB_PID, so a test can kill the server on purpose), then stops the server.
# The command's exit code is the script's; 77 (skipped) when Xvfb is missing.
#
#   scripts/xvfb-run-test.sh [--screen WxHxD] COMMAND [ARGS...]
set -u

screen=1280x1024x24
if [ "${1:-}" = "--screen" ]; then
  screen=$2
  shift 2
fi
if [ $# -eq 0 ]; then
  echo "usage: $0 [--screen WxHxD] COMMAND [ARGS...]" >&2
  exit 2
fi
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "xvfb-run-test: Xvfb is not installed" >&2
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/xvfb-run-test.XXXXXX")
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
    kill "$xvfb_pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$xvfb_pid" 2>/dev/null || break; sleep 0.02; done
    kill -9 "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset \
  3>"$work/displayfd" >"$work/xvfb.log" 2>&1 </dev/null &
xvfb_pid=$!
disown "$xvfb_pid"  # a test may kill it on purpose: no job report for that

# Xvfb writes the display number once it accepts connections.
number=
if read -r -t 10 number <"$work/displayfd" && [ -n "$number" ]; then
  :
else
  echo "xvfb-run-test: Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi

export DISPLAY=":$number" XVFB_PID=$xvfb_pid
# Make sure it answers requests, not just connections.
for _ in $(seq 100); do
  if command -v xdpyinfo >/dev/null 2>&1; then
    xdpyinfo >/dev/null 2>&1 && break
  else
    break
  fi
  sleep 0.05
done

"$@"
status=$?
exit $status
