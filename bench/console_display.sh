#!/usr/bin/env bash
# The time from the first byte written into a FIFO until the last line is on
# the screen, for the program and for urxvt, alacritty, st and xterm each
# showing `cat` of a FIFO, all on one Xvfb with the same 76 x 25 text area (the
# console's cells on that screen) in the same font, DejaVu Sans Mono at 10
# pixels, each set so that its cell is the console's 6 x 15 pixels where it
# allows that (st and xterm have no line spacing: 6 x 13). The cells each
# shows are printed: from its window's size, and as measured on the screen
# by the latency runs. The screen is sampled
# through shared memory, only the subject's window, at most once a
# millisecond (WATCH_INTERVAL_US). Each input is shown RUNS times by every
# program, the programs taking turns run by run; the figures are the minimum
# and the median, and the medians as ratios to the program's. With each run
# goes the CPU time the showing process took (from /proc), per line of input.
# Then each program's write-to-pixel latency under a flood (median, 99th
# percentile and maximum of RUNS interleaved runs together), the same under a
# sustained flood (lines written without a pause before each marker), the CPU
# each takes per line of a trickle (one line a millisecond, one each 10 ms;
# all its threads),
# and the
# program's memory with 999999 lines and its times for End, Home, Page Up and
# Down and resizes on them. The X server, the program under test and the
# sampler each run on cores of their own (taskset, when there are enough).
# Prints figures; never fails.
#
#   bench/console_display.sh [BUILD-DIR]
#
# Settings (environment):
#   RUNS=5                    runs per program and input
#   INPUTS="seq100k seq1M seq10M wide utf8 random"   (also: sgr, 1M lines of
#                             words each in another of the 256 colours)
#   PROGRAMS="vellix urxvt alacritty st xterm kitty"   (kitty when installed; also
#                             times: the build's program with the column of
#                             times shown, VELLIX_TIMES=clock)
#   BENCH_CORES="1 2,3 4"     cores of the X server, the program, the sampler
#   VELLIX_BEFORE=PATH        also run this binary as "before", beside the build's
#   VELLIX_ALSO="NAME=PATH .."  and these, each under its name (e.g. main=...)
#   THROUGHPUT_ONLY=1         stop after the inputs' times (no latency, memory)
#   XTERM_MAX_MB=10           larger inputs leave xterm out (it takes minutes)
#   WIDE_LINES=200000 UTF8_LINES=300000 RANDOM_MB=50 SGR_LINES=1000000
#                             sizes of the inputs
#   LATENCY_SAMPLES=200 LATENCY_BURST=2000   per latency run (RUNS of them)
#   LATENCY_GRAB=rows         how the latency's samples grab the screen: rows
#                             (the rows of text the marker shows in) or root
#                             (the whole screen); "rows root" runs both in turn
#   LATENCY_DUMP=DIR          keep every latency sample there, a file per
#                             program, grab and run ("shown-by not-before", ms)
#   FLOOD_SAMPLES=100 FLOOD_MS=200   sustained flood: markers per run, and
#                             how long lines are written before each
#   TRICKLE="1000:2000 10000:300"    trickle cases, MICROS:LINES each
#
# COMPARE_SCALES="1 2" instead compares the program with itself at those
# desktop scales (OS2_SCALE), interleaved, RUNS times each (default 5), on a
# screen of BENCH_SCREEN (default 2048x1536x24 then) and prints the minimum and
# median of each and their ratios to the first scale.
#
# COMPARE_TEXT=1 instead shows LINES_TO_SHOW (default 200000) numbered lines
# of multi-byte text and the same lines with as many bytes of ASCII, and with
# BASELINE=PATH that binary on the ASCII lines, interleaved, RUNS times each,
# and prints the ratios: multi-byte text against ASCII by bytes.
set -u
BUILD=$(cd "${1:-${VELLIX_BUILD_DIR:-build}}" && pwd)
VELLIX=$BUILD/vellix
WATCH=$BUILD/console_screen_watch
LINES=${LINES_TO_SHOW:-1000000}
RUNS=${RUNS:-5}
INPUTS=${INPUTS-seq100k seq1M seq10M wide utf8 random}
PROGRAMS=${PROGRAMS:-vellix urxvt alacritty st xterm kitty}
[ -n "${VELLIX_BEFORE:-}" ] && PROGRAMS="before $PROGRAMS"
# Every build of the program to run: its name and binary.
declare -A VELLIX_BINARIES=([vellix]=PENDING [times]=PENDING)
[ -n "${VELLIX_BEFORE:-}" ] && VELLIX_BINARIES[before]=$VELLIX_BEFORE
also_names=
for entry in ${VELLIX_ALSO:-}; do
  VELLIX_BINARIES[${entry%%=*}]=${entry#*=}
  also_names="$also_names ${entry%%=*}"
done
[ -n "$also_names" ] && PROGRAMS="${also_names# } $PROGRAMS"
is_vellix() { [ -n "${VELLIX_BINARIES[$1]:-}" ]; }
XTERM_MAX_MB=${XTERM_MAX_MB:-10}
for tool in Xvfb xdpyinfo xdotool python3; do
  command -v $tool >/dev/null || { echo "console_display: $tool missing, skipped"; exit 0; }
done
[ -x "$VELLIX" ] && [ -x "$WATCH" ] || { echo "console_display: build vellix and console_screen_watch first"; exit 0; }

# The terminals to compare with, installed only when missing.
missing=()
command -v xterm >/dev/null || missing+=(xterm)
command -v stterm >/dev/null || missing+=(stterm)
command -v alacritty >/dev/null || missing+=(alacritty)
command -v urxvt >/dev/null || missing+=(rxvt-unicode)
if [ ${#missing[@]} -gt 0 ] && [ "$(id -u)" = 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null 2>&1 ||
    echo "console_display: could not install ${missing[*]}"
fi

# Cores of their own for the X server, the program and the sampler, so that
# none of them takes time from another.
# The program gets two cores (the terminals that have threads use them too).
read -r CORE_X CORE_SUBJECT CORE_WATCH <<<"${BENCH_CORES:-1 2,3 4}"
PIN_SUBJECT=() PIN_WATCH=()
if command -v taskset >/dev/null && [ "$(nproc)" -gt "$CORE_WATCH" ]; then
  PIN_SUBJECT=(taskset -c "$CORE_SUBJECT")
  PIN_WATCH=(taskset -c "$CORE_WATCH")
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/vellix-bench.XXXXXX")
source "$(dirname "$0")/../scripts/xvfb.bash"
SUBJECT_PID=
cleanup() {
  [ -n "$SUBJECT_PID" ] && kill "$SUBJECT_PID" 2>/dev/null
  xvfb_stop
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# The program's pipe is ready: the FIFO, or the pipe file on its mount.
pipe_ready() { [ -p "$1" ] || { mountpoint -q "$(dirname "$1")" && [ -f "$1" ]; }; }
wait_for_pipe() { for _ in $(seq 400); do pipe_ready "$1" && return 0; sleep 0.05; done; return 1; }

SCREEN=${BENCH_SCREEN:-$([ -n "${COMPARE_SCALES:-}" ] && echo 2048x1536x24 || echo 1024x768x24)}
xvfb_start "$SCREEN" "$WORK" || { echo "console_display: no Xvfb"; exit 0; }
[ ${#PIN_SUBJECT[@]} -gt 0 ] && taskset -pc "$CORE_X" "$XVFB_PID" >/dev/null
export LANG=C.UTF-8 LC_ALL=C.UTF-8

if [ -n "${COMPARE_SCALES:-}" ]; then
  export OS2_PIPE_DIR=$WORK/pipes
  RUNS=${RUNS:-5}
  echo "console_display: seq 1 $LINES into the FIFO until the last line is on the screen (Xvfb ${SCREEN%x*})," \
    "at OS2_SCALE $COMPARE_SCALES, interleaved, $RUNS runs each"
  for run in $(seq "$RUNS"); do
    for scale in $COMPARE_SCALES; do
      OS2_SCALE=$scale "$VELLIX" >/dev/null 2>>"$WORK/vellix.log" &
      SUBJECT_PID=$!
      wait_for_pipe "$OS2_PIPE_DIR/VELLIX"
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

# COMPARE_TEXT: lines of multi-byte text against lines of as many ASCII
# bytes, and (with BASELINE=path of another build's vellix) that build on the
# ASCII lines, interleaved, RUNS runs each.
if [ -n "${COMPARE_TEXT:-}" ]; then
  export OS2_PIPE_DIR=$WORK/pipes
  RUNS=${RUNS:-5}
  LINES=${LINES_TO_SHOW:-200000}
  kinds="ascii utf8"
  [ -n "${BASELINE:-}" ] && [ -x "$BASELINE" ] && kinds="baseline-ascii ascii utf8"
  echo "console_display: $LINES lines (a number and 44 bytes of text) until the last is on the screen" \
    "(Xvfb ${SCREEN%x*}), $kinds interleaved, $RUNS runs each"
  for run in $(seq "$RUNS"); do
    for kind in $kinds; do
      binary=$VELLIX text=$kind
      [ "$kind" = baseline-ascii ] && binary=$BASELINE text=ascii
      "$binary" >/dev/null 2>>"$WORK/vellix.log" &
      SUBJECT_PID=$!
      wait_for_pipe "$OS2_PIPE_DIR/VELLIX"
      sleep 1
      result=$(WATCH_TEXT=$text "$WATCH" "$OS2_PIPE_DIR/VELLIX" "$LINES" 1500)
      shown=$(sed -n 's/.*shown \([0-9.]*\) s.*/\1/p' <<<"$result")
      echo "$kind ${shown:-nan}" >>"$WORK/texts.txt"
      printf '  run %d  %-15s %s\n' "$run" "$kind" "$result"
      kill $SUBJECT_PID 2>/dev/null; wait $SUBJECT_PID 2>/dev/null; SUBJECT_PID=
    done
  done
  awk -v order="$kinds" 'BEGIN { n = split(order, kinds, " ") }
    { times[$1] = times[$1] " " $2 }
    END {
      for (i = 1; i <= n; ++i) {
        k = split(substr(times[kinds[i]], 2), t, " ")
        for (a = 1; a <= k; ++a) for (b = a + 1; b <= k; ++b) if (t[b] + 0 < t[a] + 0) { x = t[a]; t[a] = t[b]; t[b] = x }
        min[kinds[i]] = t[1]; med[kinds[i]] = k % 2 ? t[(k + 1) / 2] : (t[k / 2] + t[k / 2 + 1]) / 2
        printf "  %-15s shown in min %.3f s, median %.3f s\n", kinds[i], min[kinds[i]], med[kinds[i]]
      }
      if ("baseline-ascii" in min)
        printf "  ascii / baseline-ascii: %.2f x (min), %.2f x (median)\n",
          min["ascii"] / min["baseline-ascii"], med["ascii"] / med["baseline-ascii"]
      printf "  utf8 / ascii, same bytes: %.2f x (min), %.2f x (median)\n", min["utf8"] / min["ascii"], med["utf8"] / med["ascii"]
    }' "$WORK/texts.txt"
  exit 0
fi


# The inputs, made once.
make_input() {
  case $1 in
    seq100k) seq 1 100000 ;;
    seq1M) seq 1 1000000 ;;
    seq10M) seq 1 10000000 ;;
    wide) python3 -c "
import sys
line = ''.join(chr(33 + i % 94) for i in range(200))
out = sys.stdout
for i in range(${WIDE_LINES:-200000}): out.write(line[i % 94:] + line[:i % 94] + '\n')" ;;
    utf8) python3 -c "
import sys
words = ['Grüße', 'naïve', 'Ελληνικά', 'кириллица', '日本語', '中文字', '한국어', 'ä ö ü ß', 'emoji 🙂', 'λ→∀x']
for i in range(${UTF8_LINES:-300000}): sys.stdout.write(' '.join(words[(i + k) % len(words)] for k in range(7)) + '\n')" ;;
    # Printable ASCII and line feeds only: no byte that a terminal would take
    # for a control or an escape sequence and the console would show.
    random) head -c $((${RANDOM_MB:-50} * 1048576)) /dev/urandom | tr '\000-\377' ' -~\n -~\n -~' ;;
    # Colour: each word in another of the 256 colours, as kitty's colour
    # benchmark writes them.
    sgr) python3 -c "
import sys
out = sys.stdout
for i in range(${SGR_LINES:-1000000}):
    out.write(' '.join('\x1b[38;5;%dmword%d' % ((i * 8 + k) % 256, k) for k in range(8)) + '\x1b[0m\n')" ;;
  esac >"$WORK/$1.in"
}
for input in $INPUTS; do make_input "$input"; done

# Minimum and median of a list of figures, for the awk summaries.
AWK_STATS='
function sorted(list, out,   k, i, j, t) {
  k = split(list, out, " ")
  for (i = 2; i <= k; i++) for (j = i; j > 1 && out[j-1] + 0 > out[j] + 0; j--) { t = out[j]; out[j] = out[j-1]; out[j-1] = t }
  return k
}
function median(list,   a, k) { k = sorted(list, a); return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2 }
function least(list,   a) { sorted(list, a); return a[1] }'
ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' /proc/$1/stat 2>/dev/null || echo 0; }

# Starts a program showing the FIFO it reads; sets SUBJECT_PID and FIFO.
start_program() {
  local name=$1
  if is_vellix "$name"; then
    local binary=${VELLIX_BINARIES[$name]} times=
    case $name in vellix | times) binary=$VELLIX ;; esac
    [ "$name" = times ] && times=clock
    export OS2_PIPE_DIR=$WORK/pipes-$name
    rm -rf "$OS2_PIPE_DIR"
    VELLIX_TIMES=$times "${PIN_SUBJECT[@]}" "$binary" >/dev/null 2>>"$WORK/vellix.log" &
    SUBJECT_PID=$!
    FIFO=$OS2_PIPE_DIR/VELLIX
    wait_for_pipe "$FIFO"
    sleep 1
    subject_area "$name"
    return
  fi
  FIFO=$WORK/term.fifo
  rm -f "$FIFO"; mkfifo "$FIFO"
  local show="cat '$FIFO'; sleep 600"
  # DejaVu Sans Mono at 10 pixels (7.5 points at 96 dpi) gives a 6 x 13 cell
  # in each; the console's rows are 2 pixels further apart, which urxvt,
  # alacritty and kitty can be told. urxvt's cell is a pixel wider unless
  # told; scroll bars and inner borders are left out. alacritty's grey on
  # grey draws the thin underscores too faint for the latency's markers.
  local command font="DejaVu Sans Mono"
  case $name in
    urxvt) command=(urxvt -fn "xft:$font:pixelsize=10" -letsp -1 -lsp 2 +sb -b 0 -geometry 76x25+0+0) ;;
    alacritty) command=(alacritty -o "font.normal.family=\"$font\"" -o font.size=7.5 -o font.offset.y=2
      -o 'colors.primary.foreground="#ffffff"' -o 'colors.primary.background="#000000"' -o window.padding.x=0
      -o window.padding.y=0 -o window.dimensions.columns=76 -o window.dimensions.lines=25) ;;
    st) command=(stterm -f "$font:pixelsize=10" -g 76x25+0+0) ;;
    xterm) command=(xterm -u8 -fa "$font" -fs 7.5 -b 0 -geometry 76x25+0+0) ;;
    kitty) command=(kitty -o "font_family=$font" -o font_size=7.5 -o "modify_font=cell_height +2px" -o window_padding_width=0
      -o initial_window_width=76c -o initial_window_height=25c -o remember_window_size=no) ;;
  esac
  # Started directly, so that SUBJECT_PID is the terminal's own process.
  local run=("${command[@]}" -e sh -c "$show")
  [ "$name" = kitty ] && run=("${command[@]}" sh -c "$show")
  "${PIN_SUBJECT[@]}" "${run[@]}" >"$WORK/$name.log" 2>&1 &
  SUBJECT_PID=$!
  sleep 2
  subject_area "$name"
}

# WATCH_AREA: the subject's largest window on the screen, what the samples
# take; CELL: the cell that window's size gives a terminal of 76 x 25 (st
# keeps a border of 2 pixels), noted once per program.
subject_area() {
  local name=$1 best=0 window geometry
  WATCH_AREA=
  for window in $(xdotool search --onlyvisible --pid "$SUBJECT_PID" 2>/dev/null); do
    geometry=$(xwininfo -id "$window" 2>/dev/null | awk '
      /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
      /Width:/ { w = $NF } /Height:/ { h = $NF } END { if (w > 0) print w, h, x, y }')
    [ -n "$geometry" ] || continue
    set -- $geometry
    if [ $(($1 * $2)) -gt "$best" ]; then best=$(($1 * $2)); WATCH_AREA="$1x$2+$3+$4"; fi
  done
  export WATCH_AREA
  [ -e "$WORK/cell.$name" ] && return
  local border=0
  [ "$name" = st ] && border=2
  if is_vellix "$name"; then
    echo "${WATCH_AREA:-?} window" >"$WORK/cell.$name"
  else
    [ -n "$WATCH_AREA" ] && awk -v a="$WATCH_AREA" -v b="$border" 'BEGIN { split(a, g, /[x+]/)
         printf "%gx%g\n", (g[1] - 2 * b) / 76, (g[2] - 2 * b) / 25 }' >"$WORK/cell.$name"
  fi
}

stop_program() {
  kill "$SUBJECT_PID" 2>/dev/null; wait "$SUBJECT_PID" 2>/dev/null; SUBJECT_PID=
}

installed() {
  if is_vellix "$1"; then
    case $1 in vellix | times) true ;; *) [ -x "${VELLIX_BINARIES[$1]}" ] ;; esac
    return
  fi
  case $1 in
    st) command -v stterm >/dev/null ;;
    *) command -v "$1" >/dev/null ;;
  esac
}

command -v xwininfo >/dev/null || echo "console_display: no xwininfo, the whole screen is sampled"
pinned="not pinned"
[ ${#PIN_SUBJECT[@]} -gt 0 ] && pinned="cores: X $CORE_X, program $CORE_SUBJECT, sampler $CORE_WATCH"
echo "console_display: $RUNS interleaved runs per program and input, Xvfb ${SCREEN%x*}, 76x25 cells, $pinned;" \
  "load $(cut -d' ' -f1-3 /proc/loadavg)"
for input in $INPUTS; do
  bytes=$(stat -c %s "$WORK/$input.in")
  lines=$(tr -dc '\n' <"$WORK/$input.in" | wc -c)
  echo "== $input: $lines lines, $((bytes / 1024)) KiB"
  for run in $(seq "$RUNS"); do
    for name in $PROGRAMS; do
      installed "$name" || continue
      [ "$name" = xterm ] && [ "$bytes" -gt $((XTERM_MAX_MB * 1048576)) ] && continue
      start_program "$name"
      before_cpu=$(cpu_ticks "$SUBJECT_PID")
      result=$(timeout 600 "${PIN_WATCH[@]}" "$WATCH" "$FIFO" "@$WORK/$input.in" 1500)
      after_cpu=$(cpu_ticks "$SUBJECT_PID")
      shown=$(sed -n 's/.*shown \([0-9.]*\) s.*/\1/p' <<<"$result")
      echo "$name ${shown:-nan} $(( (after_cpu - before_cpu) * 1000000000 / ticks / (lines > 0 ? lines : 1) ))" >>"$WORK/$input.results"
      stop_program
    done
  done
  if [ "$input" = "${INPUTS%% *}" ]; then
    printf '  cells from the window sizes:'
    for name in $PROGRAMS; do [ -s "$WORK/cell.$name" ] && printf ' %s %s;' "$name" "$(cat "$WORK/cell.$name")"; done
    echo
  fi
  awk -v lines="$lines" "$AWK_STATS"'
    { shown[$1] = shown[$1] " " $2; cpu[$1] = cpu[$1] " " $3; if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 } }
    END {
      ref = ("vellix" in seen) ? median(shown["vellix"]) : 0
      printf "  %-10s %9s %9s %12s %14s\n", "program", "min s", "median s", "median/vellix", "CPU ns/line"
      for (i = 1; i <= n; i++) {
        p = order[i]; m = median(shown[p])
        printf "  %-10s %9.3f %9.3f %12.2f %14d\n", p, least(shown[p]), m, (ref > 0 ? m / ref : 0), median(cpu[p])
      }
    }' "$WORK/$input.results"
done
[ -n "${THROUGHPUT_ONLY:-}" ] && exit 0

# Latency: RUNS runs per program and way of grabbing, interleaved; the
# samples of all runs together give the figures.
GRABS=${LATENCY_GRAB:-rows}
echo "== write-to-pixel latency under a flood (bursts of ${LATENCY_BURST:-2000} lines, then a marker), grab: $GRABS"
[ -n "${LATENCY_DUMP:-}" ] && mkdir -p "$LATENCY_DUMP"
for run in $(seq "$RUNS"); do
  for name in $PROGRAMS; do
    installed "$name" || continue
    for grab in $GRABS; do
      start_program "$name"
      dump=$WORK/latency.$name.$grab.$run
      result=$(LATENCY_GRAB=$grab timeout 300 "${PIN_WATCH[@]}" "$WATCH" --latency "$FIFO" \
        "${LATENCY_SAMPLES:-200}" "${LATENCY_BURST:-2000}" "$dump")
      printf '  run %d  %-10s %-5s %s\n' "$run" "$name" "$grab" "${result:-timed out}"
      [ -s "$dump" ] && cat "$dump" >>"$WORK/latency.$name.$grab"
      [ -n "${LATENCY_DUMP:-}" ] && [ -s "$dump" ] && cp "$dump" "$LATENCY_DUMP/$name.$grab.$run"
      stop_program
    done
  done
done
echo "  all runs: ms from the start of the write until a grab showed the marker (not yet at the start of the grab before)"
printf '  %-10s %-5s %8s %8s %8s   %8s %8s %8s %8s\n' program grab p50 p99 max "(p50" p99 "max)" samples
for name in $PROGRAMS; do
  for grab in $GRABS; do
    samples=$WORK/latency.$name.$grab
    [ -s "$samples" ] || continue
    sort -n -k1,1 "$samples" | awk -v name="$name" -v grab="$grab" '{ by[NR] = $1 } END {
      printf "  %-10s %-5s %8.1f %8.1f %8.1f", name, grab, by[int(NR * 0.5) + 1], by[int(NR * 0.99) + 1], by[NR] }'
    sort -n -k2,2 "$samples" | awk '{ before[NR] = $2 } END {
      printf "   %8.1f %8.1f %8.1f %8d\n", before[int(NR * 0.5) + 1], before[int(NR * 0.99) + 1], before[NR], NR }'
  done
done

# Sustained flood: the same samples, but each marker comes after lines written
# without a pause (FLOOD_MS), so it waits behind all that may be written ahead.
echo "== write-to-pixel latency under a sustained flood (${FLOOD_MS:-200} ms of lines before each marker)"
for run in $(seq "$RUNS"); do
  for name in $PROGRAMS; do
    installed "$name" || continue
    start_program "$name"
    dump=$WORK/flood.$name.$run
    result=$(timeout 300 "${PIN_WATCH[@]}" "$WATCH" --flood "$FIFO" "${FLOOD_SAMPLES:-100}" "${FLOOD_MS:-200}" "$dump")
    printf '  run %d  %-10s %s\n' "$run" "$name" "${result:-timed out}"
    [ -s "$dump" ] && cat "$dump" >>"$WORK/flood.$name"
    stop_program
  done
done
printf '  %-10s %8s %8s %8s %8s\n' program p50 p99 max samples
for name in $PROGRAMS; do
  [ -s "$WORK/flood.$name" ] || continue
  sort -n -k1,1 "$WORK/flood.$name" | awk -v name="$name" '{ by[NR] = $1 } END {
    printf "  %-10s %8.1f %8.1f %8.1f %8d\n", name, by[int(NR * 0.5) + 1], by[int(NR * 0.99) + 1], by[NR], NR }'
done

# Trickle: the CPU the showing process takes per line (the scheduler's own
# count, /proc/PID/task/*/schedstat, summed over all its threads: the
# program's pipe file has a standby thread, and terminals have threads too) and its wake-ups per line, while one client
# writes a short line at a fixed interval.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ c += $1; w += $3 } END { printf "%.0f %.0f\n", c, w }'; }
for case in ${TRICKLE:-1000:2000 10000:300}; do
  micros=${case%%:*} count=${case##*:}
  echo "== trickle: $count lines, one each $micros us"
  rm -f "$WORK/trickle.results"
  for run in $(seq "$RUNS"); do
    for name in $PROGRAMS; do
      installed "$name" || continue
      start_program "$name"
      read -r before_ns before_wakes < <(cpu_ns "$SUBJECT_PID")
      timeout 300 "${PIN_WATCH[@]}" "$WATCH" --trickle "$FIFO" "$count" "$micros"
      read -r after_ns after_wakes < <(cpu_ns "$SUBJECT_PID")
      echo "$name $(( (after_ns - before_ns) / count )) $(( (after_wakes - before_wakes) * 100 / count ))" >>"$WORK/trickle.results"
      stop_program
    done
  done
  awk "$AWK_STATS"'{ cpu[$1] = cpu[$1] " " $2; wakes[$1] = wakes[$1] " " $3; if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 } }
    END {
      printf "  %-10s %14s %14s %16s\n", "program", "min us/line", "median us/line", "wake-ups/line"
      for (i = 1; i <= n; i++) {
        p = order[i]
        printf "  %-10s %14.1f %14.1f %16.2f\n", p, least(cpu[p]) / 1000, median(cpu[p]) / 1000, median(wakes[p]) / 100
      }
    }' "$WORK/trickle.results"
done

# Memory with 999999 lines stored (one more would reach the line limit and
# clear the console), the client still connected; then actions on them.
rss_kib() { awk '/VmRSS/ {print $2}' /proc/$1/status 2>/dev/null; }
text=$(seq 1 999999 | tr -d '\n' | wc -c)
for name in $PROGRAMS; do
  is_vellix "$name" || continue
  installed "$name" || continue
  start_program "$name"
  idle=$(rss_kib "$SUBJECT_PID")
  rm -f "$WORK/release" "$WORK/hold.txt"
  "$WATCH" "$FIFO" 999999 1500 "$WORK/release" >"$WORK/hold.txt" &
  WATCHER=$!
  for _ in $(seq 2400); do [ -s "$WORK/hold.txt" ] && break; sleep 0.05; done
  full=$(rss_kib "$SUBJECT_PID")
  awk -v name="$name" -v idle="$idle" -v full="$full" -v text="$text" 'BEGIN {
    printf "  %-10s resident %.1f MiB idle, %.1f MiB with 999999 lines: %.1f B per line, %.2f x the text\n",
      name, idle/1024, full/1024, (full-idle)*1024/999999, (full-idle)*1024/text }'
  window=$(xdotool search --pid "$SUBJECT_PID" 2>/dev/null | head -1)
  if [ -n "$window" ]; then
    "$WATCH" --actions "$window" key:Home key:End key:Home key:End key:Prior key:Prior key:Next key:Next \
      size:600x450 size:820x614 | sed 's/^/    /'
  fi
  touch "$WORK/release"; wait $WATCHER
  stop_program
done
