// Selecting a console's text with the mouse: pressing and dragging selects
// by characters (cells), a double click a word, a triple click a line, Shift
// with a click extends; dragging past the top or bottom scrolls. The
// selection is kept as line numbers, so it stays on its lines while the view
// scrolls and output arrives, and is drawn in inverse over the rows. Letting
// go of the button offers the text as the desktop's selection; Ctrl+Shift+C
// and Ctrl+Insert put it on the clipboard.
#pragma once

#include <cstddef>

#include "console/console_record.h"

// A place in the console's text: a line number and a cell boundary.
struct TextPlace {
  ULONG line;
  LONG cell;
};

// The model, by places (what the mouse messages come down to).
// A press: clicks 1 starts a selection of characters, 2 selects the word,
// 3 the line; with extend, the selection so far is extended to the place.
void SelectionPress(ConsoleRecord* console, TextPlace place, int clicks, bool extend);
// The pointer moved (the button held) to the place.
void SelectionDrag(ConsoleRecord* console, TextPlace place);
// The button came up; returns true when something is selected.
bool SelectionRelease(ConsoleRecord* console);
// Ends the selection, if any, and redraws the rows it was on.
void EndSelection(ConsoleRecord* console);
// Selects the characters from one place to another (a found match), redraws
// the rows and offers the text as the desktop's selection.
void SelectSpan(ConsoleRecord* console, TextPlace from, TextPlace to);

// The selected text as shown (without control sequences), the lines joined
// with a line feed, except where the store wrapped a line: the count, and
// the bytes into out when it is not null (room for the count is the caller's).
size_t SelectedText(ConsoleRecord* console, char* out);

// The mouse messages of a console's client window; true when the message was
// one of the selection's.
bool SelectionMouseMessage(ConsoleRecord* console, ULONG message, MPARAM mp1, MPARAM mp2);
// Puts the selected text on the clipboard; false when nothing is selected.
bool CopySelection(ConsoleRecord* console);
// Draws the selected part of a row (1-based) in inverse over the screen
// image's text of that row.
void DrawRowSelection(ConsoleRecord* console, HPS hps, LONG row);
