// The message pump and what is built on it: Yield, the console write,
// PutChar and the out-of-memory report.
#include "pm/pump.h"

#include "console/console_window.h"
#include "console/line_store.h"
#include "pm/main_frame.h"
#include "pm/view_batch.h"

int PumpMessages(int exitOnQuit) {
  int result = 1;
  QMSG message;
  // Never waits: dispatches what is queued now and returns.
  while (WinPeekMsg(hab, &message, NULLHANDLE, 0, 0, PM_NOREMOVE)) {
    result = WinGetMsg(hab, &message, NULLHANDLE, 0, 0);
    if (!result) {
      if (!exitOnQuit) return 0;
      CrtExitNoWait(0);
    }
    WinDispatchMsg(hab, &message);
  }
  return result;
}

int Yield() {
  PumpMessages(1);
  return 1;
}

// The bytes are in the line store before the pump runs, so a window
// procedure run by a nested pump never sees half a write. The window's
// drawing for them waits for the next frame (pm/view_batch).
int WriteConsole(ConsoleRecord* console, const char* bytes, ULONG count) {
  if (!console) return 0;
  if (!(console->flags & CRF_ACTIVE)) ActivateConsole(console);
  BeginViewBatch(console);
  WriteText(console, bytes, count);
  EndViewBatch(console);
  PumpMessages(1);
  return static_cast<int>(count);
}

int PutChar(ConsoleRecord* console, int character) {
  if (!console) return 0;
  if (!(console->flags & CRF_ACTIVE)) ActivateConsole(console);
  const char byte = static_cast<char>(character);
  BeginViewBatch(console);
  WriteText(console, &byte, 1);
  EndViewBatch(console);
  return PumpMessages(1);
}

void ReportOutOfMemory() {
  WinMessageBox(HWND_DESKTOP, hwndMainClient, "Out Of Memory!", "SYSTEM ERROR", 0, 0);
  // Without a main window there is nothing whose closing would end a wait.
  if (hwndMainClient != NULLHANDLE) {
    while (PumpMessages(0)) {
    }
  }
}
