// The column of times left of a console's text (View > Clock Times, Times
// Since Previous Line, No Times): the time each line came, in grey, on the
// first row of the line; the consoles' windows grow by the column so that
// their text keeps its width; and moving the view to the next or previous
// line that came more than a second after the one before it (Ctrl+Down,
// Ctrl+Up).
#pragma once

#include "console/console_record.h"

enum : int { TIMES_NONE = 0, TIMES_CLOCK = 1, TIMES_SINCE = 2 };
// Cells of the column: twelve for the time, one between it and the text.
constexpr LONG TIME_COLUMN_CELLS = 13;
// A line is after a gap when it came this long after the line before it.
constexpr int64_t TIME_GAP_MS = 1000;

// What the column shows, for every console: TIMES_NONE (no column) or one of
// the others.
int TimesShown();
// Shows the times so (the View menu's check mark moves; every console's
// window grows or shrinks by the column and is drawn again).
void ShowTimes(int mode);
// The times the program starts with: VELLIX_TIMES=clock or since, else none.
int TimesFromEnvironment();

// The column's width in pixels for the console (0 while no times are shown).
LONG TimeColumnPixels(const ConsoleRecord* console);
// Draws the row's (from 1) cell of the column, when there is a column: the
// band in the back colour, and the time of the line shown in the row when
// the row is the line's first. Leaves the text colour at the default.
void DrawTimeCell(ConsoleRecord* console, HPS hps, LONG row);

// With times shown, moves the view to the next line down (direction 1) or
// up (-1) from the cursor line that came after a gap, and says when it came
// in the Find dialog's status if that is open. False with no times shown
// (the key is then the plain one).
bool GoToTimeGap(ConsoleRecord* console, int direction);
