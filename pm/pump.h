// The message pump, and the operations of the hook table built on it.
#pragma once

#include "console/console_record.h"

// Dispatches every waiting PM message and never waits. Non-zero unless it took
// the quit message; with exitOnQuit set, the quit message ends the process
// with exit code 0 (without the end-of-program wait).
int PumpMessages(int exitOnQuit);

// Runs the pump once, exiting on the quit message. Gives 1.
int Yield();
// Writes the bytes to the console (made active first when it is not), then
// runs the pump. Gives count; 0 without a console.
int WriteConsole(ConsoleRecord* console, const char* bytes, ULONG count);
// As WriteConsole for one character; gives the pump's result.
int PutChar(ConsoleRecord* console, int character);
// Tells the user memory ran out ("Out Of Memory!") and returns once the main
// window is closed, at once when there is none (a console window operation).
void ReportOutOfMemory();
