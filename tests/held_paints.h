// Test pumps: a peek holds paints back until a display frame is due or the
// program is about to go idle. A test that pumps and then looks at the
// screen stands for a program that has gone idle, so it takes those paints
// too, through WinGetMsg, which reports paints whenever they are there.
#pragma once

#include "os2.h"

// Returns the number of messages dispatched.
inline int DispatchHeldPaints(HAB hab) {
  QMSG message;
  int count = 0;
  while (WinQueryQueueStatus(HWND_DESKTOP) & QS_PAINT) {
    if (!WinGetMsg(hab, &message, NULLHANDLE, 0, 0)) {
      WinPostMsg(NULLHANDLE, WM_QUIT, message.mp1, message.mp2);
      break;
    }
    WinDispatchMsg(hab, &message);
    ++count;
  }
  return count;
}
