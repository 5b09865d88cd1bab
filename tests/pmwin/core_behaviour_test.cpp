// The window core's behaviour beyond message order: keys into WM_CHAR and
// along the owner chain, input refused to disabled windows, painting and
// scrolling pixels, damage presented coalesced, the caret, timers, the
// pointer count, starting without a display and starting again.
#include <cstring>

#include "doscalls/idle_wait.h"
#include "frame_flags.h"
#include "pm_fixture.h"
#include "pmwin/core/pmwin_internal.h"

namespace {

struct Key {
  HWND hwnd;
  USHORT flags;
  UCHAR repeat, scan;
  USHORT ch, vk;
};
std::vector<Key> gKeys;
bool gHandleKeys = true;

MRESULT EXPENTRY KeyProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CHAR) {
    gKeys.push_back(
        Key{hwnd, SHORT1FROMMP(mp1), CHAR3FROMMP(mp1), CHAR4FROMMP(mp1), SHORT1FROMMP(mp2), SHORT2FROMMP(mp2)});
    if (gHandleKeys) return (MRESULT)TRUE;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Paints itself one colour; counts its paints and the rectangles asked for.
int gPaints;
RECTL gLastPaint;
LONG gFill = CLR_WHITE;
MRESULT EXPENTRY FillProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_PAINT) {
    ++gPaints;
    HPS hps = WinBeginPaint(hwnd, 0, &gLastPaint);
    WinFillRect(hps, &gLastPaint, gFill);
    WinEndPaint(hps);
    return 0;
  }
  if (msg == WM_TIMER) {
    ++gPaints;  // counted as activity for the timer test
    return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class Core : public PmTest {
 protected:
  void SetUp() override {
    PmTest::SetUp();
    gKeys.clear();
    gHandleKeys = true;
    gPaints = 0;
    gFill = CLR_WHITE;
    ASSERT_TRUE(WinRegisterClass(hab, "KEYS", KeyProc, 0, 0));
    ASSERT_TRUE(WinRegisterClass(hab, "FILL", FillProc, CS_SIZEREDRAW, 0));
  }
  HWND TopWindow(PCSZ cls, LONG x, LONG y, LONG cx, LONG cy) {
    return WinCreateWindow(HWND_DESKTOP, cls, "", WS_VISIBLE, x, y, cx, cy, 0, HWND_TOP, 1, 0, 0);
  }
};

TEST_F(Core, KeysBecomeWmCharAndTravelToTheOwner) {
  ULONG fcf = 0x0B;
  HWND client;
  HWND frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fcf, "KEYS", "keys", 0, 0, 0, &client);
  HWND inner = WinCreateWindow(client, "KEYS", "", WS_VISIBLE, 0, 0, 10, 10, client, HWND_TOP, 7, 0, 0);
  WinSetActiveWindow(HWND_DESKTOP, frame);
  WinSetFocus(HWND_DESKTOP, inner);
  HeadlessKey(0, 'a', 0, 0x1e);
  HeadlessKeyPress(VK_PAGEDOWN, 0, DISPLAY_SHIFT, 0x51);
  HeadlessKeyPress(VK_PAGEDOWN, 0, DISPLAY_SHIFT, 0x51, true);
  HeadlessKey(0, 3, DISPLAY_CTRL, 0x2e);  // the driver may give ETX for Ctrl+C
  HeadlessKey(VK_SPACE, ' ');
  Pump();
  ASSERT_EQ(gKeys.size(), 8u);
  EXPECT_EQ(gKeys[0].flags, KC_CHAR | KC_SCANCODE);
  EXPECT_EQ(gKeys[0].ch, 'a');
  EXPECT_EQ(gKeys[0].scan, 0x1e);
  EXPECT_EQ(gKeys[0].repeat, 1);
  EXPECT_EQ(gKeys[1].flags & (KC_KEYUP | KC_CHAR), KC_KEYUP | KC_CHAR);
  EXPECT_EQ(gKeys[2].flags, KC_VIRTUALKEY | KC_SCANCODE | KC_SHIFT);
  EXPECT_EQ(gKeys[2].vk, VK_PAGEDOWN);
  EXPECT_TRUE(gKeys[3].flags & KC_PREVDOWN);
  EXPECT_EQ(gKeys[4].ch, 'c');  // Ctrl+C reads as the letter with KC_CTRL
  EXPECT_TRUE(gKeys[4].flags & KC_CTRL);
  EXPECT_EQ(gKeys[6].flags & (KC_VIRTUALKEY | KC_CHAR), KC_VIRTUALKEY | KC_CHAR);
  for (const Key& k : gKeys) EXPECT_EQ(k.hwnd, inner);

  // Unhandled, a key goes from the focus window to its owner, then the owner's owner.
  gKeys.clear();
  gHandleKeys = false;
  HeadlessKeyPress(0, 'b');
  Pump();
  ASSERT_EQ(gKeys.size(), 2u);
  EXPECT_EQ(gKeys[0].hwnd, inner);
  EXPECT_EQ(gKeys[1].hwnd, client);
}

// A client that passes WM_HELP on must get an answer, not bounce between
// itself and its frame until the send depth runs out.
int gHelps;
MRESULT EXPENTRY HelpProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_HELP) ++gHelps;
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

TEST_F(Core, HelpPassedOnByAFramesClientComesToRest) {
  ASSERT_TRUE(WinRegisterClass(hab, "HELP", HelpProc, 0, 0));
  ULONG fcf = FCF_TITLEBAR;
  HWND client;
  HWND frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fcf, "HELP", "help", 0, 0, 0, &client);
  ASSERT_NE(frame, 0u);
  gHelps = 0;
  WinSendMsg(frame, WM_HELP, 0, 0);
  EXPECT_EQ(gHelps, 1);
}

TEST_F(Core, InputForADisabledWindowIsDropped) {
  HWND w = TopWindow("KEYS", 0, 0, 200, 200);
  WinSetFocus(HWND_DESKTOP, w);
  WinEnableWindow(w, FALSE);
  HeadlessKey(0, 'a');
  HeadlessClick(100, 500);
  Pump();
  EXPECT_TRUE(gKeys.empty());
  WinEnableWindow(w, TRUE);
  HeadlessKey(0, 'a');
  Pump();
  EXPECT_EQ(gKeys.size(), 2u);
}

TEST_F(Core, InvalidAreasBringOnePaintForWhatIsInvalid) {
  HWND w = TopWindow("FILL", 100, 100, 300, 200);
  Pump();
  EXPECT_EQ(gPaints, 1);
  EXPECT_EQ(gLastPaint.xRight, 300);
  EXPECT_EQ(gLastPaint.yTop, 200);
  RECTL a{10, 10, 20, 20}, b{30, 15, 40, 25};
  WinInvalidateRect(w, &a, FALSE);
  WinInvalidateRect(w, &b, FALSE);
  Pump();
  EXPECT_EQ(gPaints, 2);  // both in one WM_PAINT, their bounding rectangle
  EXPECT_EQ(gLastPaint.xLeft, 10);
  EXPECT_EQ(gLastPaint.yBottom, 10);
  EXPECT_EQ(gLastPaint.xRight, 40);
  EXPECT_EQ(gLastPaint.yTop, 25);
  // WinUpdateWindow paints at once, without the queue.
  WinInvalidateRect(w, &a, FALSE);
  WinUpdateWindow(w);
  EXPECT_EQ(gPaints, 3);
  QMSG q;
  EXPECT_FALSE(WinPeekMsg(hab, &q, 0, 0, 0, PM_NOREMOVE));
  IdleActivity();
}

TEST_F(Core, ScrollingMovesThePixelsAndInvalidatesTheBandUncovered) {
  HWND w = TopWindow("FILL", 0, 0, 200, 100);  // bottom left of the 800x600 screen
  Pump();
  // Paint the top row band red, outside WM_PAINT, as the console draws a row.
  HPS hps = WinGetPS(w);
  RECTL top{0, 90, 200, 100};
  WinFillRect(hps, &top, CLR_RED);
  WinReleasePS(hps);
  RECTL all{0, 0, 200, 100}, update;
  LONG rgn = WinScrollWindow(w, 0, -10, &all, &all, 0, &update, SW_INVALIDATERGN);
  EXPECT_EQ(rgn, 2);  // one rectangle uncovered
  EXPECT_EQ(update.yBottom, 90);
  EXPECT_EQ(update.yTop, 100);
  // The red band moved down by 10 pixels before anything repaints.
  EXPECT_EQ(ScreenPixel(50, 600 - 85), 0xFF0000u);
  gFill = CLR_BLUE;
  Pump();
  EXPECT_EQ(gLastPaint.yBottom, 90);  // only the band uncovered is painted
  EXPECT_EQ(gLastPaint.yTop, 100);
  EXPECT_EQ(ScreenPixel(50, 600 - 95), 0x0000FFu);
  EXPECT_EQ(ScreenPixel(50, 600 - 85), 0xFF0000u);
  EXPECT_EQ(ScreenPixel(50, 600 - 50), 0xFFFFFFu);
}

TEST_F(Core, OnlyDamagedAreasArePresentedAndBurstsCoalesce) {
  HWND w = TopWindow("FILL", 0, 0, 200, 100);
  Pump();
  PmDisplayFlush();
  HeadlessResetCounters();
  for (int i = 0; i < 50; ++i) {
    HPS hps = WinGetPS(w);
    RECTL r{i, 0, i + 1, 10};
    WinFillRect(hps, &r, CLR_BLACK);
    WinReleasePS(hps);
  }
  PmDisplayFlush();
  EXPECT_EQ(HeadlessPresentCalls(), 1u);
  EXPECT_LE(HeadlessPresentedPixels(), 50u * 10u);  // the strip drawn, not the window
  EXPECT_EQ(ScreenPixel(25, 595), 0x000000u);
}

TEST_F(Core, TheCaretIsAnInvertedBarThatBlinks) {
  HWND w = TopWindow("FILL", 0, 0, 200, 100);
  Pump();
  ASSERT_TRUE(WinCreateCursor(w, 20, 10, 2, 12, CURSOR_FLASH, nullptr));
  EXPECT_EQ(ScreenPixel(20, 600 - 15), 0xFFFFFFu);  // created hidden
  WinShowCursor(w, TRUE);
  EXPECT_EQ(ScreenPixel(20, 600 - 15), 0x000000u);  // white inverted
  EXPECT_EQ(ScreenPixel(22, 600 - 15), 0xFFFFFFu);
  ASSERT_TRUE(WinCreateCursor(w, 60, 10, 0, 0, CURSOR_SETPOS, nullptr));
  EXPECT_EQ(ScreenPixel(20, 600 - 15), 0xFFFFFFu);
  EXPECT_EQ(ScreenPixel(60, 600 - 15), 0x000000u);
  // Waiting for messages sleeps until the blink deadline and the caret goes off.
  int64_t start = IdleNowMillis();
  while (IdleNowMillis() - start < 700 && ScreenPixel(60, 600 - 15) == 0x000000u) {
    QMSG q;
    if (WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE)) WinDispatchMsg(hab, &q);
  }
  EXPECT_EQ(ScreenPixel(60, 600 - 15), 0xFFFFFFu);
  EXPECT_GE(IdleNowMillis() - start, 400);
  WinDestroyCursor(w);
  EXPECT_FALSE(WinShowCursor(w, TRUE));
}

TEST_F(Core, TimersArriveAsWmTimer) {
  HWND w = TopWindow("FILL", 0, 0, 20, 20);
  Pump();
  gPaints = 0;
  ASSERT_EQ(WinStartTimer(hab, w, 5, 30), 5u);
  QMSG q;
  int64_t start = IdleNowMillis();
  ASSERT_TRUE(WinGetMsg(hab, &q, 0, 0, 0));
  EXPECT_EQ(q.msg, (ULONG)WM_TIMER);
  EXPECT_EQ(SHORT1FROMMP(q.mp1), 5);
  EXPECT_GE(IdleNowMillis() - start, 25);
  EXPECT_TRUE(WinStopTimer(hab, w, 5));
  EXPECT_FALSE(WinStopTimer(hab, w, 5));
}

TEST_F(Core, ThePointerShowCountHidesAndShows) {
  EXPECT_TRUE(HeadlessPointerVisible());
  WinShowPointer(HWND_DESKTOP, FALSE);
  EXPECT_FALSE(HeadlessPointerVisible());
  WinShowPointer(HWND_DESKTOP, FALSE);
  WinShowPointer(HWND_DESKTOP, TRUE);
  EXPECT_FALSE(HeadlessPointerVisible());  // one hide still stands
  WinShowPointer(HWND_DESKTOP, TRUE);
  EXPECT_TRUE(HeadlessPointerVisible());
}

TEST_F(Core, ClosingTheDesktopWindowClosesTheActiveFrameAndTitlesFollowTheMainFrame) {
  ULONG fcf = MAIN_FRAME_FCF;
  HWND client;
  HWND frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fcf, "FILL", "", 0, 0, 0, &client);
  WinSetWindowText(frame, "The Vellix Interface V1.0");
  EXPECT_EQ(HeadlessTitle(), "The Vellix Interface V1.0");
  WinSetActiveWindow(HWND_DESKTOP, frame);
  HeadlessCloseRequest();
  Pump();
  EXPECT_TRUE(quitSeen);  // WM_CLOSE reached the client, whose default posts the quit
}

TEST(CoreLifecycle, WithoutADisplayWindowsFailAndSayWhy) {
  setenv("OS2_DISPLAY", "x11", 1);
  const char* saved = getenv("DISPLAY");
  std::string keep = saved ? saved : "";
  setenv("DISPLAY", ":9999", 1);  // no server there
  HAB hab = WinInitialize(0);
  ASSERT_NE(hab, 0u);
  HMQ hmq = WinCreateMsgQueue(hab, 0);
  ASSERT_NE(hmq, 0u);
  ULONG fcf = MAIN_FRAME_FCF;
  HWND client = 1;
  EXPECT_EQ(WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fcf, "NONE", "", 0, 0, 0, &client), 0u);
  EXPECT_EQ(client, 0u);
  EXPECT_FALSE(PmDisplayAvailable());
  EXPECT_FALSE(PmDisplayError().empty());
  EXPECT_TRUE(WinPostQueueMsg(hmq, WM_USER, 0, 0));  // the queue works without one
  QMSG q;
  EXPECT_TRUE(WinGetMsg(hab, &q, 0, 0, 0));
  EXPECT_EQ(q.msg, (ULONG)WM_USER);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  if (saved)
    setenv("DISPLAY", keep.c_str(), 1);
  else
    unsetenv("DISPLAY");
}

TEST(CoreLifecycle, TerminatingResetsTheLayerForTheNextStart) {
  setenv("OS2_DISPLAY", "headless:320x200", 1);
  for (int round = 0; round < 2; ++round) {
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    EXPECT_EQ(WinCreateMsgQueue(hab, 0), 0u);  // one queue per thread
    ASSERT_TRUE(WinRegisterClass(hab, "ROUND", WinDefWindowProc, 0, 0));
    HWND w = WinCreateWindow(HWND_DESKTOP, "ROUND", "", WS_VISIBLE, 0, 0, 50, 50, 0, HWND_TOP, 1, 0, 0);
    ASSERT_NE(w, 0u);
    EXPECT_EQ(HeadlessWidth(), 320);
    WinPostMsg(w, WM_USER, 0, 0);
    WinSetFocus(HWND_DESKTOP, w);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    EXPECT_FALSE(WinIsWindow(hab, w));
    EXPECT_FALSE(HeadlessIsOpen());
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), 0u);
  }
}

}  // namespace
