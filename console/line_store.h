// A console's lines in memory: the list of LineNodes, the EditLine, wrapping,
// counting and clearing at LinesBetweenClears, the top and cursor lines.
#pragma once

#include "console/console_record.h"

// Sets a new record's store to its start: the three line numbers at 1 and an
// EditLine of the default room. Called by NewConsoleRecord.
void InitLineStore(ConsoleRecord* console);
// Releases every line and the EditLine (the console is being destroyed).
void ReleaseLineStore(ConsoleRecord* console);
// Bytes of text room in the console's EditLine (characters and terminator).
size_t EditLineRoom(const ConsoleRecord* console);

// Stores the written bytes as lines (tabs, form feeds, carriage returns, line
// feeds, wrapping; control sequences kept in the text, taking no cell, and
// SGR and erase in line acted on; a UTF-8 or control sequence cut short is
// held for the next write) and shows the line left unfinished. A carriage
// return's write position carries over to the next write while the line is
// unfinished.
void WriteText(ConsoleRecord* console, const char* bytes, ULONG count);
// The client's colour state goes back to the default (one client's colours
// never reach the next): a line not begun yet starts in it too.
void ResetTextStyle(ConsoleRecord* console);
// Ends the line in progress: stored as a complete line, drawn and counted.
void CommitLine(ConsoleRecord* console);
// Links a node with the EditLine's text at the end of the list; the EditLine
// is emptied. Draws nothing.
void AppendNode(ConsoleRecord* console);
// Puts a node with the EditLine's text in place of the last node and draws it
// on the row of the line in progress.
void ReplaceLastNode(ConsoleRecord* console);
// AppendNode, marked complete and drawn on the row of the line in progress.
void AppendCompleteNode(ConsoleRecord* console);
// Stores the EditLine's text as the unfinished last node (made or replaced),
// drawn; the EditLine keeps its text.
void ShowPartialLine(ConsoleRecord* console);
// One more line: past LinesBetweenClears the lines are cleared; otherwise the
// cursor line follows and the rows scroll once it reaches the bottom (not
// while the view is held on a line, holdView). Updates the scroll bar.
void CountLine(ConsoleRecord* console);
// Releases every line and the selection; the line numbers go back to 1, the
// clear is counted (clearCount), a held view is let go, and the scroll bar is
// updated (the rows are not redrawn).
void ClearLines(ConsoleRecord* console);
// Line n (from 1): a LineNode, the EditLine while an echo is pending for the
// line in progress, or none.
LineNode* FindLine(ConsoleRecord* console, LONG n);
// The lines there are to show: the line count, plus one while an echo is
// pending.
ULONG LinesToShow(const ConsoleRecord* console);
// Shows the input being edited after the line's text, committing the lines
// it wraps off; with commit set the last line is then ended too (unless its
// last character began it). Gives the characters on the last line, -1 when
// nothing wrapped and it was not ended.
LONG EchoInput(ConsoleRecord* console, const char* bytes, LONG count, int commit);
// Moves the top and cursor lines for a view about to get newRows rows: one
// that followed the output keeps its line in progress in view, and the
// cursor line stays inside the rows.
void FitCursorLine(ConsoleRecord* console, LONG newRows);
