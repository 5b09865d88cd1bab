#!/usr/bin/env bash
# Colours on the real screen, as clients write them through the pipe: a red
# word is drawn red on white, a bold red one bright red and heavier; a client
# that stops in green leaves the next client's text black; the sequences'
# bytes are drawn nowhere (the plain text after them starts where it would
# without them).
source "$(dirname "$0")/lib/e2e.sh"
need_tools Xvfb xdotool xwd import convert xdpyinfo script python3

start_display
start_window
settle

printf 'colour test\n' >"$FIFO"
settle
printf '\033[31merror\033[0m \033[1;31merror\033[0m plain\n\033[32mgreen to the end' >"$FIFO"
printf 'next client\n' >"$FIFO"
settle || fail "the screen did not settle"
shot colours
convert "$ARTEFACTS/colours.png" "$WORK/colours.ppm"

# The ink of each kind by row of pixels and its columns: red, green and grey
# (black text anti-aliased on white).
python3 - "$WORK/colours.ppm" <<'PY' || fail "the colours on the screen are wrong (see $ARTEFACTS/colours.png)"
import sys
data = open(sys.argv[1], 'rb').read()
parts = data.split(maxsplit=4)
width, height, pixels = int(parts[1]), int(parts[2]), parts[4]
def at(x, y):
    i = 3 * (y * width + x)
    return pixels[i], pixels[i + 1], pixels[i + 2]
kinds = {'red': [], 'green': [], 'grey': []}
for y in range(height):
    for x in range(width):
        r, g, b = at(x, y)
        if 765 - r - g - b < 120:
            continue  # white and the faintest edges
        if r > g + 40 and r > b + 40:
            kinds['red'].append((x, y, 765 - r - g - b))
        elif g > r + 30 and g > b + 20:
            kinds['green'].append((x, y, 765 - r - g - b))
        elif abs(r - g) < 6 and abs(g - b) < 6 and r < 200:
            kinds['grey'].append((x, y, 765 - r - g - b))
red, green, grey = kinds['red'], kinds['green'], kinds['grey']
def fail(why):
    print(why); sys.exit(1)
if not red: fail('no red ink')
if not green: fail('no green ink')
# The two red words lie on one row: split them at the widest gap in x.
xs = sorted(set(x for x, _, _ in red))
gaps = [(xs[i + 1] - xs[i], i) for i in range(len(xs) - 1)]
if not gaps: fail('one red column only')
_, cut = max(gaps)
left = [p for p in red if p[0] <= xs[cut]]
right = [p for p in red if p[0] > xs[cut]]
ink = lambda ps: sum(c for _, _, c in ps)
print('red words: %d and %d pixels, coverage %d and %d' % (len(left), len(right), ink(left), ink(right)))
if ink(right) < ink(left) * 1.1: fail('the bold word is not heavier than the regular one')
# The plain text on the red words' row begins after the two words, with no
# ink of sequence bytes between them.
top, bottom = min(y for _, y, _ in red), max(y for _, y, _ in red)
first, last = min(x for x, _, _ in red), max(x for x, _, _ in right)
row_grey = [p for p in grey if top <= p[1] <= bottom and p[0] > first]
if any(p[0] <= last for p in row_grey): fail('grey ink among the red words: sequence bytes drawn?')
if not row_grey: fail('no plain text after the red words')
# The next client's line, under the green one, is black.
green_bottom = max(y for _, y, _ in green)
below = [p for p in grey if p[1] > green_bottom + 2]
if not below: fail('no black text below the green line')
if any(p[1] > green_bottom + 2 for p in red + green): fail('colour below the green line: the next client was coloured')
print('ok')
PY
echo "PASS: colours on the screen"
