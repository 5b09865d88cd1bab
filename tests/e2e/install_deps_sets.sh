#!/usr/bin/env bash
# scripts/install-deps.sh by set: as a user on a machine that lacks every
# package, it prints one command that installs the packages of the sets asked
# for and no others, and fails; an unknown set is refused with status 2.
# `make run` asks for the build set only, `make test` for both (make -n).
source "$(dirname "$0")/lib/e2e.sh"
source_dir=$E2E_SOURCE
script=$source_dir/scripts/install-deps.sh

# A machine without any package, seen by a user who is not root.
mkdir "$WORK/bin"
printf '#!/bin/sh\nexit 1\n' > "$WORK/bin/dpkg-query"
printf '#!/bin/sh\necho 1000\n' > "$WORK/bin/id"
chmod +x "$WORK/bin/dpkg-query" "$WORK/bin/id"

asked() {  # the packages of the one command printed for sets "$@", in $ASKED
  PATH="$WORK/bin:$PATH" bash "$script" "$@" > "$WORK/out" 2> "$WORK/err"
  local status=$?
  [ "$status" -eq 1 ] || fail "sets $*: status $status with packages missing"
  [ "$(grep -c 'apt-get install' "$WORK/err")" -eq 1 ] || fail "sets $*: not one command: $(cat "$WORK/err")"
  ASKED=$(sed -n 's/.*apt-get install -y //p' "$WORK/err" | tr ' ' '\n' | sort)
}

asked build
build=$ASKED
asked build test
both=$ASKED
asked
all=$ASKED
for p in cmake g++ libx11-dev libfreetype-dev libfontconfig-dev libpng-dev fonts-dejavu-core; do
  echo "$build" | grep -qx "$p" || fail "the build set lacks $p"
done
for p in libgtest-dev libbenchmark-dev xvfb xdotool tesseract-ocr desktop-file-utils dpkg-dev; do
  echo "$build" | grep -qx "$p" && fail "the build set asks for the test package $p"
  echo "$both" | grep -qx "$p" || fail "build and test lack $p"
done
[ "$all" = "$both" ] || fail "no set named is not build and test"
echo "$both" | grep -qx cmake || fail "build and test lack cmake"

bash "$script" nonsense > /dev/null 2> "$WORK/err"
[ $? -eq 2 ] || fail "an unknown set was not refused with status 2"
grep -q "nonsense" "$WORK/err" || fail "the refusal does not name the set: $(cat "$WORK/err")"

# What the two commands ask for (a dry run: nothing is installed or built).
make -n -C "$source_dir" run BUILD="$WORK/build" > "$WORK/run" 2>&1 || fail "make -n run: $(cat "$WORK/run")"
grep -q "install-deps.sh build$" "$WORK/run" || fail "make run does not ask for the build set: $(cat "$WORK/run")"
grep -q "install-deps.sh.*test" "$WORK/run" && fail "make run asks for the test set"
make -n -C "$source_dir" test BUILD="$WORK/build" > "$WORK/test" 2>&1 || fail "make -n test: $(cat "$WORK/test")"
grep -q "install-deps.sh build test$" "$WORK/test" || fail "make test does not ask for both sets"
echo "install_deps_sets: ok"
