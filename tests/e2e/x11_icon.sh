#!/usr/bin/env bash
# The X window carries the program's icon: _NET_WM_ICON holds each built-in
# size, and the 16x16 one is, pixel for pixel, data/icons' PNG as ImageMagick
# reads it; WM_CLASS stays the program's name. Exit 77 = skipped.
set -u
if [ "${1:-}" != --inner ]; then
  [ -x "${VELLIX:-}" ] || { echo "x11_icon: VELLIX is not built"; exit 77; }
  for tool in Xvfb xdotool xprop convert od; do
    command -v $tool >/dev/null || { echo "x11_icon: $tool missing"; exit 77; }
  done
  exec bash "${VELLIX_SOURCE_DIR:-$(dirname "$0")/../..}/scripts/xvfb-run-test.sh" bash "$0" --inner
fi

source_dir=${VELLIX_SOURCE_DIR:-$(dirname "$0")/../..}
work=$(mktemp -d "${TMPDIR:-/tmp}/x11_icon.XXXXXX")
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "x11_icon: FAIL: $*"
  exit 1
}

export OS2_PIPE_DIR=$work/pipes OS2_DESKTOP=640x480
unset OS2_DISPLAY
"$VELLIX" </dev/null >"$work/out" 2>"$work/err" &
pid=$!
window=
for _ in $(seq 200); do
  window=$(xdotool search --name "^The Vellix Interface V1.0\$" 2>/dev/null | head -1)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended at start-up: $(cat "$work/err")"
  sleep 0.05
done
[ -n "$window" ] || fail "no X window"

class=$(xprop -id "$window" WM_CLASS)
[ "$class" = 'WM_CLASS(STRING) = "vellix", "Vellix"' ] || fail "WM_CLASS: $class"

# The property as numbers, one a line: width, height, then the pixels.
xprop -id "$window" -notype 32c _NET_WM_ICON | sed 's/^[^=]*= //' | tr ',' '\n' | tr -d ' ' > "$work/icon"
[ -s "$work/icon" ] || fail "no _NET_WM_ICON"
sizes=$(awk 'BEGIN { at = 1 } NR == at { w = $1 } NR == at + 1 { h = $1; printf "%sx%s ", w, h; at += 2 + w * h }
             END { if (at != NR + 1) print "(the last image is cut short)" }' "$work/icon")
[ "$sizes" = "16x16 32x32 48x48 64x64 128x128 " ] || fail "icon sizes: $sizes"

# The first image's pixels, 0xAARRGGBB, against the PNG read by ImageMagick.
sed -n '3,258p' "$work/icon" | awk '{ printf "%08x\n", $1 }' > "$work/shown"
convert "$source_dir/data/icons/hicolor/16x16/apps/vellix.png" -depth 8 rgba:- | od -An -v -tx1 -w4 |
  awk '{ print $4 $1 $2 $3 }' > "$work/expected"
[ "$(wc -l < "$work/expected")" -eq 256 ] || fail "ImageMagick read $(wc -l < "$work/expected") pixels"
cmp -s "$work/expected" "$work/shown" ||
  fail "the 16x16 icon differs from the PNG: $(diff "$work/expected" "$work/shown" | head -4 | tr '\n' ' ')"
echo "ok: window $window has WM_CLASS vellix/Vellix and the icon in $sizes"
