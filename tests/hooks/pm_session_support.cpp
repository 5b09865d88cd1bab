// The hooks' tests' window session: the logging window, the answered message
// boxes and the close that comes a little later.
#include "pm_session.h"

#include "console/line_store.h"
#include "console/registry.h"
#include "hooks/console_hooks.h"
#include "pm/main_frame.h"
#include "pmwin/controls/dialog_internal.h"

PmSession session;

namespace {

constexpr ULONG CLOSE_TIMER = 1;
// The id a message box gives its text.
constexpr ULONG BOX_TEXT_ID = 0xFFFF;
bool layerStarted = false;

MRESULT EXPENTRY LogWindowProc(HWND window, ULONG message, MPARAM mp1, MPARAM mp2) {
  if (message == WM_TIMER && SHORT1FROMMP(mp1) == CLOSE_TIMER) {
    WinStopTimer(hab, window, CLOSE_TIMER);
    session.log += "close ";
    PostQuit();
    return MRFROMLONG(0);
  }
  if (message >= WM_USER) {
    session.log += "dispatch(" + std::to_string(message) + ") ";
    if (session.onDispatch) session.onDispatch(message);
    return MRFROMLONG(0);
  }
  return WinDefWindowProc(window, message, mp1, mp2);
}

std::string WindowText(HWND window) {
  char text[256] = {};
  WinQueryWindowText(window, sizeof text, text);
  return text;
}

// A message box about to run: logged with its owner (the main client or
// none), text and caption, and answered OK.
void AnswerBox(HWND box) {
  char text[256] = {};
  WinQueryDlgItemText(box, BOX_TEXT_ID, sizeof text, text);
  const HWND owner = WinQueryWindow(box, QW_OWNER);
  const std::string ownerName = owner == NULLHANDLE ? "none" : owner == hwndMainClient ? "main" : "other";
  session.log += "box(" + ownerName + "," + text + "," + WindowText(box) + ") ";
  WinDismissDlg(box, MBID_OK);
  if (session.closeAfterBox) CloseMainWindowSoon();
}

void MakeLogWindow() {
  WinRegisterClass(hab, "HOOKSLOG", LogWindowProc, 0, 0);
  session.window =
      WinCreateWindow(HWND_DESKTOP, "HOOKSLOG", "", 0, 0, 0, 1, 1, NULLHANDLE, HWND_BOTTOM, 1, nullptr, nullptr);
  PmDialogLoopHook = AnswerBox;
}

}  // namespace

void StartWindowing() {
  session = PmSession{};
  hab = WinInitialize(0);
  hmq = WinCreateMsgQueue(hab, 0);
  MakeLogWindow();
}

ConsoleRecord* StartLayer() {
  session = PmSession{};
  ResetConsoleRegistry();
  if (!StartConsoleLayer() || !ConsoleTable || ConsoleTable->count != 1) return nullptr;
  layerStarted = true;
  MakeLogWindow();
  // What starting the layer left queued (its sizes and paints) is taken now,
  // so that the tests see only their own messages.
  QMSG message;
  while (WinPeekMsg(hab, &message, NULLHANDLE, 0, 0, PM_REMOVE)) WinDispatchMsg(hab, &message);
  session.log.clear();
  return ConsoleTable->records[0];
}

void EndSession() {
  PmDialogLoopHook = nullptr;
  if (session.window) WinDestroyWindow(session.window);
  session = PmSession{};
  if (layerStarted) {
    TermConsoleLayer();
    ResetConsoleRegistry();
    layerStarted = false;
  } else {
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    hmq = NULLHANDLE;
    hab = NULLHANDLE;
  }
  ResetConsoleHooks();
}

void PostToWindow(ULONG message) { WinPostMsg(session.window, message, MPVOID, MPVOID); }

void PostQuit() { WinPostQueueMsg(hmq, WM_QUIT, MPVOID, MPVOID); }

void CloseMainWindowSoon() { WinStartTimer(hab, session.window, CLOSE_TIMER, 1); }

std::string LineText(ConsoleRecord* console, ULONG n) {
  const LineNode* line = FindLine(console, static_cast<LONG>(n));
  return line ? line->text : "";
}
