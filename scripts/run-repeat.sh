#!/usr/bin/env bash
# Runs the whole test suite N times in a row, as make test runs it, to find tests that fail now and then.
# Builds once (make build), then runs ctest N times; prints a line per run and, for each failure, the failed
# test's last lines. Ends with "N passed, M failed" counted in runs, and fails when any run failed.
#
#   scripts/run-repeat.sh [N] [build folder]      (default: 20 runs of build/)
#   JOBS=4 scripts/run-repeat.sh 10               (ctest -j, default: as many as there are cores)
set -u

runs=${1:-20}
build=${2:-build}
case $runs in ''|*[!0-9]*) echo "run-repeat: the number of runs must be a whole number, not '$runs'" >&2; exit 2 ;; esac
source_dir=$(cd "$(dirname "$0")/.." && pwd)
cd "$source_dir" || exit 1
jobs=${JOBS:-$(nproc)}
tail_lines=${TAIL_LINES:-25}

make --no-print-directory build BUILD="$build" >/dev/null || { echo "run-repeat: the build failed" >&2; exit 1; }

logs=$(mktemp -d "${TMPDIR:-/tmp}/vellix-repeat.XXXXXX")
passed=0 failed=0
for ((i = 1; i <= runs; i++)); do
  log="$logs/run-$i.log"
  t0=$SECONDS
  if ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 600 >"$log" 2>&1; then
    passed=$((passed + 1))
    echo "run $i: passed in $((SECONDS - t0)) s"
    rm -f "$log"
    continue
  fi
  failed=$((failed + 1))
  names=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (.*)$/\1/p' "$log")
  echo "run $i: FAILED in $((SECONDS - t0)) s: $(echo $names)   (log: $log)"
  for name in $names; do
    echo "--- $name, last lines:"
    # The failed test's block: its status line up to the next test's status or start line.
    awk -v name="$name" '
      $0 ~ ("Test +#[0-9]+: " name " ") { grab = 1; next }
      grab && /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / { exit }
      grab && /^ *Start +[0-9]+: / { next }
      grab { print }' "$log" | grep -v '^[[:space:]]*$' | tail -n "$tail_lines" | sed 's/^/    /'
  done
done
echo "repeat: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && rmdir "$logs" 2>/dev/null
[ "$failed" -eq 0 ]
