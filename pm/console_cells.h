// The cells of a console's drawn rows in colour: the palette (16 colours
// made for a light background, then the xterm cube and grey ramp), a row of
// the screen image built from a stored line (its characters, and the style
// of each cell beside them), and drawing runs of cells in their colours,
// faces and lines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/console_record.h"
#include "console/screen_image.h"

// 0xRRGGBB of an indexed colour (0 to 255).
uint32_t PaletteColour(int index);

// How a cell in a style is drawn: its colours (0xRRGGBB), whether the
// background is the console's own, the face (FATTR_SEL_BOLD, _ITALIC) and the
// lines through it.
struct CellLook {
  uint32_t foreground;
  uint32_t background;
  bool ownBackground;  // the console's white: nothing to fill
  USHORT face;
  bool underline, doubleUnderline, strike;
};
CellLook LookOf(const TextStyle& style);

// Fills row `row` (from 1) of the screen image from a line's text, which
// starts in `start`: the characters that fit the columns with room for the
// spaces after them (sequences taken out, their styles put on the cells),
// then a space for every cell left. Gives the bytes the row shows.
size_t BuildImageRow(ConsoleRecord* console, LONG row, const char* text, TextStyle start);

// Draws the image bytes [start, end) of row `row` (from 1), the first of
// which begins at cell `startCell`, in the styles of their cells: the
// backgrounds that are not the console's, the text, underlines and strikes.
// Leaves the console's colour and font selected.
void DrawStyledCells(ConsoleRecord* console, HPS hps, LONG row, size_t start, size_t end, LONG startCell);
