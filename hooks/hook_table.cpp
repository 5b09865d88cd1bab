// The hook table, its empty slots (each does nothing and gives 0), the
// caller-side entry points and the end-of-program wait the table's last slot
// holds.
#include "hooks/console_hooks.h"

#include "pm/pump.h"

namespace {
int OpenNoConsole(const char*, ...) { return 0; }  // a variadic lambda has no function pointer
}  // namespace

const ConsoleHookTable EmptyConsoleHooks = {
    [](LONG) -> ConsoleRecord* { return nullptr; },        // FindConsole
    [](LONG) {},                                           // RemoveHandle
    OpenNoConsole,                                         // OpenConsole
    [](ConsoleRecord*) { return 0; },                      // CloseMarkedConsole
    [](const char*, const char*) { return 0; },            // SetAboutText
    [](const char*) { return 0; },                         // SetAppTitle
    [](ConsoleRecord*, const char*) { return 0; },         // SetConsoleTitle
    [](ConsoleRecord*) { return 0; },                      // MarkDeleteOnClose
    [] { return 0; },                                      // Yield
    [] { return 0; },                                      // ShutDown
    [](ConsoleRecord*, char*, int) { return 0; },          // ReadLine
    [](ConsoleRecord*, const char*, ULONG) { return 0; },  // WriteConsole
    [](ConsoleRecord*) { return 0; },                      // KeyWaiting
    [](ConsoleRecord*) { return 0; },                      // GetKey
    [](ConsoleRecord*) { return 0; },                      // GetKeyEcho
    [](ConsoleRecord*, int) { return 0; },                 // PutChar
    [] { return 0; },                                      // EndOfProgram
    [](ConsoleRecord*) { return 0; },                      // ResetTextStyle
    [](ConsoleRecord*, int) { return 0; },                 // BeginArrival
    [](ConsoleRecord*) { return 0; },                      // EndArrival
};

ConsoleHookTable ConsoleHooks = EmptyConsoleHooks;

void ResetConsoleHooks() {
  ConsoleHooks = EmptyConsoleHooks;
  CrtSetConsoleRoutes(nullptr);
}

namespace hooks {

int SetAboutText(const char* caption, const char* text) { return ConsoleHooks.SetAboutText(caption, text); }

int SetAppTitle(const char* title) { return ConsoleHooks.SetAppTitle(title); }

int SetConsoleTitle(LONG handle, const char* title) {
  ConsoleRecord* console = ConsoleHooks.FindConsole(handle);
  return console ? ConsoleHooks.SetConsoleTitle(console, title) : 0;
}

int MarkDeleteOnClose(LONG handle) {
  ConsoleRecord* console = ConsoleHooks.FindConsole(handle);
  return console ? ConsoleHooks.MarkDeleteOnClose(console) : 0;
}

int Yield() { return ConsoleHooks.Yield(); }

int ShutDown() { return ConsoleHooks.ShutDown(); }

int ResetTextStyle(LONG handle) {
  ConsoleRecord* console = ConsoleHooks.FindConsole(handle);
  return console ? ConsoleHooks.ResetTextStyle(console) : 0;
}

int BeginArrival(LONG handle, int how) {
  ConsoleRecord* console = ConsoleHooks.FindConsole(handle);
  return console ? ConsoleHooks.BeginArrival(console, how) : 0;
}

int EndArrival(LONG handle) {
  ConsoleRecord* console = ConsoleHooks.FindConsole(handle);
  return console ? ConsoleHooks.EndArrival(console) : 0;
}

}  // namespace hooks

// Everything printed reaches its console, then the windows keep working
// until the user closes the main window.
int EndOfProgram() {
  CrtFlushAll();
  while (PumpMessages(0)) {
  }
  ConsoleHooks.EndOfProgram = EmptyConsoleHooks.EndOfProgram;
  return 0;
}
