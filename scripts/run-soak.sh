#!/usr/bin/env bash
# Runs the reliability suite at full size against the real binary in the
# given build folder (default build): every tests/e2e/soak_*.sh with
# SOAK_LEVEL=full, one after another (they measure timing and memory, so
# they do not share the machine with each other), each bounded in time.
# make test runs the same scripts at their short size.
set -u

build=${1:-build}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$build" && pwd) || exit 1
export VELLIX="$build/vellix" VELLIX_SOURCE_DIR="$source_dir" VELLIX_ARTEFACTS="$build/artefacts"
export SOAK_LEVEL=full
per_script=${SOAK_SECONDS:-600}

passed=0 failed=0 skipped=0
started=$SECONDS
for script in "$source_dir"/tests/e2e/soak_*.sh; do
  name=$(basename "$script" .sh)
  echo "== $name"
  t0=$SECONDS
  timeout --kill-after=10 "$per_script" bash "$script"
  status=$?
  case $status in
    0) passed=$((passed + 1)); echo "== $name: passed in $((SECONDS - t0)) s" ;;
    77) skipped=$((skipped + 1)); echo "== $name: skipped" ;;
    124) failed=$((failed + 1)); echo "== $name: FAILED, still running after ${per_script} s" ;;
    *) failed=$((failed + 1)); echo "== $name: FAILED (status $status)" ;;
  esac
done
echo "soak: $passed passed, $failed failed, $skipped skipped in $((SECONDS - started)) s"
[ "$failed" -eq 0 ]
