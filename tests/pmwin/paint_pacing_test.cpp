// Paints at display rate: a peek holds the paint of a window scrolled since
// its last paint (or of a scroll bar whose slider its owner moved) until a frame is due or the program is about to go
// idle, and then reports it; other paints, and WinGetMsg, come whenever they are there; a held paint still comes before
// a timer.
#include <time.h>
#include <unistd.h>

#include "doscalls/idle_wait.h"
#include "held_paints.h"
#include "pm_fixture.h"

namespace {

int64_t NowMicros() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

class PaintPacing : public PmTest {
 protected:
  void SetUp() override {
    PmTest::SetUp();
    ASSERT_TRUE(WinRegisterClass(hab, "PLAIN", WinDefWindowProc, 0, 0));
    window = WinCreateWindow(HWND_DESKTOP, "PLAIN", "", WS_VISIBLE, 10, 10, 100, 50, 0, HWND_TOP, 1, 0, 0);
    ASSERT_TRUE(window);
    Pump();
  }
  // Presents now, so that the next frame is a refresh away, and scrolls the
  // window by a band, as a console does for a line of output.
  int64_t ScrollJustAfterAFrame() {
    PmDisplayFlush();
    const int64_t at = NowMicros();
    WinScrollWindow(window, 0, 10, nullptr, nullptr, NULLHANDLE, nullptr, SW_INVALIDATERGN);
    return at;
  }
  // Moves a scroll bar's slider as an owner following output does.
  int64_t MoveSliderJustAfterAFrame() {
    HWND bar =
        WinCreateWindow(HWND_DESKTOP, WC_SCROLLBAR, "", WS_VISIBLE | SBS_VERT, 120, 10, 16, 100, 0, HWND_TOP, 2, 0, 0);
    EXPECT_TRUE(bar);
    WinSendMsg(bar, SBM_SETSCROLLBAR, MPFROMSHORT(0), MPFROM2SHORT(0, 100));
    Pump();
    window = bar;
    PmDisplayFlush();
    const int64_t at = NowMicros();
    WinSendMsg(bar, SBM_SETPOS, MPFROMSHORT(100), 0);
    return at;
  }
  HWND window = 0;
};

TEST_F(PaintPacing, APeekHoldsThePaintUntilTheProgramWouldGoIdle) {
  for (bool slider : {false, true}) {
    SCOPED_TRACE(slider ? "a scroll bar's slider moved by its owner" : "a scrolled window");
    const int64_t framed = slider ? MoveSliderJustAfterAFrame() : ScrollJustAfterAFrame();
    const uint64_t sleeps = IdleSleepCount();
    QMSG q{};
    const bool first = WinPeekMsg(hab, &q, 0, 0, 0, PM_NOREMOVE);
    // Held while no frame is due (a loaded machine may have passed one).
    if (NowMicros() - framed < 8000) {
      EXPECT_FALSE(first) << "a paint reported before its frame";
    }
    int empty = first ? 0 : 1;
    while (!WinPeekMsg(hab, &q, 0, 0, 0, PM_NOREMOVE)) ++empty;
    EXPECT_EQ(q.msg, static_cast<ULONG>(WM_PAINT));
    EXPECT_EQ(q.hwnd, window);
    EXPECT_LT(empty, 100);
    EXPECT_EQ(IdleSleepCount(), sleeps) << "the wait slept with a paint held";
    EXPECT_TRUE(WinQueryQueueStatus(HWND_DESKTOP) & QS_PAINT);
    ASSERT_TRUE(WinGetMsg(hab, &q, 0, 0, 0));
    WinDispatchMsg(hab, &q);
    EXPECT_FALSE(WinQueryQueueStatus(HWND_DESKTOP) & QS_PAINT);
  }
}

TEST_F(PaintPacing, OtherPaintsAndGetComeAtOnceAndAHeldPaintComesBeforeATimer) {
  ScrollJustAfterAFrame();
  QMSG q{};
  ASSERT_TRUE(WinGetMsg(hab, &q, 0, 0, 0));
  EXPECT_EQ(q.msg, static_cast<ULONG>(WM_PAINT));
  WinDispatchMsg(hab, &q);
  PmDisplayFlush();
  WinInvalidateRect(window, nullptr, FALSE);  // not scrolled: not held
  ASSERT_TRUE(WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(q.msg, static_cast<ULONG>(WM_PAINT));
  WinDispatchMsg(hab, &q);

  const ULONG timer = WinStartTimer(hab, 0, 0, 1);
  ASSERT_TRUE(timer);
  usleep(5000);  // the timer is due
  ScrollJustAfterAFrame();
  ASSERT_TRUE(WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(q.msg, static_cast<ULONG>(WM_PAINT));
  WinDispatchMsg(hab, &q);
  ASSERT_TRUE(WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(q.msg, static_cast<ULONG>(WM_TIMER));
  WinStopTimer(hab, 0, timer);
}

// Drawing held between frames is carried out by the program's hook: before a
// frame is composed and before the wait sleeps; a paint the drawing leaves
// keeps the wait awake, and the next peek reports it.
int hookRuns = 0;
HWND hookInvalidates = 0;

BOOL HeldDrawing() {
  ++hookRuns;
  if (!hookInvalidates) return FALSE;
  WinInvalidateRect(hookInvalidates, nullptr, FALSE);
  hookInvalidates = 0;
  return TRUE;
}

TEST_F(PaintPacing, HeldDrawingRunsBeforeAFrameAndBeforeTheWaitSleeps) {
  hookRuns = 0;
  hookInvalidates = 0;
  WinSetHeldDrawingHook(HeldDrawing);
  PmDisplayFlush();
  EXPECT_EQ(hookRuns, 1) << "before a frame";
  IdleSleep(1);
  EXPECT_EQ(hookRuns, 2) << "before the wait sleeps";

  hookInvalidates = window;
  const uint64_t sleeps = IdleSleepCount();
  IdleSleep(1000);
  EXPECT_EQ(IdleSleepCount(), sleeps) << "slept with the paint the drawing left";
  QMSG q{};
  ASSERT_TRUE(WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(q.msg, static_cast<ULONG>(WM_PAINT));
  WinDispatchMsg(hab, &q);

  WinSetHeldDrawingHook(nullptr);
  hookRuns = 0;
  PmDisplayFlush();
  IdleSleep(1);
  EXPECT_EQ(hookRuns, 0) << "a hook taken away ran";
}

// A key that moves a scroll bar's slider (Home on a long console) is shown
// whole before the wait sleeps: the slider's paint, held for a frame, comes
// only after the key's first present, and must not wait for the next frame.
HWND keyMovesSlider = 0;

MRESULT EXPENTRY SliderOnKeyProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CHAR && !(SHORT1FROMMP(mp1) & KC_KEYUP)) {
    WinInvalidateRect(hwnd, nullptr, FALSE);
    WinSendMsg(keyMovesSlider, SBM_SETPOS, MPFROMSHORT(0), 0);
    return (MRESULT)TRUE;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

uint64_t ScreenHash() {
  uint64_t hash = 1469598103934665603ull;
  for (int y = 0; y < HeadlessHeight(); ++y)
    for (int x = 0; x < HeadlessWidth(); ++x) hash = (hash ^ HeadlessPixel(x, y)) * 1099511628211ull;
  return hash;
}

// Runs the program's loop (take every message, then wait) until the wait
// has slept once, and checks that the screen it slept with is the screen
// once everything has been shown, and not `earlier`. Unless a refresh
// interval had passed since `since` when it slept: a loaded machine reaches
// the next frame, which shows everything anyway.
void ExpectAllShownWhenTheWaitSleeps(HAB hab, int64_t since, uint64_t earlier, const char* what) {
  const uint64_t sleeps = IdleSleepCount();
  int64_t entered = 0;  // when the wait that slept was entered
  QMSG q{};
  for (int pass = 0; pass < 1000 && IdleSleepCount() == sleeps; ++pass) {
    while (WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE)) WinDispatchMsg(hab, &q);
    entered = NowMicros();
    IdleSleep(100);
  }
  ASSERT_GT(IdleSleepCount(), sleeps);
  const uint64_t atSleep = ScreenHash();
  DispatchHeldPaints(hab);
  PmDisplayFlush();
  const uint64_t settled = ScreenHash();
  EXPECT_NE(settled, earlier) << "nothing changed";
  if (entered - since < 12000) {
    EXPECT_EQ(atSleep, settled) << "the wait slept with " << what << " not yet presented";
  }
}

TEST_F(PaintPacing, WhatAKeyChangedIsPresentedBeforeTheWaitSleeps) {
  ASSERT_TRUE(WinRegisterClass(hab, "KEYED", SliderOnKeyProc, 0, 0));
  HWND keyed = WinCreateWindow(HWND_DESKTOP, "KEYED", "", WS_VISIBLE, 10, 200, 100, 100, 0, HWND_TOP, 3, 0, 0);
  ASSERT_TRUE(keyed);
  MoveSliderJustAfterAFrame();  // the slider at the bottom
  keyMovesSlider = window;
  Pump();
  WinSetFocus(HWND_DESKTOP, keyed);
  Pump();
  PmDisplayFlush();
  const uint64_t before = ScreenHash();

  HeadlessKey(VK_HOME, 0);
  ExpectAllShownWhenTheWaitSleeps(hab, NowMicros(), before, "what the key changed");
  WinDestroyWindow(keyed);
}

// A frame presented while the program is busy (it was due) shows the work
// up to then; what the program does after it, before it next sleeps, is the
// end of that work and is presented before the wait sleeps, not a frame
// later.
TEST_F(PaintPacing, WorkAfterAFramePresentedWhileBusyIsPresentedBeforeTheWaitSleeps) {
  MoveSliderJustAfterAFrame();  // the slider at the bottom
  Pump();
  PmDisplayFlush();
  IdleSleep(2);   // the program was idle, and then work comes
  usleep(25000);  // a frame is due, by the coarse clock too
  const uint64_t presents = HeadlessPresentCalls();
  WinSendMsg(window, SBM_SETPOS, MPFROMSHORT(50), 0);
  QMSG q{};
  while (WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE)) WinDispatchMsg(hab, &q);
  ASSERT_GT(HeadlessPresentCalls(), presents) << "no frame presented while busy";
  const int64_t presented = NowMicros();
  const uint64_t midway = ScreenHash();

  WinSendMsg(window, SBM_SETPOS, MPFROMSHORT(0), 0);
  ExpectAllShownWhenTheWaitSleeps(hab, presented, midway, "the end of the work");
}

// Draws into the window outside WM_PAINT, as the console draws a line: damage
// to present, and no paint to wait for.
void DrawALine(HWND w, LONG colour) {
  HPS hps = WinGetPS(w);
  RECTL r{0, 0, 100, 10};
  WinFillRect(hps, &r, colour);
  WinReleasePS(hps);
}

// A burst (enough work since the last present) is presented before the wait
// sleeps; what comes right after that present (a writer answered one write
// at a time sends its last line just then) is presented a millisecond after
// it, not a refresh interval later.
TEST_F(PaintPacing, WhatComesRightAfterABurstWaitsAMillisecondNotAFrame) {
  PmDisplayFlush();
  IdleSleep(1);  // the program was idle, and then a burst comes
  for (int i = 0; i < 40; ++i) IdleActivity();
  DrawALine(window, CLR_RED);
  const uint64_t beforeBurst = HeadlessPresentCalls();
  IdleSleep(1);
  ASSERT_GT(HeadlessPresentCalls(), beforeBurst) << "the burst was not presented before the wait slept";
  const int64_t burstShown = NowMicros();
  const uint64_t presents = HeadlessPresentCalls();

  DrawALine(window, CLR_BLUE);  // the last line, right after
  IdleSleep(5);                 // until the millisecond has passed
  IdleSleep(0);                 // the wait's next look presents it
  if (NowMicros() - burstShown < 12000) {
    EXPECT_GT(HeadlessPresentCalls(), presents) << "what came after the burst waits for the next frame";
  }
}

}  // namespace
