// What the console layer needs of its window: drawn rows, scrolling, the
// scroll bar, the font, the ~Windows item and the out-of-memory report, as a
// table of operations. The presentation (pm/) installs its own when it starts
// the layer; programs that run the layer without it (the console tests, the
// line store's benchmark and fuzz target) install theirs.
#pragma once

#include "console/console_record.h"

// The window class of the main client and of every console window; the
// presentation registers it at start-up.
#define CONSOLE_CLASS "KESTRA"

// A console's ~Windows item has the id IDM_WINDOW_BASE plus its first handle
// (WindowsMenuId).
enum : USHORT { IDM_WINDOW_BASE = 1000 };

struct ConsoleWindowOps {
  // The main client: parent and owner of every console window.
  HWND (*MainClient)();
  // Picks the console font and sets the console's cell size from it.
  void (*ChooseFont)(ConsoleRecord* console);
  // Draws text on the given row of the window (rows outside the window are
  // ignored).
  void (*DrawRow)(ConsoleRecord* console, LONG row, const char* text);
  // Draws a stored line on the given row: its text in the colours its own
  // sequences and the state it starts in give (rows outside are ignored).
  void (*DrawLine)(ConsoleRecord* console, LONG row, const LineNode* line);
  // Moves the window's rows up by n (n < 0: down), blanking the rows brought in.
  void (*ScrollRows)(ConsoleRecord* console, LONG n);
  // Sets the scroll bar's range and position from the lines and the top line.
  void (*UpdateScrollBar)(ConsoleRecord* console);
  // Adds the console's item with its title at the position in the ~Windows
  // menu; a menu that refuses it ends the program (CrtAbort).
  void (*AddWindowsItem)(const ConsoleRecord* console, SHORT position, const char* title);
  // Deletes the console's item (WindowsMenuId) from the ~Windows menu.
  void (*RemoveWindowsItem)(const ConsoleRecord* console);
  // Tells the user memory ran out ("Out Of Memory!") and returns once the
  // main window is closed, at once when there is none.
  void (*ReportOutOfMemory)();
};

// The operations in force; never a null entry. Before any is installed:
// no main client, nothing drawn, no menu, and the out-of-memory report on
// standard error.
extern ConsoleWindowOps ConsoleWindow;

// Installs a window's operations; an entry left null takes the default above.
void InstallConsoleWindow(const ConsoleWindowOps& ops);
