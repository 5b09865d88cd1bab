// The hook table and the caller-side entry points: each calls its slot, or
// does nothing and gives 0 while the table is empty; and the end-of-program
// wait the table's last slot holds.
#include "hooks/console_hooks.h"

#include "pm/pump.h"

ConsoleHookTable ConsoleHooks = {};

void ResetConsoleHooks() {
  ConsoleHooks = ConsoleHookTable{};
  CrtSetConsoleRoutes(nullptr);
}

namespace hooks {

int SetAboutText(const char* caption, const char* text) {
  return ConsoleHooks.SetAboutText ? ConsoleHooks.SetAboutText(caption, text) : 0;
}

int SetAppTitle(const char* title) { return ConsoleHooks.SetAppTitle ? ConsoleHooks.SetAppTitle(title) : 0; }

int SetConsoleTitle(LONG handle, const char* title) {
  if (!ConsoleHooks.FindConsole || !ConsoleHooks.SetConsoleTitle) return 0;
  ConsoleRecord* console = ConsoleHooks.FindConsole(handle);
  return console ? ConsoleHooks.SetConsoleTitle(console, title) : 0;
}

int MarkDeleteOnClose(LONG handle) {
  if (!ConsoleHooks.FindConsole || !ConsoleHooks.MarkDeleteOnClose) return 0;
  ConsoleRecord* console = ConsoleHooks.FindConsole(handle);
  return console ? ConsoleHooks.MarkDeleteOnClose(console) : 0;
}

int Yield() { return ConsoleHooks.Yield ? ConsoleHooks.Yield() : 0; }

int ShutDown() { return ConsoleHooks.ShutDown ? ConsoleHooks.ShutDown() : 0; }

int ResetTextStyle(LONG handle) {
  if (!ConsoleHooks.FindConsole || !ConsoleHooks.ResetTextStyle) return 0;
  ConsoleRecord* console = ConsoleHooks.FindConsole(handle);
  return console ? ConsoleHooks.ResetTextStyle(console) : 0;
}

}  // namespace hooks

// Everything printed reaches its console, then the windows keep working
// until the user closes the main window.
int EndOfProgram() {
  CrtFlushAll();
  while (PumpMessages(0)) {
  }
  ConsoleHooks.EndOfProgram = nullptr;
  return 0;
}
