// The menu commands: Save As, Copy, Clear and About, and the notice box.
#pragma once

#include "console/console_record.h"

void SaveConsoleAs(ConsoleRecord* console);
void CopyConsoleToClipboard(ConsoleRecord* console);
void ClearConsole(ConsoleRecord* console);  // ClearLines, then BlankWindow
void ShowAbout(HWND owner);
void ShowNotice(HWND owner, const char* caption, const char* text);
