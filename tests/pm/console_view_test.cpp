// The console view: geometry from the client size, the scroll bar's range and
// slider (also past 16 bits), line and page scrolling and jumps, rows wider
// than 255 columns, the font choice, and the cursor.
#include <algorithm>
#include <string>
#include <vector>

#include "console/line_store.h"
#include "layer_fixture.h"

namespace {

std::string ImageRow(const ConsoleRecord* console, LONG row) {
  return std::string(ImageRow(&console->screenImage, row), console->columns);
}

// Sizes the console's frame so that its client gets exactly this size.
void SizeClient(ConsoleRecord* console, LONG width, LONG height) {
  const SWP frame = PositionOf(console->frameWindow);
  const SWP client = PositionOf(console->clientWindow);
  WinSetWindowPos(console->frameWindow, NULLHANDLE, frame.x, frame.y, width + frame.cx - client.cx,
                  height + frame.cy - client.cy, SWP_SIZE);
}

// A console of `rows` rows holding "line 1" to "line <count>", each ended.
ConsoleRecord* FilledConsole(LONG rows, int count) {
  EXPECT_EQ(OpenConsole("Lines", 20, -1), 1);
  ConsoleRecord* console = FindConsole(20);
  SizeClient(console, 80 * console->charWidth, (rows - 1) * console->lineHeight - 1);
  EXPECT_EQ(console->rows, rows);
  for (int i = 1; i <= count; ++i) {
    const std::string line = "line " + std::to_string(i) + "\n";
    WriteText(console, line.data(), static_cast<ULONG>(line.size()));
  }
  return console;
}

struct ScrollBarState {
  USHORT position, first, last;
};
ScrollBarState ScrollBar(const ConsoleRecord* console) {
  HWND bar = WinWindowFromID(console->frameWindow, FID_VERTSCROLL);
  MRESULT range = WinSendMsg(bar, SBM_QUERYRANGE, 0, 0);
  return {SHORT1FROMMR(WinSendMsg(bar, SBM_QUERYPOS, 0, 0)), SHORT1FROMMR(range), SHORT2FROMMR(range)};
}

using ConsoleView = ConsoleLayerTest;

TEST_F(ConsoleView, GeometryFromTheClientSize) {
  ConsoleRecord* c = standardIo;
  c->charWidth = 8;
  c->lineHeight = 12;
  c->widthLimit = 0;
  struct Case {
    LONG width, height, columns, rows;
  };
  // 640 px: 81 columns (the last one partly shown); 120 px: 11 rows, of which
  // rows 1 to 10 are drawn and fill it exactly; at most lh - 2 px: one row.
  const Case cases[] = {{640, 120, 81, 11}, {638, 118, 80, 10}, {100, 10, 13, 1}, {0, 0, 1, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.width) + "x" + std::to_string(k.height));
    ResizeView(c, k.width, k.height);
    EXPECT_EQ(c->columns, k.columns);
    EXPECT_EQ(c->rows, k.rows);
    EXPECT_EQ(c->clientWidth, k.width);
    EXPECT_EQ(ImageRow(c, c->rows), std::string(k.columns, ' '));
  }
  // The wrap width follows the widest the console has been.
  EXPECT_EQ(c->widthLimit, 81);
}

// Rows drawn over each other with texts shorter and longer than the row,
// and moved by scrolls of every amount: each row shows its text and spaces
// after it, whatever the row held before (the image writes only the spaces
// it does not know it has).
TEST_F(ConsoleView, RowsDrawnOverOldTextShowOnlyTheirOwn) {
  ConsoleRecord* c = standardIo;
  ResizeView(c, 20 * c->charWidth, 5 * c->lineHeight);
  const LONG rows = c->rows;
  const size_t columns = static_cast<size_t>(c->columns);
  auto shown = [&](const std::string& text) {
    std::string row = text.substr(0, columns);
    return row + std::string(columns + 1 - row.size(), ' ');
  };
  std::vector<std::string> model(static_cast<size_t>(rows), shown(""));
  unsigned seed = 1;
  auto below = [&](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int step = 0; step < 2000; ++step) {
    if (below(4) != 0) {
      const LONG row = 1 + static_cast<LONG>(below(static_cast<unsigned>(rows - 1)));
      std::string text;
      for (size_t n = below(static_cast<unsigned>(columns) + 8); text.size() < n;) text += char('a' + below(26));
      DrawRow(c, row, text.c_str());
      model[static_cast<size_t>(row - 1)] = shown(text);
    } else {
      const LONG n = static_cast<LONG>(below(static_cast<unsigned>(2 * rows + 1))) - rows;
      ScrollRows(c, n);
      const std::vector<std::string> before = model;
      if (n != 0 && (n > 0 ? n : -n) < rows)
        for (LONG r = 0; r < rows; ++r)
          if (r + n >= 0 && r + n < rows) model[static_cast<size_t>(r)] = before[static_cast<size_t>(r + n)];
    }
    for (LONG r = 1; r <= rows; ++r)
      ASSERT_EQ(std::string(ImageRowText(&c->screenImage, r), columns + 1), model[static_cast<size_t>(r - 1)])
          << "step " << step << ", row " << r;
  }
}

TEST_F(ConsoleView, OneRowConsoleDrawsAndScrollsNothing) {
  ConsoleRecord* c = standardIo;
  ResizeView(c, 200, 0);
  ASSERT_EQ(c->rows, 1);
  DrawRow(c, 1, "hidden");
  RepaintRows(c);
  ScrollRows(c, 1);
  ScrollRows(c, -1);
  EXPECT_EQ(ImageRow(c, 1), std::string(c->columns, ' '));
}

TEST_F(ConsoleView, ScrollBarRangeAndSlider) {
  ConsoleRecord* c = standardIo;
  c->rows = 25;
  struct Case {
    ULONG lines;
    LONG top;
    USHORT position, last;
  };
  // Past the range's end the slider sits at the bottom.
  const Case cases[] = {
      {100, 1, 1, 75},
      {100, 40, 40, 75},
      {100, 77, 75, 75},
      {10, 1, 1, 10},
      {65536, 32768, 16384, 32768 - 25},
      {1000000, 999000, 32735, 32768 - 25},
      {1000000, 999990, 32768 - 25, 32768 - 25},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.lines) + " lines, top " + std::to_string(k.top));
    c->lineCount = k.lines;
    c->topLine = k.top;
    UpdateScrollBar(c);
    const ScrollBarState bar = ScrollBar(c);
    EXPECT_EQ(bar.first, 1);
    EXPECT_EQ(bar.last, k.last);
    EXPECT_EQ(bar.position, k.position);
  }
  c->lineCount = 65536;
  EXPECT_EQ(ScrollBarToLine(c, 16384), 32768);
  EXPECT_EQ(ScrollBarToLine(c, 32768), 65536);
  c->lineCount = 1000;
  EXPECT_EQ(ScrollBarToLine(c, 700), 700);
  // Scaling does not overflow 32 bits: 16384 x 1000000 does.
  c->lineCount = 1000000;
  EXPECT_EQ(ScrollBarToLine(c, 16384), 500000);
}

TEST_F(ConsoleView, FollowingTheOutputKeepsTheLineInProgressInTheLastDrawnRow) {
  ConsoleRecord* c = FilledConsole(25, 100);
  // 101 is the line in progress, in row 24; rows 1 to 23 show lines 78 to 100.
  EXPECT_EQ(c->lineCount, 101u);
  EXPECT_EQ(c->topLine, 78);
  EXPECT_EQ(ImageRow(c, 1).rfind("line 78 ", 0), 0u);
  EXPECT_EQ(ImageRow(c, 23).rfind("line 100 ", 0), 0u);
  EXPECT_EQ(ImageRow(c, 24), std::string(c->columns, ' '));
  // Top line 78 lies past the range's end: the slider is at the bottom.
  const ScrollBarState bar = ScrollBar(c);
  EXPECT_EQ(bar.last, 101 - 25);
  EXPECT_EQ(bar.position, 101 - 25);
}

// After the clear the line limit makes, the rows show what the store holds:
// repainting them all from the store (as a restore does) changes nothing.
TEST_F(ConsoleView, AutomaticClearLeavesNoOldRowsOnScreen) {
  const ULONG saved = LinesBetweenClears;
  LinesBetweenClears = 5;
  ConsoleRecord* c = FilledConsole(25, 12);
  WriteText(c, "\n", 1);  // the line break when the client leaves
  LinesBetweenClears = saved;
  std::vector<std::string> shown;
  for (LONG row = 1; row < c->rows; ++row) shown.push_back(ImageRow(c, row));
  EXPECT_EQ(shown[0].rfind("line 11 ", 0), 0u) << shown[0];
  EXPECT_EQ(shown[1].rfind("line 12 ", 0), 0u) << shown[1];
  for (size_t row = 2; row < shown.size(); ++row) EXPECT_EQ(shown[row], std::string(c->columns, ' ')) << row + 1;
  RepaintRows(c);
  for (LONG row = 1; row < c->rows; ++row) EXPECT_EQ(ImageRow(c, row), shown[row - 1]) << row;
}

TEST_F(ConsoleView, LineUpAndLineDown) {
  ConsoleRecord* c = FilledConsole(25, 100);
  LineUp(c);
  EXPECT_EQ(c->topLine, 77);
  EXPECT_EQ(c->cursorLine, 100);
  EXPECT_EQ(ImageRow(c, 1).rfind("line 77 ", 0), 0u);
  EXPECT_EQ(ImageRow(c, 24).rfind("line 100 ", 0), 0u);
  EXPECT_EQ(ScrollBar(c).position, 76);

  // The line in progress would be in row 25 (rows): nothing to go down to.
  LineDown(c);
  EXPECT_EQ(c->topLine, 77);

  ShowLine(c, 1, TRUE);
  EXPECT_EQ(c->topLine, 1);
  LineUp(c);
  EXPECT_EQ(c->topLine, 1);
  LineDown(c);
  EXPECT_EQ(c->topLine, 2);
  EXPECT_EQ(ImageRow(c, 1).rfind("line 2 ", 0), 0u);
  EXPECT_EQ(ImageRow(c, 24).rfind("line 25 ", 0), 0u);
}

TEST_F(ConsoleView, PagesAndJumps) {
  ConsoleRecord* c = FilledConsole(25, 100);
  struct Step {
    const char* what;
    void (*act)(ConsoleRecord*);
    LONG top, cursor;
  };
  const Step steps[] = {
      {"Home", [](ConsoleRecord* k) { ShowLine(k, 1, TRUE); }, 1, 1},
      {"Page Down", PageDown, 25, 25},
      {"Page Down", PageDown, 49, 49},
      {"visible, not centred", [](ConsoleRecord* k) { ShowLine(k, 60, FALSE); }, 49, 49},
      {"Page Up", PageUp, 25, 25},
      {"Line Down x9",
       [](ConsoleRecord* k) {
         for (int i = 0; i < 9; ++i) LineDown(k);
       },
       34, 34},
      {"Page Up from 34", PageUp, 10, 10},
      {"Page Up from 10", PageUp, 1, 1},
      {"End", [](ConsoleRecord* k) { ShowLine(k, static_cast<LONG>(LinesToShow(k)), TRUE); }, 101 - 11, 101},
      {"Page Down at the end", PageDown, 101 - 12, 101},
      {"centre 50", [](ConsoleRecord* k) { ShowLine(k, 50, TRUE); }, 50 - 11, 50},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act(c);
    EXPECT_EQ(c->topLine, s.top);
    EXPECT_EQ(c->cursorLine, s.cursor);
    EXPECT_EQ(ImageRow(c, 1).rfind("line " + std::to_string(s.top) + " ", 0), 0u) << ImageRow(c, 1);
    EXPECT_EQ(ScrollBar(c).position, std::min<LONG>(s.top, 101 - 25));
  }
}

TEST_F(ConsoleView, JumpFromTheEndOfTheOutputPutsTheLineInTheLastDrawnRow) {
  ConsoleRecord* c = FilledConsole(25, 100);
  // The view reaches the end of the output, so an earlier line is brought in
  // at the bottom: in row rows - 1, not in the middle.
  ShowLine(c, 60, FALSE);
  EXPECT_EQ(c->topLine, 60 - 25 + 2);
  EXPECT_EQ(ImageRow(c, 24).rfind("line 60 ", 0), 0u);
}

TEST_F(ConsoleView, RowsWiderThan255ColumnsKeepEveryColumn) {
  ConsoleRecord* c = standardIo;
  ResizeView(c, 300 * c->charWidth, 5 * c->lineHeight);
  ASSERT_GE(c->columns, 300);
  std::string text(300, 'a');
  text[299] = 'Z';
  DrawRow(c, 1, text.c_str());
  const std::string row = ImageRow(c, 1);
  EXPECT_EQ(row.substr(0, 300), text);
  EXPECT_EQ(row.substr(300), std::string(c->columns - 300, ' '));
  DrawRow(c, 2, "short");
  EXPECT_EQ(ImageRow(c, 2), "short" + std::string(c->columns - 5, ' '));
}

TEST(ConsoleFontChoice, FirstExactlyFixedFontOfAtMostTenEm) {
  FONTMETRICS fonts[5] = {};
  const struct {
    USHORT type;
    LONG em;
  } list[5] = {
      {0, 8},                                // proportional
      {FM_TYPE_FIXED | FM_TYPE_KERNING, 8},  // fixed, but another type bit too
      {FM_TYPE_FIXED, 12},                   // too large
      {FM_TYPE_FIXED, 10},                   // the one
      {FM_TYPE_FIXED, 8},
  };
  for (int i = 0; i < 5; ++i) {
    fonts[i].fsType = list[i].type;
    fonts[i].lEmHeight = list[i].em;
  }
  EXPECT_EQ(PickConsoleFont(fonts, 5), 3);
  EXPECT_EQ(PickConsoleFont(fonts, 3), 0);  // none fits: the first returned
  EXPECT_EQ(PickConsoleFont(fonts + 4, 1), 0);
}

TEST_F(ConsoleView, ChosenFontSetsTheMetricsOfEveryConsole) {
  EXPECT_EQ(ConsoleFont.usRecordLength, 56);
  EXPECT_NE(ConsoleFont.szFacename[0], '\0');
  EXPECT_EQ(ConsoleFont.lMaxBaselineExt, 0);
  EXPECT_EQ(ConsoleFont.fsType, 0);
  EXPECT_GT(standardIo->charWidth, 0);
  EXPECT_GT(standardIo->lineHeight, 2);

  HPS hps = WinGetPS(standardIo->clientWindow);
  SelectFont(hps);
  FONTMETRICS selected = {};
  ASSERT_TRUE(GpiQueryFontMetrics(hps, sizeof selected, &selected));
  WinReleasePS(hps);
  EXPECT_EQ(selected.lMatch, ConsoleFont.lMatch);
  EXPECT_EQ(selected.lAveCharWidth, standardIo->charWidth);
  EXPECT_EQ(selected.lMaxBaselineExt + 2, standardIo->lineHeight);
  EXPECT_EQ(selected.lMaxDescender, standardIo->descender);
}

TEST_F(ConsoleView, CursorShapesComeAndGo) {
  ConsoleRecord* c = standardIo;
  // As after any switch between consoles: the main client holds the focus.
  WinSetFocus(HWND_DESKTOP, hwndMainClient);
  SetCursorShape(c, 1);
  EXPECT_EQ(c->cursorType, 1);
  EXPECT_TRUE(c->flags & CRF_CURSOR);
  PlaceCursor(c);
  // Hidden: gone, the shape kept for when the marks return.
  SetCursorShape(c, 3);
  EXPECT_EQ(c->cursorType, 1);
  EXPECT_FALSE(c->flags & CRF_CURSOR);
  // The marks leave and return with the application's focus, and the cursor
  // with them.
  SwitchHighlight(c, nullptr);
  EXPECT_TRUE(c->flags & CRF_CURSOR);
  SwitchHighlight(nullptr, c);
  EXPECT_FALSE(c->flags & CRF_CURSOR);
  SetCursorShape(c, 2);
  EXPECT_EQ(c->cursorType, 2);
  SwitchHighlight(c, nullptr);
  EXPECT_FALSE(c->flags & CRF_CURSOR);
}

RECTL RowRect(const ConsoleRecord* c, LONG row, LONG insetTop = 0, LONG insetBottom = 0) {
  const LONG bottom = c->clientHeight - row * c->lineHeight;
  return {0, bottom + insetBottom, c->columns * c->charWidth, bottom + c->lineHeight - insetTop};
}

TEST_F(ConsoleView, PaintRequestInsideRowOneRedrawsItFromTheImage) {
  ConsoleRecord* c = standardIo;
  DrawRow(c, 1, "HELLO WORLD");
  const RECTL band = RowRect(c, 1, 3, 3);  // lies within row 1
  const std::vector<uint32_t> hello = WindowPixels(c->clientWindow, band);
  DrawRow(c, 1, "xxxxx xxxxx");
  ASSERT_NE(WindowPixels(c->clientWindow, band), hello);

  // The image says HELLO again while the pixels still show the x's: the paint
  // of the band must come from the image.
  std::string row = "HELLO WORLD" + std::string(c->columns - 11, ' ');
  std::copy(row.begin(), row.end(), ImageRow(&c->screenImage, 1));
  WinInvalidateRect(c->clientWindow, &band, FALSE);
  EXPECT_EQ(WindowPixels(c->clientWindow, band), hello);
}

// A paint that starts or ends inside a wide character, or on the cell of a
// letter with a combining mark, shows the row as a full draw does.
TEST_F(ConsoleView, PaintInsideAWideCharacterMatchesTheFullRow) {
  ConsoleRecord* c = standardIo;
  // e acute in cell 2, a box corner in 5, a wide emoji in 8-9, an e with a
  // combining acute in 12.
  DrawRow(c, 1,
          "ab\xC3\xA9"
          "cd\xE2\x95\x94"
          "ef\xF0\x9F\x98\x80"
          "gh"
          "e\xCC\x81"
          "z");
  const RECTL row = RowRect(c, 1);
  const std::vector<uint32_t> full = WindowPixels(c->clientWindow, row);
  const LONG cw = c->charWidth;
  struct Case {
    const char* name;
    LONG from, to;  // cells, the end excluded
  };
  const Case cases[] = {
      {"the two-byte letter alone", 2, 3},
      {"the box corner alone", 5, 6},
      {"starts in the wide character's second half", 9, 11},
      {"ends in its first half", 7, 9},
      {"the letter with its mark", 12, 13},
      {"just after the mark", 13, 14},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    RECTL part = row;
    part.xLeft = k.from * cw;
    part.xRight = k.to * cw;
    WinInvalidateRect(c->clientWindow, &part, FALSE);
    EXPECT_EQ(WindowPixels(c->clientWindow, row), full);
  }
}

TEST_F(ConsoleView, PaintAfterLineUpDrawsWhatTheScrollLeft) {
  ConsoleRecord* c = FilledConsole(25, 100);
  LineUp(c);
  RECTL bottom = RowRect(c, 24);
  bottom.yTop = RowRect(c, 22).yTop;
  const std::vector<uint32_t> scrolled = WindowPixels(c->clientWindow, bottom);
  WinInvalidateRect(c->clientWindow, &bottom, FALSE);
  EXPECT_EQ(WindowPixels(c->clientWindow, bottom), scrolled);
  SaveScreenshot("console_view_line_up");
}

// A console that shows its last line goes on showing it, and following the
// output, after it is made smaller, minimised and restored; one scrolled back
// keeps its place.
TEST_F(ConsoleView, ASmallerOrMinimisedConsoleGoesOnFollowingTheOutput) {
  ConsoleRecord* c = FilledConsole(50, 60);
  ASSERT_EQ(c->topLine, 61 - 48);
  auto write = [c](int from, int to) {
    for (int i = from; i <= to; ++i) {
      const std::string line = "line " + std::to_string(i) + "\n";
      WriteText(c, line.data(), static_cast<ULONG>(line.size()));
    }
  };
  auto showsAtTheBottom = [c](int last) {
    SCOPED_TRACE("line " + std::to_string(last) + " in the last row with text");
    EXPECT_EQ(ImageRow(c, c->rows - 2).rfind("line " + std::to_string(last) + " ", 0), 0u) << ImageRow(c, c->rows - 2);
    EXPECT_EQ(ImageRow(c, c->rows - 1), std::string(c->columns, ' '));
    const ScrollBarState bar = ScrollBar(c);
    EXPECT_EQ(bar.last, static_cast<USHORT>(LinesToShow(c) - c->rows));
    EXPECT_EQ(bar.position, bar.last) << "the slider at the bottom";
  };

  SizeClient(c, 80 * c->charWidth, 19 * c->lineHeight - 1);
  ASSERT_EQ(c->rows, 20);
  EXPECT_EQ(c->topLine, 61 - 18);
  showsAtTheBottom(60);
  write(61, 70);
  showsAtTheBottom(70);

  const SWP normal = PositionOf(c->frameWindow);
  WinSetWindowPos(c->frameWindow, NULLHANDLE, normal.x, normal.y, normal.cx, normal.cy, SWP_MINIMIZE);
  Pump();
  ASSERT_EQ(c->rows, 1);
  write(71, 75);
  WinSetWindowPos(c->frameWindow, NULLHANDLE, 0, 0, 0, 0, SWP_RESTORE);
  Pump();
  ASSERT_EQ(c->rows, 20);
  showsAtTheBottom(75);
  write(76, 76);
  showsAtTheBottom(76);
  EXPECT_LE(c->cursorLine, static_cast<LONG>(c->lineCount));

  // Scrolled back, so not following: the top line stays where the user put it.
  for (int i = 0; i < 10; ++i) LineUp(c);
  const LONG top = c->topLine;
  SizeClient(c, 80 * c->charWidth, 9 * c->lineHeight - 1);
  ASSERT_EQ(c->rows, 10);
  EXPECT_EQ(c->topLine, top);
  write(77, 77);
  EXPECT_EQ(c->topLine, top);
}

TEST_F(ConsoleView, MinimisedAndRestoredConsoleShowsItsLinesAgain) {
  ConsoleRecord* c = FilledConsole(25, 100);
  const LONG top = c->topLine;
  const SWP normal = PositionOf(c->frameWindow);
  WinSetWindowPos(c->frameWindow, NULLHANDLE, normal.x, normal.y, normal.cx, normal.cy, SWP_MINIMIZE);
  Pump();
  WinSetWindowPos(c->frameWindow, NULLHANDLE, 0, 0, 0, 0, SWP_RESTORE);
  Pump();
  EXPECT_EQ(c->rows, 25);
  EXPECT_EQ(c->topLine, top);
  EXPECT_EQ(ImageRow(c, 1).rfind("line " + std::to_string(top) + " ", 0), 0u) << ImageRow(c, 1);
}

}  // namespace
