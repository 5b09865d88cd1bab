// The menu commands: Save As, Copy, Clear and About, and the notice box.
#pragma once

#include "console/console_record.h"

// Asks for a file name and writes every stored line with CR LF to it,
// replacing only a regular file and only once all is written; a notice says
// how it went. With times, each line the client wrote has the time it came
// in front (ISO 8601 local time with milliseconds and a blank).
void SaveConsoleAs(ConsoleRecord* console, bool withTimes = false);
// Puts the stored lines, each with CR LF, on the clipboard as text: whole
// lines up to 65534 bytes.
void CopyConsoleToClipboard(ConsoleRecord* console);
// ClearLines, then BlankWindow; nothing while the console reads input.
void ClearConsole(ConsoleRecord* console);
// The About box with AboutCaption and AboutText, owned by owner.
void ShowAbout(HWND owner);
// A moveable message box with an OK button, owned by owner.
void ShowNotice(HWND owner, const char* caption, const char* text);
