// The console window view: font, geometry, drawing rows, the screen image,
// scrolling, the scroll bar, the text cursor and the window procedure of the
// layer's window class. The first four below are the console layer's window
// operations (console/console_window.h) that InitConsoleLayer installs.
#pragma once

#include "console/console_window.h"

extern FATTRS ConsoleFont;

// The window's y of the bottom edge of row `row` (from 1): rows are measured
// down from the client's top.
inline LONG RowBottom(const ConsoleRecord* console, LONG row) {
  return console->clientHeight - row * console->lineHeight;
}

// Picks the console font and sets the console's cell size from it.
void ChooseFont(ConsoleRecord* console);
// Draws text on the given row of the window (rows outside the window are
// ignored).
void DrawRow(ConsoleRecord* console, LONG row, const char* text);
// Draws a stored line on the given row: its text in the colours its own
// sequences and the state it starts in give (rows outside are ignored).
void DrawLine(ConsoleRecord* console, LONG row, const LineNode* line);
// Moves the window's rows up by n (n < 0: down), blanking the rows brought in.
void ScrollRows(ConsoleRecord* console, LONG n);
// Sets the scroll bar's range and position from the lines and the top line.
void UpdateScrollBar(ConsoleRecord* console);

// Which of the listed fonts ChooseFont takes: the first whose type is exactly
// fixed pitch with an em height of at most 10, else the first (index 0).
LONG PickConsoleFont(const FONTMETRICS* fonts, LONG count);
// Makes the console font (ConsoleFont) the presentation space's character set.
void SelectFont(HPS hps);
// Takes the client's new size: rows and columns from the cell size, the top
// and cursor lines fitted (FitCursorLine), a new blank screen image, the width
// limit raised to the columns. Nothing before the font is chosen.
void ResizeView(ConsoleRecord* console, LONG width, LONG height);
// Draws the row (1 to rows, the partly shown last one included) as the
// screen image holds it.
void DrawImageRow(ConsoleRecord* console, LONG row);
// Moves the client's pixels up n rows (n < 0: down); with `invalidate` the
// band uncovered is left for a paint.
void ScrollWindowPixels(ConsoleRecord* console, LONG n, bool invalidate);
// Sets the scroll bar from the lines and the top line at once (UpdateScrollBar
// notes it while a console write is recording).
void ShowScrollBar(ConsoleRecord* console);
// Draws every row from the top line down, blank past the last line.
void RepaintRows(ConsoleRecord* console);
// Blanks the screen image and fills the client with white.
void BlankWindow(ConsoleRecord* console);
// The line a scroll bar position stands for (positions are scaled down for
// consoles of more than 32768 lines).
LONG ScrollBarToLine(ConsoleRecord* console, USHORT position);
// Scrolls the view up a line (nothing at the first line), drawing the row
// brought in and updating the scroll bar.
void LineUp(ConsoleRecord* console);
// Scrolls the view down a line (nothing once the last line is in view),
// drawing the row brought in and updating the scroll bar.
void LineDown(ConsoleRecord* console);
// Moves the view up a screenful (stopping at line 1) and redraws it.
void PageUp(ConsoleRecord* console);
// Moves the view down a screenful and redraws it; past the end the last line
// stands in the middle.
void PageDown(ConsoleRecord* console);
// With centre set, or when the line is out of view, makes it the cursor line
// and moves the view to it (centred; in the bottom row while the view reaches
// the last line) and redraws the rows; otherwise does nothing.
void ShowLine(ConsoleRecord* console, LONG line, int centre);
// The rectangle in top-down terms: xLeft/xRight in x, yTop = y1 (top edge)
// and yBottom = y2 (bottom edge), both measured downwards from the top.
struct TopDownRect {
  LONG left, y1, right, y2;
};
// Draws the screen image's whole characters within the rectangle, and the
// selection over them (the background is the caller's).
void PaintFromImage(ConsoleRecord* console, const TopDownRect* rect, HPS hps);
// Replaces the text cursor: 0 an overwrite caret, 1 an insert caret, 2 none;
// 3 takes the cursor away but keeps the shape for later.
void SetCursorShape(ConsoleRecord* console, int type);
// Moves the text cursor to the caret's cell in the line in progress (the
// line's text, then inputOffset bytes of the input) and shows it.
void PlaceCursor(ConsoleRecord* console);
// The window procedure of CONSOLE_CLASS: the main client's messages go to
// MainClientProc; a console window's size, paint, scroll bar, mouse, focus,
// close and destroy are handled here, the rest by the default.
MRESULT EXPENTRY ConsoleWindowProc(HWND window, ULONG message, MPARAM mp1, MPARAM mp2);
