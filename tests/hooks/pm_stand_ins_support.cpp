// Stand-ins for the window layer's queue and message box, the main frame's
// handles and ActivateConsole, and the line store's WriteText and ResetTextStyle.
#include "pm_stand_ins.h"

#include "console/line_store.h"
#include "pm/main_frame.h"

FakePm fakePm;

HAB hab = 1;
HWND hwndMainClient = NULLHANDLE;

void ResetFakePm() { fakePm = FakePm{}; }

void PostFake(ULONG message) {
  QMSG m = {};
  m.hwnd = 42;
  m.msg = message;
  fakePm.queue.push_back(m);
}

BOOL WinPeekMsg(HAB, PQMSG pqmsg, HWND, ULONG, ULONG, ULONG) {
  if (fakePm.queue.empty()) {
    // With a count of 2, the first empty peek lowers it to 1 and finds nothing; the second reaches
    // 0 and queues WM_QUIT. From then on the count is off again.
    if (fakePm.quitAfterEmptyPeeks <= 0 || --fakePm.quitAfterEmptyPeeks > 0) return FALSE;
    PostFake(WM_QUIT);
  }
  *pqmsg = fakePm.queue.front();
  // The message stays queued whatever the remove flag says; WinGetMsg takes it out.
  return TRUE;
}

// The queue must hold a message, since there is no waiting here: a peek that returned TRUE comes
// first.
BOOL WinGetMsg(HAB, PQMSG pqmsg, HWND, ULONG, ULONG) {
  *pqmsg = fakePm.queue.front();
  fakePm.queue.pop_front();
  fakePm.log += "get(" + std::to_string(pqmsg->msg) + ") ";
  return pqmsg->msg != WM_QUIT;
}

MRESULT WinDispatchMsg(HAB, PQMSG pqmsg) {
  fakePm.log += "dispatch(" + std::to_string(pqmsg->msg) + ") ";
  // Logged before the callback runs, because the callback may end the process and never return.
  if (fakePm.onDispatch) fakePm.onDispatch(*pqmsg);
  return nullptr;
}

ULONG WinMessageBox(HWND parent, HWND owner, PCSZ text, PCSZ caption, ULONG id, ULONG style) {
  fakePm.log += "box(" + std::to_string(parent) + "," + std::to_string(owner) + "," + text + "," + caption + "," +
                std::to_string(id) + "," + std::to_string(style) + ") ";
  return MBID_OK;
}

void ActivateConsole(ConsoleRecord* console) {
  fakePm.log += "activate ";
  console->flags |= CRF_ACTIVE;
}

void WriteText(ConsoleRecord*, const char* bytes, ULONG count) {
  fakePm.log += "text(" + std::string(bytes, count) + ") ";
}

// The hook table's reset of the colours between clients reaches the store;
// these tests never ask for it.
void ResetTextStyle(ConsoleRecord*) { fakePm.log += "reset colours "; }
