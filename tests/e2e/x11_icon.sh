#!/usr/bin/env bash
# The X window carries the program's icon: _NET_WM_ICON holds each built-in
# size, and the 16x16 one is, pixel for pixel, data/icons' PNG as ImageMagick
# reads it; WM_CLASS stays the program's name. Exit 77 = skipped.
source "$(dirname "$0")/lib/e2e.sh"
need_tools xprop convert od
start_display 1280x1024x24

export OS2_DESKTOP=640x480
"$VELLIX" </dev/null >"$WORK/out" 2>"$WORK/err" &
VELLIX_PID=$!
window=
find_window() {
  vellix_alive || fail "the program ended at start-up"
  window=$(xdotool search --name "^The Vellix Interface V1.0\$" 2>/dev/null | head -1)
  [ -n "$window" ]
}
wait_for 10 "an X window of the program" find_window

class=$(xprop -id "$window" WM_CLASS)
[ "$class" = 'WM_CLASS(STRING) = "vellix", "Vellix"' ] || fail "WM_CLASS: $class"

# The property as numbers, one a line: width, height, then the pixels.
xprop -id "$window" -notype 32c _NET_WM_ICON | sed 's/^[^=]*= //' | tr ',' '\n' | tr -d ' ' > "$WORK/icon"
[ -s "$WORK/icon" ] || fail "no _NET_WM_ICON"
sizes=$(awk 'BEGIN { at = 1 } NR == at { w = $1 } NR == at + 1 { h = $1; printf "%sx%s ", w, h; at += 2 + w * h }
             END { if (at != NR + 1) print "(the last image is cut short)" }' "$WORK/icon")
[ "$sizes" = "16x16 32x32 48x48 64x64 128x128 " ] || fail "icon sizes: $sizes"

# The first image's pixels, 0xAARRGGBB, against the PNG read by ImageMagick.
sed -n '3,258p' "$WORK/icon" | awk '{ printf "%08x\n", $1 }' > "$WORK/shown"
convert "$E2E_SOURCE/data/icons/hicolor/16x16/apps/vellix.png" -depth 8 rgba:- | od -An -v -tx1 -w4 |
  awk '{ print $4 $1 $2 $3 }' > "$WORK/expected"
[ "$(wc -l < "$WORK/expected")" -eq 256 ] || fail "ImageMagick read $(wc -l < "$WORK/expected") pixels"
cmp -s "$WORK/expected" "$WORK/shown" ||
  fail "the 16x16 icon differs from the PNG: $(diff "$WORK/expected" "$WORK/shown" | head -4 | tr '\n' ' ')"
echo "ok: window $window has WM_CLASS vellix/Vellix and the icon in $sizes"
