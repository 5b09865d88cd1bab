// Find in a console: the modeless Find dialog (the text or pattern, Match
// case, Regular expression, Find Next, Find Previous, Close and a line of
// status), the commands and keys that reach it (Ctrl+F, F3, Shift+F3), the
// search running in slices on a timer between the program's other work, and
// the drawing of the matches in the rows shown.
#pragma once

#include <string>

#include "console/line_search.h"

// The dialog's items.
enum : USHORT {
  FIND_DIALOG_ID = 400,
  FIND_TEXT_ID = 401,
  FIND_MATCH_CASE_ID = 402,
  FIND_REGEX_ID = 403,
  FIND_STATUS_ID = 404,
  FIND_NEXT_ID = 405,
  FIND_PREVIOUS_ID = 406,
};

// Opens the Find dialog (or brings it back) over the active console, with
// the selected text, or else the last pattern, selected in its field.
void OpenFindDialog();
// Finds the next match down (1) or up (-1) with the dialog's pattern; with
// no pattern yet, opens the dialog instead.
void FindAgain(int direction);
// The console is going away: the search lets go of it.
void FindConsoleGone(ConsoleRecord* console);
// Shows the text in the dialog's status while the dialog is open.
void ShowFindNote(const std::string& text);
// The dialog window while it exists (hidden after Close), else none.
HWND FindDialogWindow();
// Works the search on until it rests (tests: as the timer would).
void FinishFindWork();

// Drawing the matches: the search whose matches the console shows (none
// while the dialog is closed), and the match that is the selection.
LineSearch* HighlightedSearch(const ConsoleRecord* console);
const SearchMatch* CurrentFindMatch();
// Shows a match: the view holds still and brings its line into view
// (centred), and the match becomes the selection.
void ShowFoundMatch(ConsoleRecord* console, LineSearch* search, const SearchMatch& match);
// Draws the other matches of a row (from 1) in the highlight colour over the
// screen image's text of that row.
void DrawRowMatches(ConsoleRecord* console, HPS hps, LONG row);
