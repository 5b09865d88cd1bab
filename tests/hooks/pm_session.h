// Test support: the hooks' tests run on the real window layer (the headless
// display): a window that logs what is dispatched to it, message boxes
// logged and answered, and the user closing the main window a little later.
// What happens is logged in order in session.log.
#pragma once

#include <string>

#include "console/console_record.h"
#include "os2.h"

struct PmSession {
  std::string log;
  HWND window = NULLHANDLE;  // logs "dispatch(<message>) " and runs onDispatch
  void (*onDispatch)(ULONG message) = nullptr;
  // After a message box is answered the user closes the main window.
  bool closeAfterBox = false;
};
extern PmSession session;

// The window layer alone: pm's anchor block and queue, no main window.
void StartWindowing();
// The console layer started as the program starts it (the hooks installed,
// the main window, "Standard IO" on handles 0 to 2); gives "Standard IO".
ConsoleRecord* StartLayer();
// Whichever was started ends; the hooks are emptied.
void EndSession();

void PostToWindow(ULONG message);
// The quit message, as closing the main window posts it.
void PostQuit();
// The main window is closed once the queue has been found empty a while:
// "close " is logged, then the quit message posted.
void CloseMainWindowSoon();

// The text of line n of the console (empty when there is none).
std::string LineText(ConsoleRecord* console, ULONG n);
