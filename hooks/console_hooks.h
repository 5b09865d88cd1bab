// The hook table through which the run-time's routes and the program reach the
// console layer, its caller-side entry points and the operations it installs.
#pragma once

#include "console/console_record.h"

struct ConsoleHookTable {
  ConsoleRecord* (*FindConsole)(LONG handle);
  void (*RemoveHandle)(LONG handle);
  int (*OpenConsole)(const char* title, ...);  // handles ..., ended by -1
  int (*CloseMarkedConsole)(ConsoleRecord* console);
  int (*SetAboutText)(const char* caption, const char* text);
  int (*SetAppTitle)(const char* title);
  int (*SetConsoleTitle)(ConsoleRecord* console, const char* title);
  int (*MarkDeleteOnClose)(ConsoleRecord* console);
  int (*Yield)();
  int (*ShutDown)();
  int (*ReadLine)(ConsoleRecord* console, char* buffer, int size);
  int (*WriteConsole)(ConsoleRecord* console, const char* bytes, ULONG count);
  int (*KeyWaiting)(ConsoleRecord* console);
  int (*GetKey)(ConsoleRecord* console);
  int (*GetKeyEcho)(ConsoleRecord* console);
  int (*PutChar)(ConsoleRecord* console, int character);
  int (*EndOfProgram)();
  // The colour state of the console's text back to the default: the relay
  // asks for it after each client's last line break.
  int (*ResetTextStyle)(ConsoleRecord* console);
  // Around the printing of what one read of the pipe brought: the lines it
  // begins share the read's time. how: ARRIVAL_CONTINUES_LINE when the read
  // goes on with a line the last one left unended (which began in an
  // earlier read), ARRIVAL_FOLLOWS_READ when the read before it brought
  // bytes (none came up empty between them).
  int (*BeginArrival)(ConsoleRecord* console, int how);
  int (*EndArrival)(ConsoleRecord* console);
};

constexpr int ARRIVAL_CONTINUES_LINE = 1;
constexpr int ARRIVAL_FOLLOWS_READ = 2;

// The slots of an empty table: each does nothing and gives 0 (FindConsole
// finds none), so a caller never checks a slot before calling it.
extern const ConsoleHookTable EmptyConsoleHooks;
// The table; every slot is empty until InstallConsoleHooks.
extern ConsoleHookTable ConsoleHooks;

// Fills all twenty slots at once. Called once by StartConsoleLayer.
void InstallConsoleHooks();
// Empties every slot again (tests only: the layer is started per test).
void ResetConsoleHooks();

// Caller-side entry points: each calls its slot (which does nothing and gives
// 0 while the table is empty).
namespace hooks {
int SetAboutText(const char* caption, const char* text);
int SetAppTitle(const char* title);
int SetConsoleTitle(LONG handle, const char* title);  // FindConsole, then the slot
int MarkDeleteOnClose(LONG handle);
int Yield();
int ShutDown();
int ResetTextStyle(LONG handle);         // FindConsole, then the slot
int BeginArrival(LONG handle, int how);  // FindConsole, then the slot
int EndArrival(LONG handle);             // FindConsole, then the slot
}  // namespace hooks

// The end-of-program wait: everything printed is flushed, then the windows
// keep working until the user closes the main window; the slot is emptied
// (EmptyConsoleHooks'), so a later exit does not wait again. Gives 0.
int EndOfProgram();

// The console layer's start with its hooks: the table is filled, then the
// layer starts (InitConsoleLayer); a layer that cannot start leaves the table
// empty again. 1 when it started.
int StartConsoleLayer();
