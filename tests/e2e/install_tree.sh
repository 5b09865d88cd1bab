#!/usr/bin/env bash
# What an install puts where: `cmake --install` under a temporary prefix,
# with DESTDIR, and `make install PREFIX=... DESTDIR=...`; the installed
# program answers; the manual page renders with groff without a warning and
# has its sections; the desktop entry passes desktop-file-validate and names
# the installed program and icon; each PNG icon has the size its folder says.
# Exit 77 = skipped.
source "$(dirname "$0")/lib/e2e.sh"
need_tools groff desktop-file-validate file make
build=$(dirname "$VELLIX")
source_dir=$E2E_SOURCE

expected_files() {  # $1 the prefix as it lies on disk
  local sizes="16 24 32 48 64 128 256" s
  {
    echo "$1/bin/vellix"
    echo "$1/share/man/man1/vellix.1"
    echo "$1/share/applications/vellix.desktop"
    echo "$1/share/icons/hicolor/scalable/apps/vellix.svg"
    for s in $sizes; do echo "$1/share/icons/hicolor/${s}x${s}/apps/vellix.png"; done
    echo "$1/share/doc/vellix/README.md"
  } | sort
}

same_tree() {  # $1 the root to list, $2 the prefix under it
  find "$1" -type f | sort > "$WORK/found"
  expected_files "$1$2" > "$WORK/wanted"
  diff "$WORK/wanted" "$WORK/found" > "$WORK/diff" || fail "installed under $1$2:$(cat "$WORK/diff")"
}

cmake --install "$build" --prefix "$WORK/prefix" > "$WORK/log" 2>&1 || fail "cmake --install: $(cat "$WORK/log")"
same_tree "$WORK/prefix" ""
DESTDIR="$WORK/stage" cmake --install "$build" --prefix /opt/vellix > "$WORK/log" 2>&1 ||
  fail "cmake --install with DESTDIR: $(cat "$WORK/log")"
same_tree "$WORK/stage" /opt/vellix
make -s -C "$source_dir" install BUILD="$build" PREFIX=/usr DESTDIR="$WORK/make" > "$WORK/log" 2>&1 ||
  fail "make install: $(cat "$WORK/log")"
same_tree "$WORK/make" /usr
echo "ok: the same files under a prefix, under DESTDIR and through make install"

p=$WORK/prefix
[ -x "$p/bin/vellix" ] || fail "bin/vellix is not executable"
[ "$("$p/bin/vellix" --version | head -1)" = "vellix 1.0" ] || fail "the installed program's --version"

groff -man -ww -Tutf8 "$p/share/man/man1/vellix.1" > "$WORK/man.txt" 2> "$WORK/man.err"
[ ! -s "$WORK/man.err" ] || fail "groff warns: $(cat "$WORK/man.err")"
# Plain text to read: no overstriking for bold, no words broken at line ends.
groff -man -Tascii -P-cbou -rHY=0 "$p/share/man/man1/vellix.1" > "$WORK/man.plain" 2>&1
for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES "EXIT STATUS" EXAMPLES; do
  grep -q "^$section\$" "$WORK/man.plain" || fail "the manual page has no $section section"
done
for word in --help --version --pipe-path OS2_PIPE_DIR XDG_RUNTIME_DIR XDG_STATE_HOME HOME OS2_DISPLAY \
  OS2_DESKTOP OS2_SCALE DISPLAY 'P=$(vellix --pipe-path)'; do
  grep -qF -- "$word" "$WORK/man.plain" || fail "the manual page does not mention $word"
done
echo "ok: the manual page renders without warnings and has its sections"

desktop=$p/share/applications/vellix.desktop
desktop-file-validate "$desktop" > "$WORK/validate" 2>&1 || fail "desktop-file-validate: $(cat "$WORK/validate")"
[ ! -s "$WORK/validate" ] || fail "desktop-file-validate says: $(cat "$WORK/validate")"
grep -qx "Exec=vellix" "$desktop" || fail "the entry does not start bin/vellix"
grep -qx "Icon=vellix" "$desktop" || fail "the entry does not name the installed icon"
grep -qx "StartupWMClass=Vellix" "$desktop" || fail "the entry does not match the window's WM_CLASS"
for png in "$p"/share/icons/hicolor/*x*/apps/vellix.png; do
  size=$(basename "$(dirname "$(dirname "$png")")")
  file "$png" | grep -q "PNG image data, ${size%x*} x ${size#*x}," || fail "$png: $(file -b "$png")"
done
grep -q "<svg" "$p/share/icons/hicolor/scalable/apps/vellix.svg" || fail "the scalable icon is no SVG"
cmp -s "$source_dir/README.md" "$p/share/doc/vellix/README.md" || fail "the README is not the project's"
echo "install_tree: ok"
