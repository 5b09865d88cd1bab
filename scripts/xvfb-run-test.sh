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

source "$(dirname "${BASH_SOURCE[0]}")/xvfb.bash"
work=$(mktemp -d "${TMPDIR:-/tmp}/xvfb-run-test.XXXXXX")
cleanup() {
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

xvfb_start "$screen" "$work" || exit 1
export XVFB_PID

"$@"
status=$?
exit $status
