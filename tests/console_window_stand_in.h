// The console window for programs that run the console layer without its
// window (the console tests, the line store's benchmark and fuzz target):
// each passes the drawing operations it wants and gets the rest as calls the
// line store never makes, which report themselves and abort, so a program
// that reaches one fails loudly.
#pragma once

#include "console/console_window.h"

// Installs `drawing`'s DrawRow, DrawLine, ScrollRows and UpdateScrollBar (a
// null one draws nothing; a null DrawLine draws the line's text through
// DrawRow); every other operation aborts. Its own entries are ignored.
void InstallWindowStandIn(const ConsoleWindowOps& drawing);
