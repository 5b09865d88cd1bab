#!/usr/bin/env bash
# The time from the first byte of `seq 1 1000000` written into the FIFO until
# its last line is on the screen, for the program and for xterm, st and
# alacritty each showing `cat` of a FIFO, all in one run on the same Xvfb and
# with the same 80 x 27 text area; then the program's resident memory with
# 999999 lines stored (one more line would reach the line limit and clear the
# console) against the bytes stored. Prints figures; never fails on them.
#
#   bench/console_display.sh [BUILD-DIR]
#
# COMPARE_SCALES="1 2" instead compares the program with itself at those
# desktop scales (OS2_SCALE), interleaved, RUNS times each (default 5), on a
# screen of BENCH_SCREEN (default 2048x1536x24 then) and prints the minimum and
# median of each and their ratios to the first scale.
set -u
BUILD=$(cd "${1:-${VELLIX_BUILD_DIR:-build}}" && pwd)
VELLIX=$BUILD/vellix
WATCH=$BUILD/console_screen_watch
LINES=${LINES_TO_SHOW:-1000000}
for tool in Xvfb xdpyinfo xdotool; do
  command -v $tool >/dev/null || { echo "console_display: $tool missing, skipped"; exit 0; }
done
[ -x "$VELLIX" ] && [ -x "$WATCH" ] || { echo "console_display: build vellix and console_screen_watch first"; exit 0; }

# The terminals to compare with, installed only when missing.
missing=()
command -v xterm >/dev/null || missing+=(xterm)
command -v stterm >/dev/null || missing+=(stterm)
command -v alacritty >/dev/null || missing+=(alacritty)
if [ ${#missing[@]} -gt 0 ] && [ "$(id -u)" = 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null 2>&1 ||
    echo "console_display: could not install ${missing[*]}"
fi

WORK=$(mktemp -d /tmp/vellix-bench.XXXXXX)
XVFB_PID=
cleanup() {
  [ -n "${SUBJECT_PID:-}" ] && kill "$SUBJECT_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

mkfifo "$WORK/displayfd"
SCREEN=${BENCH_SCREEN:-$([ -n "${COMPARE_SCALES:-}" ] && echo 2048x1536x24 || echo 1024x768x24)}
Xvfb -displayfd 3 -screen 0 "$SCREEN" -nolisten tcp -noreset 3>"$WORK/displayfd" >"$WORK/xvfb.log" 2>&1 </dev/null &
XVFB_PID=$!
read -r -t 10 number <"$WORK/displayfd" || XVFB_PID=
export DISPLAY=:${number:-}
[ -n "$XVFB_PID" ] || { echo "console_display: no Xvfb"; exit 0; }

rss_kib() { awk '/VmRSS/ {print $2}' /proc/$1/status 2>/dev/null; }
export OS2_PIPE_DIR=$WORK/pipes

if [ -n "${COMPARE_SCALES:-}" ]; then
  RUNS=${RUNS:-5}
  echo "console_display: seq 1 $LINES into the FIFO until the last line is on the screen (Xvfb ${SCREEN%x*})," \
    "at OS2_SCALE $COMPARE_SCALES, interleaved, $RUNS runs each"
  for run in $(seq "$RUNS"); do
    for scale in $COMPARE_SCALES; do
      OS2_SCALE=$scale "$VELLIX" >/dev/null 2>>"$WORK/vellix.log" &
      SUBJECT_PID=$!
      for _ in $(seq 200); do [ -p "$OS2_PIPE_DIR/VELLIX" ] && break; sleep 0.05; done
      sleep 1
      result=$("$WATCH" "$OS2_PIPE_DIR/VELLIX" "$LINES" 1500)
      shown=$(sed -n 's/.*shown \([0-9.]*\) s.*/\1/p' <<<"$result")
      echo "$scale ${shown:-nan}" >>"$WORK/scales.txt"
      printf '  run %d  scale %-5s %s\n' "$run" "$scale" "$result"
      kill $SUBJECT_PID 2>/dev/null; wait $SUBJECT_PID 2>/dev/null; SUBJECT_PID=
    done
  done
  awk -v order="$COMPARE_SCALES" 'BEGIN { n = split(order, scales, " ") }
    { times[$1] = times[$1] " " $2 }
    END {
      for (i = 1; i <= n; ++i) {
        k = split(substr(times[scales[i]], 2), t, " ")
        for (a = 1; a <= k; ++a) for (b = a + 1; b <= k; ++b) if (t[b] + 0 < t[a] + 0) { x = t[a]; t[a] = t[b]; t[b] = x }
        min[i] = t[1]; med[i] = k % 2 ? t[(k + 1) / 2] : (t[k / 2] + t[k / 2 + 1]) / 2
        printf "  scale %-5s shown in min %.3f s, median %.3f s", scales[i], min[i], med[i]
        if (i > 1) printf "   (%.2f x and %.2f x scale %s)", min[i] / min[1], med[i] / med[1], scales[1]
        printf "\n"
      }
    }' "$WORK/scales.txt"
  exit 0
fi

echo "console_display: seq 1 $LINES into a FIFO until the last line is on the screen (Xvfb ${SCREEN%x*}, 80x27 cells)"

# The program: its own FIFO, the writer held open so its figures are taken
# before the client's end adds a line.
"$VELLIX" >/dev/null 2>"$WORK/vellix.log" &
SUBJECT_PID=$!
for _ in $(seq 200); do [ -p "$OS2_PIPE_DIR/VELLIX" ] && break; sleep 0.05; done
sleep 1
result=$("$WATCH" "$OS2_PIPE_DIR/VELLIX" "$LINES" 1500)
printf '  %-10s %s   (standard output /dev/null; the console stream is line-buffered either way)\n' vellix "$result"
kill $SUBJECT_PID 2>/dev/null; wait $SUBJECT_PID 2>/dev/null; SUBJECT_PID=

# Started from a shell: standard output a terminal. Since the console's stream
# is line-buffered whatever standard output is, both runs write to the console
# and pump the windows once per line; this one checks that nothing else differs.
if command -v script >/dev/null; then
  script -qfec "exec '$VELLIX'" /dev/null </dev/null >/dev/null 2>&1 &
  SUBJECT_PID=$!
  for _ in $(seq 200); do [ -p "$OS2_PIPE_DIR/VELLIX" ] && break; sleep 0.05; done
  sleep 1
  result=$("$WATCH" "$OS2_PIPE_DIR/VELLIX" "$LINES" 1500)
  printf '  %-10s %s   (standard output a terminal: one console write per line)\n' vellix "$result"
  kill $(pgrep -P $SUBJECT_PID) 2>/dev/null; wait $SUBJECT_PID 2>/dev/null; SUBJECT_PID=
fi

# Memory with 999999 lines stored, the client still connected.
"$VELLIX" >/dev/null 2>>"$WORK/vellix.log" &
SUBJECT_PID=$!
for _ in $(seq 200); do [ -p "$OS2_PIPE_DIR/VELLIX" ] && break; sleep 0.05; done
sleep 1
idle=$(rss_kib $SUBJECT_PID)
"$WATCH" "$OS2_PIPE_DIR/VELLIX" 999999 1500 "$WORK/release" >"$WORK/hold.txt" &
WATCHER=$!
for _ in $(seq 1200); do [ -s "$WORK/hold.txt" ] && break; sleep 0.05; done
full=$(rss_kib $SUBJECT_PID)
# End, Home, Page Up and Down and resizes of the X window on that console,
# each timed from the request until the window's pixels have settled.
window=$(xdotool search --pid $SUBJECT_PID 2>/dev/null | head -1)
if [ -n "$window" ]; then
  echo "  vellix     actions on 999999 lines, until the window's last change (screen sampled every few ms):"
  "$WATCH" --actions "$window" key:Home key:End key:Home key:End key:Prior key:Prior key:Prior key:Next key:Next \
    size:600x450 size:820x614 size:600x450 size:820x614 | sed 's/^/    /'
fi
touch "$WORK/release"; wait $WATCHER
text=$(seq 1 999999 | tr -d '\n' | wc -c)
awk -v idle="$idle" -v full="$full" -v text="$text" 'BEGIN {
  printf "  %-10s resident %.1f MiB idle, %.1f MiB with 999999 lines: %.1f MiB for %.1f MiB of text (%.2f x)\n",
    "vellix", idle/1024, full/1024, (full-idle)/1024, text/1048576, (full-idle)*1024/text }'
kill $SUBJECT_PID 2>/dev/null; wait $SUBJECT_PID 2>/dev/null; SUBJECT_PID=

terminal() {
  local name=$1; shift
  command -v "$1" >/dev/null || { printf '  %-10s not installed\n' "$name"; return; }
  rm -f "$WORK/term.fifo"; mkfifo "$WORK/term.fifo"
  "$@" sh -c "cat '$WORK/term.fifo'; sleep 600" >"$WORK/$name.log" 2>&1 &
  SUBJECT_PID=$!
  sleep 2
  result=$(timeout 300 "$WATCH" "$WORK/term.fifo" "$LINES" 1500)
  printf '  %-10s %s\n' "$name" "${result:-timed out}"
  kill $SUBJECT_PID 2>/dev/null; wait $SUBJECT_PID 2>/dev/null; SUBJECT_PID=
}
terminal xterm xterm -geometry 80x27+0+0 -e
terminal st stterm -g 80x27+0+0 -e
terminal alacritty alacritty -o window.dimensions.columns=80 -o window.dimensions.lines=27 -e
