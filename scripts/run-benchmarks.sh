#!/usr/bin/env bash
# Runs every benchmark in the given build folder (default build): the
# executables built from bench/*.cpp, then the scripts bench/*.sh. Benchmarks
# print figures; a benchmark that fails is reported and the others still run.
# A source whose first line starts with "// Helper of" is a tool that a bench
# script drives; it is not run on its own.
set -u

build=${1:-build}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
export VELLIX_BUILD_DIR=$build VELLIX_SOURCE_DIR=$source_dir

status=0
for source in "$source_dir"/bench/*.cpp "$source_dir"/bench/*.sh; do
  [ -e "$source" ] || continue
  name=$(basename "$source")
  head -1 "$source" | grep -q '^// Helper of' && continue
  echo "== ${name%.*}"
  case "$source" in
    *.cpp) runner=("$build/${name%.cpp}") ;;
    *.sh) runner=(bash "$source") ;;
  esac
  if ! "${runner[@]}"; then
    echo "== ${name%.*}: failed"
    status=1
  fi
done
exit $status
