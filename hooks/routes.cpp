// The routes the run-time's handle I/O ends in: a write goes to the console
// that owns the handle, an open of the console device makes a console, a
// close lets a console marked delete-on-close go, and exit waits through the
// end-of-program hook.
#include "hooks/routes.h"

#include "hooks/console_hooks.h"

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (Lower(*a) != Lower(*b)) return false;
  return *a == *b;
}

int WriteRoute(int handle, const void* bytes, unsigned count, int* written) {
  ConsoleRecord* console = ConsoleHooks.FindConsole(handle);
  if (!console) return 0;
  *written = ConsoleHooks.WriteConsole(console, static_cast<const char*>(bytes), count);
  return 1;
}

void OpenedRoute(const char* name, int handle) {
  if (IsConsoleDeviceName(name)) ConsoleHooks.OpenConsole(nullptr, static_cast<LONG>(handle), static_cast<LONG>(-1));
}

// The owner is found before the handle is removed from it.
void ClosedRoute(int handle) {
  ConsoleRecord* console = ConsoleHooks.FindConsole(handle);
  ConsoleHooks.RemoveHandle(handle);
  if (console) ConsoleHooks.CloseMarkedConsole(console);
}

int OwnedByConsoleRoute(int handle) { return ConsoleHooks.FindConsole(handle) != nullptr; }

void EndOfProgramRoute() { ConsoleHooks.EndOfProgram(); }

}  // namespace

bool IsConsoleDeviceName(const char* name) {
  return name && (SameIgnoringCase(name, "con") || SameIgnoringCase(name, "\\dev\\con"));
}

void JoinConsoleRoutes() {
  static const CrtConsoleRoutes routes = {WriteRoute, OpenedRoute, ClosedRoute, EndOfProgramRoute, OwnedByConsoleRoute};
  CrtSetConsoleRoutes(&routes);
}
