// Filling the hook table and starting the console layer with it: from then
// on the routes reach the consoles. It lives apart from the rest of the hooks
// because it pulls in the whole console layer.
#include "console/about.h"
#include "console/line_store.h"
#include "console/line_times.h"
#include "console/registry.h"
#include "hooks/console_hooks.h"
#include "hooks/routes.h"
#include "pm/keyboard.h"
#include "pm/main_frame.h"
#include "pm/pump.h"

void InstallConsoleHooks() {
  ConsoleHooks.FindConsole = FindConsole;
  ConsoleHooks.RemoveHandle = RemoveHandle;
  ConsoleHooks.OpenConsole = OpenConsole;
  ConsoleHooks.CloseMarkedConsole = CloseMarkedConsole;
  ConsoleHooks.SetAboutText = SetAboutText;
  ConsoleHooks.SetAppTitle = SetAppTitle;
  ConsoleHooks.SetConsoleTitle = SetConsoleTitle;
  ConsoleHooks.MarkDeleteOnClose = MarkDeleteOnClose;
  ConsoleHooks.Yield = Yield;
  ConsoleHooks.ShutDown = ShutDown;
  ConsoleHooks.ReadLine = ReadLine;
  ConsoleHooks.WriteConsole = WriteConsole;
  ConsoleHooks.KeyWaiting = KeyWaiting;
  ConsoleHooks.GetKey = GetKey;
  ConsoleHooks.GetKeyEcho = GetKeyEcho;
  ConsoleHooks.PutChar = PutChar;
  ConsoleHooks.EndOfProgram = EndOfProgram;
  ConsoleHooks.ResetTextStyle = [](ConsoleRecord* console) {
    ResetTextStyle(console);
    return 1;
  };
  ConsoleHooks.BeginArrival = [](ConsoleRecord* console, int how) {
    BeginReadArrival(console, (how & ARRIVAL_CONTINUES_LINE) != 0, (how & ARRIVAL_FOLLOWS_READ) != 0);
    return 1;
  };
  ConsoleHooks.EndArrival = [](ConsoleRecord* console) {
    EndReadArrival(console);
    return 1;
  };
  JoinConsoleRoutes();
}

// Until "Standard IO" is open the routes find no console and leave the
// output to the system, as with an empty table.
int StartConsoleLayer() {
  InstallConsoleHooks();
  if (InitConsoleLayer()) return 1;
  ResetConsoleHooks();
  return 0;
}
