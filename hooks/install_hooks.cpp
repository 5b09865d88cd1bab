// Filling the hook table: the console layer's start-up calls this once, and
// from then on the routes reach the consoles. It lives apart from the rest
// of the hooks because it pulls in the whole console layer.
#include "console/registry.h"
#include "hooks/console_hooks.h"
#include "hooks/routes.h"
#include "pm/keyboard.h"
#include "pm/main_frame.h"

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
  JoinConsoleRoutes();
}
