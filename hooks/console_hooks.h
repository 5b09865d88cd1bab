// The hook table through which the run-time's routes and the program reach the
// console layer, its caller-side entry points, the message pump, the stored
// About texts and the console layer's memory operations.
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
};

// The table; every slot is empty until InstallConsoleHooks.
extern ConsoleHookTable ConsoleHooks;

// Fills all seventeen slots at once. Called once by InitConsoleLayer.
void InstallConsoleHooks();
// Empties every slot again (tests only: the layer is started per test).
void ResetConsoleHooks();

// Caller-side entry points: each calls its slot, or does nothing and gives 0
// while the table is empty.
namespace hooks {
int SetAboutText(const char* caption, const char* text);
int SetAppTitle(const char* title);
int SetConsoleTitle(LONG handle, const char* title);  // FindConsole, then the slot
int MarkDeleteOnClose(LONG handle);
int Yield();
int ShutDown();
}  // namespace hooks

// Dispatches every waiting PM message and never waits. Non-zero unless it took
// the quit message; with exitOnQuit set, the quit message ends the process
// with exit code 0.
int PumpMessages(int exitOnQuit);

// The installed operations that live in this module.
int SetAboutText(const char* caption, const char* text);
int Yield();
int WriteConsole(ConsoleRecord* console, const char* bytes, ULONG count);
int PutChar(ConsoleRecord* console, int character);
int EndOfProgram();

// The About box's texts: the built-in ones until SetAboutText replaces them.
extern const char* AboutCaption;
extern const char* AboutText;

// The console layer's memory. ConsoleAlloc gives a zero-filled block;
// ConsoleResize keeps the contents up to the smaller size (none: a new block).
// Neither returns empty-handed: on failure (also for zero bytes) they show
// "Out Of Memory!" and end the program once the main window is closed, with
// exit status 1.
void* ConsoleAlloc(size_t bytes);
void* ConsoleResize(void* block, size_t bytes);
void ConsoleFree(void* block);
// For work that can give up instead: like ConsoleResize (none: a new block),
// but when memory is short it gives none and leaves the block as it was.
void* ConsoleTryResize(void* block, size_t bytes);

// Tests only: make the allocation that comes `countdown` calls from now fail
// (0 disarms). Also set from the environment variable VELLIX_FAIL_ALLOC_AFTER.
void ConsoleFailAllocationAfter(unsigned long countdown);
