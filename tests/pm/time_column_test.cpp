// The column of times on the headless display: the View menu's choices, the
// window growing by the column so the text keeps its cells, the time drawn
// in each line's first row (the same glyphs as the text of that time, in
// grey), the mouse and the selection on the text alone, and Ctrl+Down /
// Ctrl+Up to the lines after a gap.
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "console/line_store.h"
#include "console/line_times.h"
#include "layer_fixture.h"
#include "pm/console_selection.h"
#include "pm/find_dialog.h"
#include "pm/time_column.h"

namespace {

LineClockReading fakeNow{1'767'355'200'000, 1'000'000};
LineClockReading FakeClock() { return fakeNow; }

class TimeColumn : public ConsoleLayerTest {
 protected:
  void SetUp() override {
    fakeNow = {1'767'355'200'000, 1'000'000};  // 2026-01-02 12:00:00 UTC
    SetLineClock(FakeClock);
    const char* zone = std::getenv("TZ");
    savedZone = zone ? zone : "";
    hadZone = zone != nullptr;
    setenv("TZ", "UTC", 1);
    tzset();
    ConsoleLayerTest::SetUp();
  }
  void TearDown() override {
    ConsoleLayerTest::TearDown();
    SetLineClock(nullptr);
    if (hadZone)
      setenv("TZ", savedZone.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  std::string savedZone;
  bool hadZone = false;
  void Write(const std::string& text) {
    WriteText(standardIo, text.data(), static_cast<ULONG>(text.size()));
    Pump();
  }
  void Later(int64_t ms) {
    fakeNow.wallMs += ms;
    fakeNow.monoMs += ms;
  }
  void Command(USHORT id) {
    WinSendMsg(hwndMainClient, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(0, 0));
    Pump();
  }
  SWP FramePos() {
    SWP swp;
    WinQueryWindowPos(standardIo->frameWindow, &swp);
    return swp;
  }
  // Which pixels of cells [from, to) of a row (from 1) carry ink, counted
  // from the client's left edge; and whether all the ink is grey, lighter
  // than black text.
  std::vector<bool> InkMask(LONG row, LONG from, LONG to, bool* allGrey = nullptr) {
    const ConsoleRecord* c = standardIo;
    const LONG bottom = c->clientHeight - row * c->lineHeight;
    const RECTL band = {from * c->charWidth, bottom, to * c->charWidth, bottom + c->lineHeight};
    std::vector<int> darkness;
    int darkest = 0;
    for (uint32_t pixel : WindowPixels(c->clientWindow, band)) {
      const int r = pixel >> 16 & 0xFF, g = pixel >> 8 & 0xFF, b = pixel & 0xFF;
      darkness.push_back(255 * 3 - r - g - b);
      darkest = std::max(darkest, darkness.back());
    }
    // Ink: at least half as dark as the darkest pixel, so that black and
    // grey ink give the same shapes.
    std::vector<bool> mask;
    for (int d : darkness) mask.push_back(darkest > 0 && 2 * d >= darkest);
    if (allGrey) *allGrey = darkest > 0 && darkest <= 3 * 0x90;
    return mask;
  }
  static int Inked(const std::vector<bool>& mask) {
    int n = 0;
    for (bool ink : mask) n += ink ? 1 : 0;
    return n;
  }
  // The same glyphs in the same places: grey and black ink differ only in
  // the faintest edge pixels of the anti-aliasing.
  static bool SameGlyphs(const std::vector<bool>& a, const std::vector<bool>& b) {
    if (a.size() != b.size()) return false;
    int differing = 0;
    for (size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i] ? 1 : 0;
    return differing <= std::max(Inked(a), Inked(b)) / 20;
  }
};

std::string ClockText(int64_t wallMs) {
  char text[LINE_TIME_TEXT];
  FormatClockTime(wallMs, text);
  return text;
}

TEST_F(TimeColumn, ChoosingTimesGrowsTheWindowByTheColumnAndDrawsEachLinesTime) {
  // Each line's text is the time the column will show for it, so that the
  // column's glyphs can be matched against the text's.
  const std::string first = ClockText(fakeNow.wallMs);
  Write(first + "\n");
  Later(2004);
  Write("+2.004\n");
  const LONG columns = standardIo->columns;
  const SWP before = FramePos();
  const std::vector<bool> textBefore = InkMask(1, 0, 12);
  ASSERT_GT(Inked(textBefore), 50);
  HWND bar = SubmenuOf(WinWindowFromID(hwndMainFrame, FID_MENU), IDM_VIEW);

  Command(IDM_TIMES_CLOCK);
  EXPECT_TRUE(ItemChecked(bar, IDM_TIMES_CLOCK));
  EXPECT_FALSE(ItemChecked(bar, IDM_TIMES_NONE));
  SaveScreenshot("time_column_clock");
  const LONG column = TIME_COLUMN_CELLS * standardIo->charWidth;
  EXPECT_EQ(standardIo->textLeft, column);
  EXPECT_EQ(FramePos().cx, before.cx + column) << "the window grows by the column";
  EXPECT_EQ(standardIo->columns, columns) << "the text keeps its cells";
  // The text moved right by the column, unchanged; the column shows the
  // time in the same glyphs, in grey.
  EXPECT_EQ(InkMask(1, TIME_COLUMN_CELLS, TIME_COLUMN_CELLS + 12), textBefore);
  bool grey = false;
  EXPECT_TRUE(SameGlyphs(InkMask(1, 0, 12, &grey), textBefore)) << "the column shows " << first;
  EXPECT_TRUE(grey) << "the time is drawn lighter than the text";
  EXPECT_EQ(Inked(InkMask(3, 0, TIME_COLUMN_CELLS)), 0) << "no time for a line not begun";

  Command(IDM_TIMES_SINCE);
  EXPECT_TRUE(ItemChecked(bar, IDM_TIMES_SINCE));
  EXPECT_FALSE(ItemChecked(bar, IDM_TIMES_CLOCK));
  EXPECT_EQ(FramePos().cx, before.cx + column) << "same column, same window";
  // Right-aligned: "+2.004" in the last six of the twelve cells.
  EXPECT_TRUE(SameGlyphs(InkMask(2, 6, 12), InkMask(2, TIME_COLUMN_CELLS, TIME_COLUMN_CELLS + 6)));
  EXPECT_EQ(Inked(InkMask(2, 0, 6)), 0);
  EXPECT_GT(Inked(InkMask(1, 6, 12)), 20) << "+0.000 for the first line";

  Command(IDM_TIMES_NONE);
  EXPECT_TRUE(ItemChecked(bar, IDM_TIMES_NONE));
  EXPECT_EQ(standardIo->textLeft, 0);
  EXPECT_EQ(FramePos().cx, before.cx);
  EXPECT_EQ(standardIo->columns, columns);
  EXPECT_EQ(InkMask(1, 0, 12), textBefore);
}

TEST_F(TimeColumn, TheRowsOfAWrappedLineShowNoTimeAndTheMouseStillFindsItsCells) {
  Command(IDM_TIMES_CLOCK);
  Write("ab " + std::string(static_cast<size_t>(standardIo->widthLimit), 'w') + "\n");
  ASSERT_TRUE(standardIo->firstLine->next && standardIo->firstLine->next->continues);
  EXPECT_GT(Inked(InkMask(1, 0, TIME_COLUMN_CELLS)), 50);
  EXPECT_EQ(Inked(InkMask(2, 0, TIME_COLUMN_CELLS)), 0);
  // A double click on the text's second cell selects the word there ("ab"),
  // not the one under the same place without the column.
  const LONG x = standardIo->textLeft + standardIo->charWidth + 1;
  const LONG y = standardIo->clientHeight - standardIo->lineHeight / 2;
  WinSendMsg(standardIo->clientWindow, WM_BUTTON1DBLCLK, MPFROM2SHORT(x, y), MPFROM2SHORT(0, 0));
  WinSendMsg(standardIo->clientWindow, WM_BUTTON1UP, MPFROM2SHORT(x, y), MPFROM2SHORT(0, 0));
  Pump();
  EXPECT_TRUE(standardIo->selection.shown);
  EXPECT_EQ(standardIo->selection.anchorCell, 0);
  EXPECT_EQ(standardIo->selection.anchorEndCell, 2);
  std::string text(SelectedText(standardIo, nullptr), '\0');
  SelectedText(standardIo, text.data());
  EXPECT_EQ(text, "ab") << "the selection is the text alone";
}

TEST_F(TimeColumn, CtrlDownAndUpGoToTheLinesAfterAGap) {
  // 200 lines; 60 came 1.5 s after 59, 150 2 s after 149.
  for (int n = 1; n <= 200; ++n) {
    if (n == 60) Later(1500);
    if (n == 150) Later(2000);
    Later(10);
    Write("line " + std::to_string(n) + "\n");
  }
  // Without times Ctrl+Down is a plain Down.
  HeadlessKey(VK_HOME, 0);
  HeadlessKey(VK_DOWN, 0, DISPLAY_CTRL);
  Pump();
  EXPECT_EQ(standardIo->topLine, 2);
  HeadlessKey(VK_END, 0);
  Pump();

  Command(IDM_TIMES_SINCE);
  OpenFindDialog();
  Pump();
  // The dialog stays open while the console has the keys again.
  WinSetFocus(HWND_DESKTOP, standardIo->clientWindow);
  Pump();
  HWND status = WinWindowFromID(FindDialogWindow(), FIND_STATUS_ID);
  struct Step {
    unsigned key;
    LONG cursorLine;
    const char* status;
  };
  const Step steps[] = {
      {VK_UP, 150, "Line 150 came at 12:00:05.000, +2.010 s after the line before"},  // from the end, up
      {VK_UP, 60, "Line 60 came at 12:00:02.100, +1.510 s after the line before"},
      {VK_UP, 60, "No gap of more than a second further up"},
      {VK_DOWN, 150, "Line 150 came at"},
      {VK_DOWN, 150, "No gap of more than a second further down"},
  };
  for (const Step& step : steps) {
    HeadlessKey(step.key, 0, DISPLAY_CTRL);
    Pump();
    EXPECT_EQ(standardIo->cursorLine, step.cursorLine);
    const LONG line = standardIo->cursorLine;
    EXPECT_TRUE(standardIo->topLine <= line && line < standardIo->topLine + standardIo->rows - 1)
        << "line " << line << " is in view";
    const std::string shown = WindowText(status);
    EXPECT_EQ(shown.rfind(step.status, 0), 0u) << shown;
  }
  // The view stays on the line while output goes on.
  const LONG top = standardIo->topLine;
  Write("more\n");
  EXPECT_EQ(standardIo->topLine, top);
}

}  // namespace
