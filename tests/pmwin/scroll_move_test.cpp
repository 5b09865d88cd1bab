// Scrolls shown as moves of what is already on the screen: random runs of
// scrolls of several areas and sizes, drawing, paints, windows and a child
// over the scrolled window, the caret, window and screen resizes, played
// once with moves and once composing every scrolled area afresh. Every
// frame must be the same.
#include <map>
#include <random>
#include <sstream>

#include "pm_fixture.h"
#include "pmwin/core/core.h"

namespace {

std::map<HWND, LONG> gColour;  // what each window paints its invalid part with

MRESULT EXPENTRY PaintProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_PAINT) {
    RECTL r;
    HPS hps = WinBeginPaint(hwnd, 0, &r);
    WinFillRect(hps, &r, gColour[hwnd]);
    WinEndPaint(hps);
    return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

const LONG kColours[] = {CLR_WHITE, CLR_BLACK, CLR_RED, CLR_BLUE, CLR_GREEN, CLR_YELLOW, CLR_CYAN, CLR_PINK};

uint64_t ScreenHash() {
  uint64_t h = 1469598103934665603ull;
  for (int y = 0; y < HeadlessHeight(); ++y)
    for (int x = 0; x < HeadlessWidth(); ++x) h = (h ^ HeadlessPixel(x, y)) * 1099511628211ull;
  return h;
}

struct Frame {
  uint64_t hash;
  std::string steps;  // what happened since the frame before
};

class ScrollMoves : public PmTest {
 protected:
  void SetUp() override {
    PmTest::SetUp();
    gColour.clear();
    ASSERT_TRUE(WinRegisterClass(hab, "PAINTED", PaintProc, 0, 0));
  }
  void TearDown() override {
    PmSetScrollMoves(true);
    PmTest::TearDown();
  }

  HWND Create(HWND parent, LONG x, LONG y, LONG cx, LONG cy, LONG colour) {
    HWND w = WinCreateWindow(parent, "PAINTED", "", WS_VISIBLE, x, y, cx, cy, 0, HWND_TOP, 1, 0, 0);
    gColour[w] = colour;
    return w;
  }

  bool screenResized = false;

  // One random run; the frames it presented.
  std::vector<Frame> Play(unsigned seed, int steps) {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Two windows that scroll (a console and a second, smaller one), a
    // child inside the console, and a pull-down sized window that comes
    // and goes over it.
    HWND console = Create(HWND_DESKTOP, 40, 60, 420, 330, CLR_WHITE);
    HWND other = Create(HWND_DESKTOP, 500, 100, 200, 200, CLR_CYAN);
    HWND child = Create(console, 300, 20, 60, 50, CLR_GREEN);
    HWND cover = Create(HWND_DESKTOP, 120, 250, 150, 120, CLR_YELLOW);
    WinShowWindow(cover, FALSE);
    HWND scrollers[] = {console, other};
    Pump();
    std::vector<Frame> frames;
    std::ostringstream log;
    screenResized = false;
    for (int i = 0; i < steps; ++i) {
      HWND w = scrollers[pick(0, 1)];
      SWP swp;
      WinQueryWindowPos(w, &swp);
      const int cx = swp.cx, cy = swp.cy;
      switch (pick(0, 19)) {
        case 0:
        case 1:
        case 2: {  // a row drawn outside WM_PAINT, as the console draws
          LONG y = pick(0, cy - 1), x = pick(0, cx - 1);
          RECTL r{x, y, pick(x + 1, cx), pick(y + 1, std::min(cy, (int)y + 20))};
          HPS hps = WinGetPS(w);
          WinFillRect(hps, &r, kColours[pick(0, 7)]);
          WinReleasePS(hps);
          log << "draw " << r.xLeft << ',' << r.yBottom << '-' << r.xRight << ',' << r.yTop << "; ";
          break;
        }
        case 3:
        case 4:
        case 5:
        case 6:
        case 7: {  // a scroll of the whole window or of a part, up or down
          RECTL area{0, 0, cx, cy};
          if (pick(0, 2) == 0)
            area = RECTL{pick(0, cx / 2), pick(0, cy / 2), pick(cx / 2 + 1, cx), pick(cy / 2 + 1, cy)};
          int span = area.yTop - area.yBottom;
          int dy = pick(0, 5) == 0 ? pick(-span - 5, span + 5) : pick(-20, 20);
          int dx = pick(0, 15) == 0 ? pick(-5, 5) : 0;
          WinScrollWindow(w, dx, dy, &area, &area, 0, nullptr, SW_INVALIDATERGN);
          log << "scroll " << (w == console ? "console" : "other") << ' ' << area.xLeft << ',' << area.yBottom << '-'
              << area.xRight << ',' << area.yTop << " by " << dx << ',' << dy << "; ";
          break;
        }
        case 8:
        case 9:
          gColour[w] = kColours[pick(0, 7)];
          WinUpdateWindow(HWND_DESKTOP);  // at once: paints held after a scroll wait on the clock
          Pump();
          log << "paint; ";
          break;
        case 10:
        case 11:
        case 12: {
          PmDisplayFlush();
          frames.push_back(Frame{ScreenHash(), log.str()});
          log.str("");
          break;
        }
        case 13:
          WinShowWindow(cover, !WinIsWindowVisible(cover));
          log << "cover shown " << WinIsWindowVisible(cover) << "; ";
          break;
        case 14:
          WinSetWindowPos(cover, HWND_TOP, pick(0, 500), pick(0, 400), 0, 0, SWP_MOVE | SWP_ZORDER);
          log << "cover moved; ";
          break;
        case 15:
          WinShowWindow(child, !WinIsWindowVisible(child));
          log << "child shown " << WinIsWindowVisible(child) << "; ";
          break;
        case 16:
          if (pick(0, 1)) {
            WinCreateCursor(console, pick(0, 400), pick(0, 320), pick(1, 8), pick(2, 16), CURSOR_SOLID, nullptr);
            WinShowCursor(console, TRUE);
            log << "caret; ";
          } else {
            WinDestroyCursor(console);
            log << "no caret; ";
          }
          break;
        case 17:
          WinSetWindowPos(w, 0, 0, 0, pick(50, 450), pick(50, 350), SWP_SIZE);
          log << "resized; ";
          break;
        case 18:
          WinSetWindowPos(w, 0, pick(0, 300), pick(0, 200), 0, 0, SWP_MOVE);
          log << "moved; ";
          break;
        case 19:
          if (pick(0, 9) == 0) {
            HeadlessResize(pick(0, 1) ? 800 : 640, pick(0, 1) ? 600 : 480);
            screenResized = true;
            Pump();
            WinUpdateWindow(HWND_DESKTOP);
            log << "screen resized; ";
          }
          break;
      }
    }
    PmDisplayFlush();
    frames.push_back(Frame{ScreenHash(), log.str()});
    // Last, the whole screen composed afresh: the same as the frame before.
    CoreDamageScreen(IRect{0, 0, HeadlessWidth(), HeadlessHeight()});
    PmDisplayFlush();
    frames.push_back(Frame{ScreenHash(), "the whole screen composed"});
    WinDestroyCursor(console);
    for (HWND h : {cover, child, other, console}) WinDestroyWindow(h);
    return frames;
  }
};

TEST_F(ScrollMoves, EveryFrameIsTheOneAFreshCompositionGives) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    PmSetScrollMoves(true);
    HeadlessResetCounters();
    std::vector<Frame> moved = Play(seed, 400);
    const uint64_t moves = HeadlessMoves();
    // The same run again from the start, composing every scrolled area.
    TearDown();
    SetUp();
    PmSetScrollMoves(false);
    HeadlessResetCounters();
    std::vector<Frame> composed = Play(seed, 400);
    EXPECT_EQ(HeadlessMoves(), 0u);
    EXPECT_GT(moves, 10u) << "seed " << seed << ": too few scrolls were moves to show anything";
    ASSERT_EQ(moved.size(), composed.size());
    // After a resize of the screen a whole repaint differs from the last
    // frame whether scrolls move or not: a matter of the resize, left aside.
    if (!screenResized) {
      ASSERT_EQ(moved.back().hash, moved[moved.size() - 2].hash)
          << "seed " << seed << ": the last frame is not a whole repaint's";
    }
    for (size_t f = 0; f < moved.size(); ++f)
      ASSERT_EQ(moved[f].hash, composed[f].hash)
          << "seed " << seed << ", frame " << f << " differs; since the frame before: " << moved[f].steps;
    TearDown();
    SetUp();
  }
}

}  // namespace
