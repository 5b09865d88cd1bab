// Shared by the dialog, message box, control and file dialog tests: a window
// layer started and ended per test on the headless display, a recording
// window class for message-sequence checks, and helpers that click on a
// window, send keys through the display and save screenshots.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "held_paints.h"
#include "display/headless/headless.h"
#include "os2.h"
#include "pmwin/controls/dialog_internal.h"
#include "pmwin/core/display_state.h"

struct RecordedMessage {
  HWND hwnd;
  ULONG msg;
  ULONG mp1;
  ULONG mp2;
};

inline std::vector<RecordedMessage>& MessageLog() {
  static std::vector<RecordedMessage> log;
  return log;
}

inline void Record(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  MessageLog().push_back({hwnd, msg, LONGFROMMP(mp1), LONGFROMMP(mp2)});
}

inline int CountMessages(HWND hwnd, ULONG msg) {
  int n = 0;
  for (const RecordedMessage& m : MessageLog())
    if (m.hwnd == hwnd && m.msg == msg) ++n;
  return n;
}

inline std::vector<RecordedMessage> MessagesOf(HWND hwnd, std::initializer_list<ULONG> kinds) {
  std::vector<RecordedMessage> out;
  for (const RecordedMessage& m : MessageLog())
    if (m.hwnd == hwnd && std::find(kinds.begin(), kinds.end(), m.msg) != kinds.end()) out.push_back(m);
  return out;
}

// A client class that records everything and paints itself white.
inline MRESULT EXPENTRY RecorderProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Record(hwnd, msg, mp1, mp2);
  if (msg == WM_PAINT) {
    RECTL rect;
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &rect);
    WinFillRect(hps, &rect, CLR_WHITE);
    WinEndPaint(hps);
    return MRFROMLONG(0);
  }
  // Commands and notifications end here: the default procedure would hand
  // WM_HELP on to the frame, which gives it back to its client.
  if (msg == WM_COMMAND || msg == WM_HELP || msg == WM_CONTROL) return MRFROMLONG(0);
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Everything that runs inside a dialog's modal loop: each dialog (or box)
// that WinProcessDlg shows is handed to the next step, in order.
inline std::vector<std::function<void(HWND)>>& LoopSteps() {
  static std::vector<std::function<void(HWND)>> steps;
  return steps;
}

inline void RunNextLoopStep(HWND dialog) {
  if (LoopSteps().empty()) return;
  auto step = LoopSteps().front();
  LoopSteps().erase(LoopSteps().begin());
  step(dialog);
}

// Work to do once everything injected so far has been taken: a timer's
// message comes only when no input, posted message or paint is waiting.
inline std::vector<std::function<void()>>& AfterInputWork() {
  static std::vector<std::function<void()>> work;
  return work;
}

inline HWND& AfterInputWindow() {
  static HWND window = NULLHANDLE;
  return window;
}

constexpr ULONG kWatchdogTimer = 0x7FFF;

inline MRESULT EXPENTRY AfterInputProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_TIMER && SHORT1FROMMP(mp1) == kWatchdogTimer) {
    // A modal loop that should have ended long ago: fail, and end it (and
    // every loop around it) with the quit message rather than hang.
    WinStopTimer(NULLHANDLE, hwnd, kWatchdogTimer);
    ADD_FAILURE() << "a modal loop was still running after the watchdog's time";
    WinPostMsg(NULLHANDLE, WM_QUIT, MPVOID, MPVOID);
    return MRFROMLONG(0);
  }
  if (msg == WM_TIMER) {
    WinStopTimer(NULLHANDLE, hwnd, SHORT1FROMMP(mp1));
    if (!AfterInputWork().empty()) {
      auto work = AfterInputWork().front();
      AfterInputWork().erase(AfterInputWork().begin());
      work();
    }
    return MRFROMLONG(0);
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

inline void AfterInput(std::function<void()> work) {
  AfterInputWork().push_back(std::move(work));
  WinStartTimer(NULLHANDLE, AfterInputWindow(), static_cast<ULONG>(AfterInputWork().size()), 1);
}

class WindowLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("OS2_DISPLAY", "headless:1024x768", 1);
    hab = WinInitialize(0);
    ASSERT_NE(hab, NULLHANDLE);
    hmq = WinCreateMsgQueue(hab, 0);
    ASSERT_NE(hmq, NULLHANDLE);
    ASSERT_TRUE(PmDisplayAvailable()) << PmDisplayError();
    WinRegisterClass(hab, "DialogTestRecorder", RecorderProc, CS_SIZEREDRAW, 0);
    WinRegisterClass(hab, "DialogTestAfterInput", AfterInputProc, 0, 0);
    AfterInputWindow() = WinCreateWindow(HWND_DESKTOP, "DialogTestAfterInput", "", 0, 0, 0, 1, 1, NULLHANDLE,
                                         HWND_BOTTOM, 0xBEEF, nullptr, nullptr);
    WinStartTimer(hab, AfterInputWindow(), kWatchdogTimer, 10000);
    MessageLog().clear();
    LoopSteps().clear();
    AfterInputWork().clear();
    PmDialogLoopHook = RunNextLoopStep;
  }
  void TearDown() override {
    PmDialogLoopHook = nullptr;
    LoopSteps().clear();
    AfterInputWork().clear();
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
  }

  // A standard frame with a recording client, shown and active.
  HWND MakeOwnerFrame(const char* title, LONG x, LONG y, LONG cx, LONG cy, HWND* client) {
    ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "DialogTestRecorder", title, 0, NULLHANDLE, 0, client);
    WinSetWindowPos(frame, HWND_TOP, x, y, cx, cy, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE | SWP_ZORDER);
    return frame;
  }

  // Dispatches whatever is waiting (input, posted messages, paints).
  void Pump() {
    QMSG qmsg;
    for (int i = 0; i < 10000 && WinPeekMsg(hab, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE); ++i) {
      if (qmsg.msg == WM_QUIT) {
        WinPostQueueMsg(hmq, WM_QUIT, qmsg.mp1, qmsg.mp2);
        break;
      }
      WinDispatchMsg(hab, &qmsg);
    }
    DispatchHeldPaints(hab);
  }

  HAB hab = NULLHANDLE;
  HMQ hmq = NULLHANDLE;
};

// The screen point (top-down, as the headless driver takes it) of a point in
// a window's coordinates; by default the window's centre.
inline void ScreenPointOf(HWND hwnd, int* sx, int* sy, int x = -1, int y = -1) {
  RECTL rect;
  WinQueryWindowRect(hwnd, &rect);
  POINTL point{x >= 0 ? x : (rect.xRight - rect.xLeft) / 2, y >= 0 ? y : (rect.yTop - rect.yBottom) / 2};
  WinMapWindowPoints(hwnd, HWND_DESKTOP, &point, 1);
  *sx = point.x;
  *sy = HeadlessHeight() - 1 - point.y;
}

inline void ClickOn(HWND hwnd, int x = -1, int y = -1) {
  int sx, sy;
  ScreenPointOf(hwnd, &sx, &sy, x, y);
  HeadlessClick(sx, sy);
}

inline void DoubleClickOn(HWND hwnd, int x = -1, int y = -1) {
  int sx, sy;
  ScreenPointOf(hwnd, &sx, &sy, x, y);
  HeadlessClick(sx, sy);
  HeadlessClick(sx, sy);
}

// Saves the area of a window (and what lies above it) as an artefact PNG.
inline void SaveWindowShot(HWND hwnd, const std::string& name, int pad = 6) {
  PmDisplayFlush();
  const char* dir = std::getenv("VELLIX_ARTEFACTS");
  std::string folder = dir && *dir ? dir : "artefacts";
  std::system(("mkdir -p '" + folder + "'").c_str());
  RECTL rect;
  ASSERT_TRUE(WinQueryWindowRect(hwnd, &rect));
  POINTL corner{0, rect.yTop};  // top-left, in screen terms below
  WinMapWindowPoints(hwnd, HWND_DESKTOP, &corner, 1);
  int x = std::max<int>(0, corner.x - pad);
  int top = std::max<int>(0, HeadlessHeight() - corner.y - pad);
  int width = std::min<int>(HeadlessWidth() - x, rect.xRight + 2 * pad);
  int height = std::min<int>(HeadlessHeight() - top, rect.yTop + 2 * pad);
  std::string error;
  EXPECT_TRUE(HeadlessSavePngArea(folder + "/" + name + ".png", x, top, width, height, &error)) << error;
}
