// The console window view: font, geometry, drawing rows, the screen image,
// scrolling, the scroll bar, the text cursor and the window procedure of the
// layer's window class. The calls the console layer makes of its window are
// in console/console_window.h.
#pragma once

#include "console/console_window.h"

extern FATTRS ConsoleFont;

// Which of the listed fonts ChooseFont takes: the first whose type is exactly
// fixed pitch with an em height of at most 10, else the first (index 0).
LONG PickConsoleFont(const FONTMETRICS* fonts, LONG count);
void SelectFont(HPS hps);
void ResizeView(ConsoleRecord* console, LONG width, LONG height);
void RepaintRows(ConsoleRecord* console);
void BlankWindow(ConsoleRecord* console);
LONG ScrollBarToLine(ConsoleRecord* console, USHORT position);
void LineUp(ConsoleRecord* console);
void LineDown(ConsoleRecord* console);
void PageUp(ConsoleRecord* console);
void PageDown(ConsoleRecord* console);
void ShowLine(ConsoleRecord* console, LONG line, int centre);
// The rectangle in top-down terms: xLeft/xRight in x, yTop = y1 (top edge)
// and yBottom = y2 (bottom edge), both measured downwards from the top.
struct TopDownRect {
  LONG left, y1, right, y2;
};
void PaintFromImage(ConsoleRecord* console, const TopDownRect* rect, HPS hps);
void SetCursorShape(ConsoleRecord* console, int type);
void PlaceCursor(ConsoleRecord* console);
MRESULT EXPENTRY ConsoleWindowProc(HWND window, ULONG message, MPARAM mp1, MPARAM mp2);
