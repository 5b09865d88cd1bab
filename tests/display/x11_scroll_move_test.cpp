// A console-like window scrolling line by line on the X server, each
// top-level window an X window of its own: scrolls while another client's
// window covers part of it, the cover taken away (an exposure) and scrolls
// after; the window's pixels are then those of a whole repaint.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "display/x11_xvfb_support.h"
#include "doscalls/idle_wait.h"
#include "held_paints.h"
#include "os2.h"
#include "pmwin/core/core.h"
#include "pmwin/core/display_state.h"

namespace {

const char* const kTitle = "scroll move test";
int gLine = 0;  // lines written so far; each row's colour follows its number

LONG RowColour(int line) {
  static const LONG colours[] = {CLR_RED, CLR_BLUE, CLR_GREEN, CLR_YELLOW, CLR_CYAN, CLR_PINK, CLR_BLACK};
  return colours[line % 7];
}

// Rows of 16 pixels from the top, the newest at the bottom, as a console.
MRESULT EXPENTRY LinesProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_PAINT) {
    RECTL r, all;
    HPS hps = WinBeginPaint(hwnd, 0, &r);
    WinQueryWindowRect(hwnd, &all);
    WinFillRect(hps, &r, CLR_WHITE);
    for (int row = 0; row * 16 < all.yTop; ++row) {
      int line = gLine - 1 - row;
      if (line < 0) break;
      RECTL band{(line * 13) % 200, row * 16, (line * 13) % 200 + 120, row * 16 + 12};
      WinFillRect(hps, &band, RowColour(line));
    }
    WinEndPaint(hps);
    return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

class X11ScrollMove : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XvfbStart(&server_)) GTEST_SKIP() << server_.error;
    unsetenv("OS2_DISPLAY");
    setenv("OS2_DESKTOP", "none", 1);
    gLine = 0;
    hab_ = WinInitialize(0);
    hmq_ = WinCreateMsgQueue(hab_, 0);
    ASSERT_TRUE(PmDisplayAvailable()) << PmDisplayError();
    WinRegisterClass(hab_, "LINES", LinesProc, CS_SIZEREDRAW, 0);
    ULONG fcf = FCF_TITLEBAR | FCF_SIZEBORDER;
    frame_ = WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "LINES", kTitle, 0, 0, 0, &client_);
    WinSetWindowPos(frame_, HWND_TOP, 40, 40, 420, 300, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE);
    Pump();
    window_ = Trim(RunCommand("xdotool search --sync --name '^" + std::string(kTitle) + "$'", [this] { Pump(); }).out);
    ASSERT_FALSE(window_.empty());
  }
  void TearDown() override {
    if (hmq_) WinDestroyMsgQueue(hmq_);
    if (hab_) WinTerminate(hab_);
    XvfbStop(&server_);
    unsetenv("OS2_DESKTOP");
  }
  void Pump() {
    QMSG q;
    for (int guard = 0; guard < 100000 && WinPeekMsg(hab_, &q, 0, 0, 0, PM_REMOVE); ++guard)
      if (q.msg != WM_QUIT) WinDispatchMsg(hab_, &q);
    DispatchHeldPaints(hab_);
    IdleActivity();
  }
  void Serve(int millis) {
    PumpUntil([this] { Pump(); }, [] { return false; }, millis);
  }
  // A new line: the client scrolls up a row and draws the new bottom row.
  void WriteLine() {
    RECTL all;
    WinQueryWindowRect(client_, &all);
    WinScrollWindow(client_, 0, 16, &all, &all, 0, nullptr, 0);
    ++gLine;
    HPS hps = WinGetPS(client_);
    RECTL row{0, 0, all.xRight, 16};
    WinFillRect(hps, &row, CLR_WHITE);
    RECTL band{((gLine - 1) * 13) % 200, 0, ((gLine - 1) * 13) % 200 + 120, 12};
    WinFillRect(hps, &band, RowColour(gLine - 1));
    WinReleasePS(hps);
  }
  std::string Grab(const std::string& name) {
    std::string path = testing::TempDir() + "x11_scroll_move_" + name + ".png";
    CommandResult shot = RunCommand("import -window " + window_ + " '" + path + "'", [this] { Pump(); });
    EXPECT_EQ(shot.status, 0);
    return path;
  }

  XvfbServer server_;
  HAB hab_ = 0;
  HMQ hmq_ = 0;
  HWND frame_ = 0, client_ = 0;
  std::string window_;
};

TEST_F(X11ScrollMove, ScrollsUnderACoverAndAnExposureEndAsAWholeRepaint) {
  // The frame's top-left corner on the X screen (PM counts from the bottom).
  const int left = 40, top = CoreScreenHeight() - (40 + 300);
  for (int i = 0; i < 30; ++i) {
    WriteLine();
    PmDisplayFlush();
    Serve(5);
  }
  PeerCoverWindow* cover = PeerCover(server_.display, left + 60, top + 80, 160, 100);
  ASSERT_NE(cover, nullptr);
  for (int i = 0; i < 30; ++i) {
    WriteLine();
    PmDisplayFlush();
    Serve(5);
  }
  PeerUncover(cover);
  for (int i = 0; i < 30; ++i) {
    WriteLine();
    PmDisplayFlush();
    Serve(5);
  }
  PeerCoverAndUncover(server_.display, left + 20, top + 20, 200, 200);
  Serve(300);
  PmDisplayFlush();
  Serve(100);
  std::string shown = Grab("shown");
  // The same window composed whole afresh and presented.
  CoreDamageScreen(IRect{0, 0, CoreScreenWidth(), CoreScreenHeight()});
  PmDisplayFlush();
  Serve(200);
  std::string whole = Grab("whole");
  CommandResult diff = RunCommand("compare -metric AE '" + shown + "' '" + whole + "' null: 2>&1");
  EXPECT_EQ(Trim(diff.out), "0") << shown << " against " << whole;
}

}  // namespace
