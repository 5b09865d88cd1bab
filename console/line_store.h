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

void WriteText(ConsoleRecord* console, const char* bytes, ULONG count);
void CommitLine(ConsoleRecord* console);
void AppendNode(ConsoleRecord* console);
void ReplaceLastNode(ConsoleRecord* console);
void AppendCompleteNode(ConsoleRecord* console);
void ShowPartialLine(ConsoleRecord* console);
void CountLine(ConsoleRecord* console);
void ClearLines(ConsoleRecord* console);
// Line n (from 1): a LineNode, the EditLine while an echo is pending for the
// line in progress, or none.
LineNode* FindLine(ConsoleRecord* console, LONG n);
ULONG LinesToShow(const ConsoleRecord* console);
LONG EchoInput(ConsoleRecord* console, const char* bytes, LONG count, int commit);
void FitCursorLine(ConsoleRecord* console, LONG newRows);
