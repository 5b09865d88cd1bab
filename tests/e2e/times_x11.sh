#!/usr/bin/env bash
# Arrival times on the real program under Xvfb: a client writes 40 lines,
# sleeps 2 s and writes on. View > Clock Times draws a grey column of
# HH:MM:SS.mmm left of the text, which moves right by the column and keeps
# its shapes; Times Since Previous Line shows +2.0xx on the line after the
# pause (read back by OCR); Ctrl+Down from the top brings that line into
# view; File > Save With Times As... writes each line with its ISO 8601
# time in front, 2 s apart across the pause. Screenshots of each state go to
# the artefacts.
source "$(dirname "$0")/lib/e2e.sh"
need_tools Xvfb xdotool xwd import convert xdpyinfo script python3
need_ocr

OCR_TEXT=$ARTEFACTS/times_ocr${OS2_DESKTOP:+_desktop}.txt
rm -f "$OCR_TEXT"
start_display
start_window
settle
focus "$MAIN_WINDOW" || fail "cannot give the window the X focus"

# One client: 40 lines (more than the rows), a pause of 2 s, then more.
before=$(screen_hash)
{
  for i in $(seq 1 40); do printf 'line %d\n' "$i"; done
  sleep 2
  printf 'after the pause\n'
  for i in $(seq 1 60); do printf 'tail %d\n' "$i"; done
} >"$FIFO" &
writer=$!
changes_from "$before" || fail "the client's lines did not appear"
wait "$writer"
settle
shot times_none
convert "$ARTEFACTS/times_none.png" -depth 8 "$WORK/none.ppm"

# The console's text area: below the console's title bar (the lowest band of
# title-bar blue), left of its scroll bar. Prints "x0 y0 x1 y1".
cat >"$WORK/ink.py" <<'PY'
import sys
def load(path):
    data = open(path, 'rb').read()
    parts = data.split(maxsplit=4)
    return int(parts[1]), int(parts[2]), parts[4]
def text_area(width, height, pixels):
    def px(x, y):
        i = 3 * (y * width + x)
        return pixels[i], pixels[i + 1], pixels[i + 2]
    blue_rows = [y for y in range(height) if sum(1 for x in range(0, width, 4)
                 if (lambda p: p[2] > 120 and p[0] < 80)(px(x, y))) > 40]
    bands, start = [], None
    for y in blue_rows:
        if start is None or y != previous + 1:
            if start is not None: bands.append((start, previous))
            start = y
        previous = y
    if start is not None: bands.append((start, previous))
    # The client starts below the title bar's edge, which is not white.
    top = bands[-1][1] + 1
    while px(width // 4, top) != (255, 255, 255): top += 1
    rows = range(top, min(top + 200, height))
    white = lambda x: sum(1 for y in rows if px(x, y) == (255, 255, 255))
    # The client starts after the frame's left border (the last column near
    # the left without any white) and ends at the scroll bar (the first one
    # after it).
    x0 = 1 + max(x for x in range(40) if white(x) == 0)
    x1 = next(x for x in range(x0 + 50, width) if white(x) == 0)
    return x0, top, x1, min(top + 300, height)
# The ink in the area: the darkest channel of each pixel not white.
def ink_pixels(path):
    width, height, pixels = load(path)
    x0, y0, x1, y1 = text_area(width, height, pixels)
    ink = {}
    for y in range(y0, min(y1, height)):
        for x in range(x0, x1):
            i = 3 * (y * width + x)
            v = min(pixels[i], pixels[i + 1], pixels[i + 2])
            if v < 255:
                ink[(x, y)] = v
    return (x0, y0, x1, y1), ink
if __name__ == '__main__':
    (x0, y0, x1, y1), _ = ink_pixels(sys.argv[1])
    print(x0, y0, x1, y1)
PY

view_times() {  # view_times ITEM (0 clock, 1 since, 2 none)
  local screen
  screen=$(screen_hash)
  choose_item View "$1"
  changes_from "$screen" || fail "View item $1 changed nothing"
}

view_times 0
shot times_clock
convert "$ARTEFACTS/times_clock.png" -depth 8 "$WORK/clock.ppm"

# Pixels: with the column the black text starts 13 cells further right, and
# the column in front of it holds only grey ink.
python3 - "$WORK/ink.py" "$WORK/none.ppm" "$WORK/clock.ppm" <<'PY' || fail "the column is not drawn as it should be (see $ARTEFACTS/times_clock.png)"
import os, sys
sys.path.insert(0, os.path.dirname(sys.argv[1]))
import ink
area, none = ink.ink_pixels(sys.argv[2])
_, clock = ink.ink_pixels(sys.argv[3])
# The black text (dark pixels) of the plain view is found again, unchanged,
# some distance to the right: the best match over the distances.
dark = [p for p, v in none.items() if v < 100]
def matched(shift):
    return sum(1 for x, y in dark if clock.get((x + shift, y), 255) < 100)
shift = max(range(40, 120), key=matched)
ratio = matched(shift) / max(1, len(dark))
print('text moved right by %d pixels (%.1f%% of its dark pixels found there)' % (shift, 100 * ratio))
if ratio < 0.98: sys.exit('the text is not the same after the move')
if shift % 13: sys.exit('the text moved by %d pixels, not by 13 cells' % shift)
cell = shift // 13
left = min(x for x, _ in dark) + shift  # where the text now starts
column = [v for (x, y), v in clock.items() if x < left - cell]
if len(column) < 200: sys.exit('hardly any ink in the column: %d pixels' % len(column))
if min(column) < 100 or min(column) > 170: sys.exit('the column ink is not grey (darkest %d)' % min(column))
print('ok: a column of %d pixels, grey ink down to %d' % (shift, min(column)))
PY

# OCR of the column: clock times of today on the first lines.
ocr_area() {  # ocr_area PPM: the text of the console's text area
  read -r x0 y0 x1 y1 < <(python3 "$WORK/ink.py" "$1")
  # (Grey darkened to black first: the small grey digits read far better.)
  convert "$1" -crop "$((x1 - x0))x$((y1 - y0))+${x0}+${y0}" +repage -colorspace Gray -level 0%,100%,0.4 \
    -filter Lanczos -resize 300% "$WORK/ocr.png"
  tesseract "$WORK/ocr.png" stdout --psm 6 2>/dev/null | tee -a "$OCR_TEXT"
}
ocr_area "$WORK/clock.ppm" >"$WORK/clock.txt"
clocks=$(grep -cE '[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}' "$WORK/clock.txt")
[ "$clocks" -ge 10 ] || fail "OCR found $clocks clock times: $(head -5 "$WORK/clock.txt")"
# (Any zero of the hour may be read as another digit.)
hour() { date -d "$1" +%H | sed 's/0/[0-9]/g'; }
grep -qE "($(hour now)|$(hour '-1 min')):[0-9]{2}:[0-9]{2}\.[0-9]{3}" "$WORK/clock.txt" ||
  fail "no time of this hour in the column: $(head -3 "$WORK/clock.txt")"
echo "ok: $clocks clock times read back"

# Ctrl+Down from the top goes to the line after the pause.
keys Home
settle
import -window root -depth 8 "$WORK/top.ppm"
ocr_area "$WORK/top.ppm" >"$WORK/top.txt"
grep -q 'after the pause' "$WORK/top.txt" && fail "the line after the pause is in view at the top already"
screen=$(screen_hash)
keys ctrl+Down
changes_from "$screen" || fail "Ctrl+Down moved nothing"
view_times 1
shot times_since
convert "$ARTEFACTS/times_since.png" -depth 8 "$WORK/since.ppm"
ocr_area "$WORK/since.ppm" >"$WORK/since.txt"
grep -qE '\+2\.[0-9]{3} *after the pause' "$WORK/since.txt" ||
  fail "no +2.xxx before the line after the pause: $(grep -n 'pause' "$WORK/since.txt")"
# Every other row in view came within a few milliseconds of the one before
# it: its time starts "+0.00", the same glyphs in every row (OCR reads the
# dotted zero of the font as 6 or 8 now and then: the pixels tell).
python3 - "$WORK/ink.py" "$WORK/since.ppm" <<'PY' || fail "the times since the previous line are not +0.00x but at the pause"
import os, sys
from collections import Counter
sys.path.insert(0, os.path.dirname(sys.argv[1]))
import ink
(x0, y0, x1, y1), pixels = ink.ink_pixels(sys.argv[2])
# The rows of text: the ink per pixel row repeats with the line height.
profile = [0] * (y1 - y0)
for (x, y), v in pixels.items():
    if v < 100: profile[y - y0] += 1
def likeness(period):
    n = len(profile) - period
    return sum(profile[i] * profile[i + period] for i in range(n)) / n
best = max(likeness(p) for p in range(10, 31))
pitch = min(p for p in range(10, 31) if likeness(p) >= 0.9 * best)  # not a multiple of it
bands = [(y0 + r * pitch, y0 + (r + 1) * pitch - 1) for r in range((y1 - y0) // pitch)]
bands = [(a, b) for a, b in bands if any(profile[y - y0] for y in range(a, b + 1)) and b < y1 - pitch]
# The cells of the column: the text starts 13 cells in.
left = min(x for (x, y), v in pixels.items() if v < 100 and x > x0 + 40)
cell = (left - x0) // 13
def head(a, b):  # cells 6 to 10 of the column: "+0.00" of "+0.00x"
    return tuple(pixels.get((x, y), 255) for y in range(a, b + 1) for x in range(x0 + 6 * cell, x0 + 11 * cell))
heads = [head(a, b) for a, b in bands]
common, count = Counter(heads).most_common(1)[0]
print('%d rows of %d px, %d with the same "+0.00", cell %d px' % (len(heads), pitch, count, cell))
if len(heads) < 15: sys.exit('only %d rows found' % len(heads))
if count != len(heads) - 1: sys.exit('%d rows differ from "+0.00", not the one after the pause' % (len(heads) - count))
PY
echo "ok: Ctrl+Down showed the line after the pause, +2 s after the one before"

# Save With Times As...: the second item of ~File.
saved=$WORK/timed.txt
screen=$(screen_hash)
choose_item File 1
changes_from "$screen" || fail "Save With Times As showed no file dialog"
save_in_dialog "$saved" "Save With Times As" times_save_failed
keys Return
python3 - "$saved" <<'PY' || fail "the file saved with times is wrong: $(head -4 "$saved" | od -c | head -6)"
import re, sys, datetime
lines = open(sys.argv[1], 'rb').read().split(b'\r\n')
if lines[-1] != b'': sys.exit('the last line has no CR LF')
lines = lines[:-1]
# (The relay ends the client's line when it leaves: an empty line.)
texts = ['line %d' % i for i in range(1, 41)] + ['after the pause'] + ['tail %d' % i for i in range(1, 61)] + ['']
if len(lines) != len(texts): sys.exit('%d lines, not %d' % (len(lines), len(texts)))
times = []
for line, text in zip(lines, texts):
    m = re.fullmatch(rb'(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d) (.*)', line)
    if not m: sys.exit('not a time and the text: %r' % line)
    if m.group(2).decode() != text: sys.exit('text %r, not %r' % (m.group(2), text))
    times.append(datetime.datetime.fromisoformat(m.group(1).decode()))
now = datetime.datetime.now(datetime.timezone.utc)
if abs((now - times[0]).total_seconds()) > 120: sys.exit('the first time %s is not now' % times[0])
pause = (times[40] - times[39]).total_seconds()
if not 1.9 <= pause <= 4: sys.exit('%.3f s across the pause' % pause)
if (times[39] - times[0]).total_seconds() > 1: sys.exit('the first 40 lines came apart')
print('ok: %d lines with their times, %.3f s across the pause' % (len(lines), pause))
PY
echo "ok: Save With Times As wrote each line with its time"

close_window "$MAIN_WINDOW"
wait_window_exit 10
[ "$VELLIX_STATUS" = 0 ] || fail "the program ended with $VELLIX_STATUS"
echo PASS
