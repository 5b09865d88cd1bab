// The console registry: which consoles exist, which handles they own, where
// they are placed and how they are found.
#pragma once

#include <cstdarg>

#include "console/console_record.h"

struct ConsoleTableData {
  ConsoleRecord** records;  // creation order
  LONG count;
};
// The process's table; made by CreateConsoleTable, never released.
extern ConsoleTableData* ConsoleTable;

struct ConsolePlacementState {
  LONG nextColumn, nextWidth, nextRow, nextHeight;  // in character cells
};
extern ConsolePlacementState ConsolePlacement;
extern LONG UntitledCount;

enum : int { CONSOLE_TITLE_SIZE = 80 };  // 79 characters and the terminator

struct ConsoleCells {
  LONG column, width, row, height;
};

// Makes the empty table; InitConsoleLayer calls it before the first window.
void CreateConsoleTable();
// title or none, then one or more file handles ended by -1. 1 when the console
// exists, 0 when its frame window could not be created.
int OpenConsole(const char* title, ...);
// The title (given, cut to 79 characters, or the next "Console N") into
// titleBuffer, and the next place of the cascade, which moves on.
ConsoleCells NextConsolePlacement(const char* title, char* titleBuffer);
// A new record in the table for the client window, owning the handles (ended
// by -1), its line store started.
ConsoleRecord* NewConsoleRecord(HWND clientWindow, va_list handles);
// The console that owns the handle, or none.
ConsoleRecord* FindConsole(LONG handle);
// The console whose client window it is, or none.
ConsoleRecord* ConsoleOfWindow(HWND window);
// The console marked active (CRF_ACTIVE), or none.
ConsoleRecord* ActiveConsole();
// Takes the handle from every console that owns it.
void RemoveHandle(LONG handle);
// The console goes once its last handle is closed (CloseMarkedConsole). Gives 1.
int MarkDeleteOnClose(ConsoleRecord* console);
// Closes the console window when it is marked delete-on-close. Gives 0.
int CloseMarkedConsole(ConsoleRecord* console);
// Its window is being destroyed: the ~Windows item, the table entry and all
// the record owns go.
void DestroyConsole(ConsoleRecord* console);
// IDM_WINDOW_BASE plus the console's first handle (0 without any).
USHORT WindowsMenuId(const ConsoleRecord* console);

// Tests only: forget every console and put the cascade and count back.
void ResetConsoleRegistry();
