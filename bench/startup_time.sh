#!/usr/bin/env bash
# Start-up time: from the exec until the window is mapped and (for Vellix)
# until the pipe file exists, on a private Xvfb, RUNS interleaved runs each
# (default 10) of Vellix, of VELLIX_BEFORE (another build of it, to compare
# with) when set, and of st when installed. Prints the minimum and median of
# each and the medians' ratio to st's.
set -u
BUILD=$(cd "${1:-${VELLIX_BUILD_DIR:-build}}" && pwd)
WATCH=$BUILD/startup_watch
RUNS=${RUNS:-10}
for tool in Xvfb python3; do
  command -v $tool >/dev/null || { echo "startup_time: $tool missing, skipped"; exit 0; }
done
[ -x "$BUILD/vellix" ] && [ -x "$WATCH" ] || { echo "startup_time: build vellix and startup_watch first"; exit 0; }

programs=(vellix)
[ -n "${VELLIX_BEFORE:-}" ] && programs=(before "${programs[@]}")
command -v st >/dev/null && programs+=(st)

# The X server and the program on cores of their own, as in console_display.
read -r CORE_X CORE_SUBJECT <<<"${BENCH_CORES:-1 2,3}"
PIN=()
command -v taskset >/dev/null && [ "$(nproc)" -gt 3 ] && PIN=(taskset -c "$CORE_SUBJECT")

WORK=$(mktemp -d "${TMPDIR:-/tmp}/vellix-bench.XXXXXX")
source "$(dirname "$0")/../scripts/xvfb.bash"
trap 'xvfb_stop; rm -rf "$WORK"' EXIT
xvfb_start 1024x768x24 "$WORK" || { echo "startup_time: no Xvfb"; exit 0; }
[ ${#PIN[@]} -gt 0 ] && taskset -pc "$CORE_X" "$XVFB_PID" >/dev/null
export LANG=C.UTF-8 LC_ALL=C.UTF-8

for _ in $(seq "$RUNS"); do
  for program in "${programs[@]}"; do
    pipes="$WORK/pipes"
    rm -rf "$pipes"
    case $program in
      vellix) command=(env OS2_PIPE_DIR="$pipes" "${PIN[@]}" "$BUILD/vellix") ready="$pipes/VELLIX" ;;
      before) command=(env OS2_PIPE_DIR="$pipes" "${PIN[@]}" "$VELLIX_BEFORE") ready="$pipes/VELLIX" ;;
      st) command=("${PIN[@]}" st -e sleep 60) ready=- ;;
    esac
    if line=$("$WATCH" "$ready" "${command[@]}" 2>"$WORK/err"); then
      echo "$program $line" >>"$WORK/times"
    else
      echo "startup_time: $program: $(cat "$WORK/err")"
    fi
  done
done

echo "startup_time: exec to window mapped / pipe ready, Xvfb 1024x768, $RUNS interleaved runs," \
  "${PIN:+program on cores $CORE_SUBJECT, X on $CORE_X}"
python3 - "$WORK/times" <<'EOF'
import sys
rows = {}
for line in open(sys.argv[1]):
    program, _, mapped, _, ready = line.split()
    rows.setdefault(program, ([], []))
    rows[program][0].append(float(mapped))
    if ready != "-":
        rows[program][1].append(float(ready))
def stats(values):
    values = sorted(values)
    return values[0], values[len(values) // 2]
st = stats(rows["st"][0])[1] if "st" in rows else None
for program, (mapped, ready) in rows.items():
    low, median = stats(mapped)
    text = "  %-7s mapped min %6.2f ms median %6.2f ms" % (program, low, median)
    if ready:
        low, median_ready = stats(ready)
        text += "; pipe ready min %6.2f ms median %6.2f ms" % (low, median_ready)
    if st:
        text += "; mapped median / st's %.2f" % (median / st)
    print(text)
EOF
