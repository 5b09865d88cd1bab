// Top-level windows as X windows of their own (OS2_DESKTOP=none), on a
// private Xvfb, with openbox framing them and with no window manager at all:
// one title bar (the window manager's), a dialog transient for and centred on
// its owner unless the program placed it, modal while the owner is disabled, movable anywhere with clicks
// still landing on what is drawn; minimise, restore, activation and close from
// the window manager reach the PM frame, and the program's own minimise and
// restore reach the window manager.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "display/x11_xvfb_support.h"
#include "doscalls/idle_wait.h"
#include "os2.h"
#include "pmwin/core/display_state.h"

namespace {

const char* const kTitle = "The Vellix Interface V1.0";

std::vector<POINTL> gClicks;  // WM_BUTTON1DOWN positions in the dialog's client
int gCloses = 0;

MRESULT EXPENTRY DeskProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_PAINT) {
    RECTL r;
    HPS hps = WinBeginPaint(hwnd, 0, &r);
    WinFillRect(hps, &r, CLR_DARKGRAY);
    WinEndPaint(hps);
    return 0;
  }
  if (msg == WM_CLOSE) ++gCloses;
  if (msg == WM_BUTTON1DOWN) gClicks.push_back(POINTL{SHORT1FROMMP(mp1), SHORT2FROMMP(mp1)});
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

class X11TopWindows : public ::testing::TestWithParam<bool> {
 protected:
  bool withWm() const { return GetParam(); }

  void SetUp() override {
    if (withWm() && RunCommand("command -v openbox").status != 0) GTEST_SKIP() << "openbox is not installed";
    if (!XvfbStart(&server_)) GTEST_SKIP() << server_.error;
    if (withWm()) {
      // openbox claims the screen (_NET_SUPPORTING_WM_CHECK) before it has
      // read its configuration and theme; a window mapped then waits for it,
      // seconds on a busy machine. What it runs at --startup runs once it
      // manages windows.
      wm_ = StartCommand("exec openbox --startup 'xprop -root -f _TEST_WM_STARTED 8s -set _TEST_WM_STARTED yes'");
      bool up = false;
      int64_t deadline = IdleNowMillis() + 30000;
      while (!up && IdleNowMillis() < deadline) {
        up = Run("xprop -root _TEST_WM_STARTED").out.find("\"yes\"") != std::string::npos;
        if (!up) IdleSleep(20);
      }
      ASSERT_TRUE(up) << "openbox did not start";
    }
    unsetenv("OS2_DISPLAY");
    unsetenv("OS2_SCALE");
    setenv("OS2_DESKTOP", "none", 1);
    gClicks.clear();
    gCloses = 0;
    hab_ = WinInitialize(0);
    hmq_ = WinCreateMsgQueue(hab_, 0);
    ASSERT_TRUE(PmDisplayAvailable()) << PmDisplayError();
    WinRegisterClass(hab_, "DESK", DeskProc, CS_SIZEREDRAW, 0);
    ULONG fcf = 0xC3B;
    frame_ = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE | WS_CLIPCHILDREN, &fcf, "DESK", "", 0, 0, 0, &client_);
    WinSetWindowText(frame_, kTitle);
    WinSetWindowPos(frame_, HWND_TOP, 0, 0, 0, 0, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_MAXIMIZE);
    HWND bar = WinCreateMenu(frame_, nullptr);
    WinSetWindowBits(bar, QWL_STYLE, MS_ACTIONBAR, MS_ACTIONBAR);
    MENUITEM mi{0, MIS_TEXT, 0, 101, 0, 0};
    WinSendMsg(bar, MM_INSERTITEM, &mi, (MPARAM) "~File");
    WinSendMsg(frame_, WM_UPDATEFRAME, 0, 0);
    WinSetWindowPos(frame_, HWND_TOP, 0, 0, 0, 0, SWP_ACTIVATE);
    Pump();
    window_ = XWindowNamed(kTitle);
    ASSERT_FALSE(window_.empty()) << "no X window titled " << kTitle;
  }

  void TearDown() override {
    if (hmq_) WinDestroyMsgQueue(hmq_);
    if (hab_) WinTerminate(hab_);
    if (wm_ > 0) kill(wm_, SIGTERM);
    XvfbStop(&server_);
    unsetenv("OS2_DESKTOP");
  }

  void Pump() {
    QMSG q;
    for (int guard = 0; guard < 100000 && WinPeekMsg(hab_, &q, 0, 0, 0, PM_REMOVE); ++guard) {
      if (q.msg == WM_QUIT) {
        quit_ = true;
        continue;
      }
      WinDispatchMsg(hab_, &q);
    }
    IdleActivity();
  }
  bool PumpUntil(const std::function<bool()>& done, int millis = 5000) {
    return ::PumpUntil([this] { Pump(); }, done, millis);
  }
  CommandResult Run(const std::string& command) {
    return RunCommand(command, [this] {
      if (hab_) Pump();
    });
  }
  std::string XWindowNamed(const std::string& name) {
    std::string id;
    PumpUntil([&] {
      id = Trim(Run("xdotool search --name '^" + name + "$' | head -1").out);
      return !id.empty();
    });
    return id;
  }
  SWP Pos(HWND hwnd) {
    SWP swp;
    WinQueryWindowPos(hwnd, &swp);
    return swp;
  }
  // The X window's client area on the screen (xwininfo's absolute corner).
  void XGeometry(const std::string& id, int* x, int* y, int* width, int* height) {
    std::string info = Run("xwininfo -id " + id).out;
    auto field = [&](const char* label) {
      size_t at = info.find(label);
      return at == std::string::npos ? -1 : atoi(info.c_str() + at + strlen(label));
    };
    *x = field("Absolute upper-left X:");
    *y = field("Absolute upper-left Y:");
    *width = field("Width:");
    *height = field("Height:");
  }
  // A dialog frame owned by the main client, as the About box is.
  HWND MakeDialog(const char* title, bool modal, HWND* dialogClient) {
    if (modal) WinEnableWindow(frame_, FALSE);
    ULONG fcf = FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER;
    HWND dialog = WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "DESK", title, 0, 0, 0, dialogClient);
    WinSetOwner(dialog, client_);
    WinSetWindowPos(dialog, HWND_TOP, 0, 0, 320, 160, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE);
    Pump();
    return dialog;
  }

  XvfbServer server_;
  pid_t wm_ = -1;
  HAB hab_ = 0;
  HMQ hmq_ = 0;
  HWND frame_ = 0, client_ = 0;
  std::string window_;
  bool quit_ = false;
};

TEST_P(X11TopWindows, TheFrameIsAnXWindowWithOneTitleBarPlacedWhereTheWindowManagerSays) {
  EXPECT_EQ(Trim(Run("xprop -id " + window_ + " _NET_WM_NAME").out),
            std::string("_NET_WM_NAME(UTF8_STRING) = \"") + kTitle + "\"");
  // Our title bar is not drawn: it is there for the program, with no height.
  EXPECT_EQ(Pos(WinWindowFromID(frame_, FID_TITLEBAR)).cy, 0);
  PmDisplayFlush();
  std::string top = Run("import -window " + window_ + " -crop 400x6+0+0 txt:- | grep -ci '#1C3F94'").out;
  EXPECT_EQ(Trim(top), "0") << "title-bar blue at the top of the client";
  // The PM frame is where the X window's client area is, maximised, once the window manager has placed it
  // (on a busy machine it may take longer than the layer waits for it at the first maximise).
  int x, y, width, height;
  SWP pos;
  PumpUntil([&] {
    XGeometry(window_, &x, &y, &width, &height);
    pos = Pos(frame_);
    return pos.x == x && pos.cx == width && pos.cy == height && pos.y == 1024 - (y + height);
  });
  EXPECT_TRUE(pos.fl & SWP_MAXIMIZE);
  EXPECT_EQ(pos.x, x);
  EXPECT_EQ(pos.cx, width);
  EXPECT_EQ(pos.cy, height);
  EXPECT_EQ(pos.y, 1024 - (y + height));
  if (withWm()) {
    EXPECT_GT(y, 0) << "openbox's title bar is above the client";
    EXPECT_NE(Run("xprop -id " + window_ + " _NET_WM_STATE").out.find("_NET_WM_STATE_MAXIMIZED_VERT"),
              std::string::npos);
  }
}

TEST_P(X11TopWindows, ADialogIsATransientModalWindowCentredOnItsOwnerAndWorksWhereverItIsMoved) {
  HWND dialogClient;
  HWND dialog = MakeDialog("About", true, &dialogClient);
  std::string id = XWindowNamed("About");
  ASSERT_FALSE(id.empty());
  std::string transient = Run("xprop -id " + id + " WM_TRANSIENT_FOR").out;
  char hex[32];
  snprintf(hex, sizeof hex, "0x%lx", strtoul(window_.c_str(), nullptr, 10));
  EXPECT_NE(transient.find(hex), std::string::npos) << transient;
  std::string state = Run("xprop -id " + id + " _NET_WM_STATE").out;
  EXPECT_NE(state.find("_NET_WM_STATE_MODAL"), std::string::npos) << state;
  // Centred on the main window (the window manager may move it a little).
  SWP main = Pos(frame_), box = Pos(dialog);
  EXPECT_NEAR(box.x + box.cx / 2, main.x + main.cx / 2, 40);
  EXPECT_NEAR(box.y + box.cy / 2, main.y + main.cy / 2, 40);

  // Moved elsewhere, the PM window follows, and a click lands in its client.
  Run("xdotool windowmove --sync " + id + " 60 700");
  int x, y, width, height;
  ASSERT_TRUE(PumpUntil([&] {
    XGeometry(id, &x, &y, &width, &height);
    SWP now = Pos(dialog);
    return now.x == x && now.y == 1024 - (y + height) && x != -1;
  }));
  Run("xdotool mousemove --sync " + std::to_string(x + width / 2) + " " + std::to_string(y + height / 2) + " click 1");
  ASSERT_TRUE(PumpUntil([&] { return !gClicks.empty(); }));
  SWP inner = Pos(dialogClient);
  EXPECT_NEAR(gClicks[0].x, inner.cx / 2, 2);
  EXPECT_NEAR(gClicks[0].y, inner.cy - inner.cy / 2, 2);
  WinEnableWindow(frame_, TRUE);
  WinDestroyWindow(dialog);
  Pump();
  EXPECT_TRUE(Trim(Run("xdotool search --name '^About$'").out).empty()) << "the dialog's X window stayed";
}

// A dialog the program puts somewhere before showing it stays there (the
// window manager may shift it a little); it is not centred on its owner.
TEST_P(X11TopWindows, ADialogTheProgramPlacesKeepsThatPlace) {
  ULONG fcf = FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER;
  HWND dialogClient;
  HWND dialog = WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "DESK", "Placed", 0, 0, 0, &dialogClient);
  WinSetOwner(dialog, client_);
  WinSetWindowPos(dialog, HWND_TOP, 100, 200, 320, 160, SWP_SIZE | SWP_MOVE);
  WinSetWindowPos(dialog, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ACTIVATE);
  Pump();
  std::string id = XWindowNamed("Placed");
  ASSERT_FALSE(id.empty());
  int x = -1, y = -1, width = 0, height = 0;
  int slack = withWm() ? 40 : 0;
  EXPECT_TRUE(PumpUntil([&] {
    XGeometry(id, &x, &y, &width, &height);
    return x != -1 && std::abs(x - 100) <= slack && std::abs(1024 - (y + height) - 200) <= slack;
  })) << "the dialog's X window is at "
      << x << "," << y << " (" << width << "x" << height << ")";
  SWP box = Pos(dialog);
  EXPECT_NEAR(box.x, 100, slack);
  EXPECT_NEAR(box.y, 200, slack);
  WinDestroyWindow(dialog);
  Pump();
}

TEST_P(X11TopWindows, MinimiseAndRestoreGoBothWaysBetweenTheFrameAndTheWindowManager) {
  auto mapState = [&] { return Run("xwininfo -id " + window_ + " | grep 'Map State'").out; };
  // The program's own minimise and restore.
  WinSetWindowPos(frame_, 0, 0, 0, 0, 0, SWP_MINIMIZE);
  ASSERT_TRUE(PumpUntil([&] { return mapState().find("IsViewable") == std::string::npos; })) << mapState();
  WinSetWindowPos(frame_, 0, 0, 0, 0, 0, SWP_RESTORE);
  ASSERT_TRUE(PumpUntil([&] { return mapState().find("IsViewable") != std::string::npos; })) << mapState();
  if (!withWm()) return;  // the rest is the window manager's doing
  ASSERT_TRUE(PumpUntil([&] { return !(Pos(frame_).fl & SWP_MINIMIZE); }));
  // The window manager's minimise and restore reach the frame.
  Run("xdotool windowminimize --sync " + window_);
  ASSERT_TRUE(PumpUntil([&] { return (Pos(frame_).fl & SWP_MINIMIZE) != 0; }));
  Run("xdotool windowactivate --sync " + window_);
  ASSERT_TRUE(PumpUntil([&] { return !(Pos(frame_).fl & SWP_MINIMIZE); }));
  // Maximised again where the window manager shows it, below its title bar
  // (not over the whole screen, which would put every click off by that bar).
  int x, y, width, height;
  SWP pos;
  EXPECT_TRUE(PumpUntil([&] {
    XGeometry(window_, &x, &y, &width, &height);
    pos = Pos(frame_);
    return pos.x == x && pos.cx == width && pos.cy == height && pos.y == 1024 - (y + height);
  })) << "frame at "
      << pos.x << "," << pos.y << " " << pos.cx << "x" << pos.cy << ", X window at " << x << "," << y << " " << width
      << "x" << height;
  EXPECT_TRUE(pos.fl & SWP_MAXIMIZE);
  // The focus comes as an event of its own after the window manager's restore.
  EXPECT_TRUE(PumpUntil([&] { return WinQueryActiveWindow(HWND_DESKTOP) == frame_; }))
      << "active: " << WinQueryActiveWindow(HWND_DESKTOP) << ", frame: " << frame_;
}

// The window manager acts on requests in its own time (here it is stopped
// meanwhile): the last request holds, in the window manager and in the frame.
// A restore that comes before the minimise is done maps a window that is
// still mapped, which de-iconifies nothing; a window it has not yet taken on
// gets the requests when it does.
TEST_P(X11TopWindows, StateRequestsTheWindowManagerHasNotYetActedOnEndInTheLastOne) {
  if (!withWm()) return;  // without one they are done at once
  auto viewableAndMaximized = [&](const std::string& id) {
    return Run("xwininfo -id " + id + " | grep 'Map State'").out.find("IsViewable") != std::string::npos &&
           Run("xprop -id " + id + " _NET_WM_STATE").out.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos;
  };
  ASSERT_TRUE(PumpUntil([&] { return viewableAndMaximized(window_); }));
  kill(wm_, SIGSTOP);
  WinSetWindowPos(frame_, 0, 0, 0, 0, 0, SWP_MINIMIZE);
  WinSetWindowPos(frame_, 0, 0, 0, 0, 0, SWP_RESTORE);
  Pump();
  kill(wm_, SIGCONT);
  EXPECT_TRUE(PumpUntil([&] { return viewableAndMaximized(window_) && !(Pos(frame_).fl & SWP_MINIMIZE); }))
      << Run("xprop -id " + window_ + " _NET_WM_STATE WM_STATE").out << "frame flags " << Pos(frame_).fl;

  kill(wm_, SIGSTOP);
  HWND client;
  ULONG fcf = 0xC3B;
  HWND frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fcf, "DESK", "", 0, 0, 0, &client);
  WinSetWindowText(frame, "Late");
  WinSetWindowPos(frame, HWND_TOP, 40, 40, 500, 300, SWP_SIZE | SWP_MOVE | SWP_SHOW);
  Pump();
  WinSetWindowPos(frame, 0, 0, 0, 0, 0, SWP_MAXIMIZE);
  WinSetWindowPos(frame, 0, 0, 0, 0, 0, SWP_MINIMIZE);
  WinSetWindowPos(frame, 0, 0, 0, 0, 0, SWP_RESTORE);
  Pump();
  kill(wm_, SIGCONT);
  std::string id = XWindowNamed("Late");
  ASSERT_FALSE(id.empty());
  EXPECT_TRUE(PumpUntil([&] { return viewableAndMaximized(id); }))
      << Run("xwininfo -id " + id + " | grep 'Map State'").out
      << Run("xprop -id " + id + " _NET_WM_STATE WM_STATE").out;
  SWP pos = Pos(frame);
  EXPECT_TRUE(pos.fl & SWP_MAXIMIZE);
  EXPECT_FALSE(pos.fl & SWP_MINIMIZE);
  WinDestroyWindow(frame);
  Pump();
}

TEST_P(X11TopWindows, FocusFromTheWindowManagerActivatesTheFrameAndClosingSendsWmClose) {
  if (withWm()) {
    HWND dialogClient;
    HWND dialog = MakeDialog("Lines", false, &dialogClient);
    std::string id = XWindowNamed("Lines");
    ASSERT_FALSE(id.empty());
    Run("xdotool windowactivate --sync " + window_);
    ASSERT_TRUE(PumpUntil([&] { return WinQueryActiveWindow(HWND_DESKTOP) == frame_; }));
    Run("xdotool windowactivate --sync " + id);
    ASSERT_TRUE(PumpUntil([&] { return WinQueryActiveWindow(HWND_DESKTOP) == dialog; }));
    WinDestroyWindow(dialog);
    Pump();
  }
  ASSERT_TRUE(PeerSendDeleteWindow(server_.display, strtoul(window_.c_str(), nullptr, 10)));
  ASSERT_TRUE(PumpUntil([&] { return quit_; }));
  EXPECT_EQ(gCloses, 1);
}

INSTANTIATE_TEST_SUITE_P(WindowManager, X11TopWindows, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Openbox" : "None");
                         });

}  // namespace
