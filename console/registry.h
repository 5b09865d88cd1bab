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

void CreateConsoleTable();
// title or none, then one or more file handles ended by -1. 1 when the console
// exists, 0 when its frame window could not be created.
int OpenConsole(const char* title, ...);
ConsoleCells NextConsolePlacement(const char* title, char* titleBuffer);
ConsoleRecord* NewConsoleRecord(HWND clientWindow, va_list handles);
ConsoleRecord* FindConsole(LONG handle);
ConsoleRecord* ConsoleOfWindow(HWND window);
ConsoleRecord* ActiveConsole();
void RemoveHandle(LONG handle);
int MarkDeleteOnClose(ConsoleRecord* console);
int CloseMarkedConsole(ConsoleRecord* console);
void DestroyConsole(ConsoleRecord* console);
USHORT WindowsMenuId(const ConsoleRecord* console);

// Tests only: forget every console and put the cascade and count back.
void ResetConsoleRegistry();
