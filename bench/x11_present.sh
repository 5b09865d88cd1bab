#!/usr/bin/env bash
# The X11 display driver's presentation figures (latency from a present call
# to readable pixels, full-window frames per second, with MIT-SHM and
# without), measured on a private Xvfb. Prints figures; never fails on them.
#
#   bench/x11_present.sh [BUILD-DIR]
set -u
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-${VELLIX_BUILD_DIR:-build}}" && pwd)
[ -x "$BUILD/x11_present" ] || { echo "x11_present: build it first (cmake --build $BUILD --target x11_present)"; exit 0; }
command -v Xvfb >/dev/null || { echo "x11_present: Xvfb missing, skipped"; exit 0; }
VELLIX_X11_BENCH=1 bash "$ROOT/scripts/xvfb-run-test.sh" "$BUILD/x11_present"
status=$?
[ $status -eq 77 ] && { echo "x11_present: no X server, skipped"; exit 0; }
exit $status
