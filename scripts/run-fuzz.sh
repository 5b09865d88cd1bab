#!/usr/bin/env bash
# Runs every libFuzzer target built in the given build folder (default
# build-fuzz) for $FUZZ_SECONDS seconds each (default 60). Corpora grow in
# BUILD/fuzz-corpus/NAME, crashing inputs land in BUILD/fuzz-artifacts/.
# Exits non-zero when any target found a fault.
set -eu

build=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
source_dir=$(cd "$(dirname "$0")/.." && pwd)

status=0
for source in "$source_dir"/tests/fuzz/*.cpp; do
  name=$(basename "$source" .cpp)
  target="$build/$name"
  if [ ! -x "$target" ]; then
    echo "== $name: not built in $build, skipped"
    continue
  fi
  corpus="$build/fuzz-corpus/$name"
  mkdir -p "$corpus" "$build/fuzz-artifacts"
  echo "== $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$build/fuzz-artifacts/$name-" "$corpus"; then
    echo "== $name: FAULT FOUND (see $build/fuzz-artifacts/)"
    status=1
  fi
done
exit $status
