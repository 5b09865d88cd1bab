// Selecting text with the mouse in process, on the headless display: drags,
// double and triple clicks and Shift+clicks against the text offered as the
// desktop's selection; the selection kept while output scrolls the view,
// ended by a clear; the copy keys; scrolling while dragging past the window;
// the inverse drawing.
#include <string>

#include "console/line_store.h"
#include "doscalls/idle_wait.h"
#include "layer_fixture.h"
#include "pm/console_selection.h"

namespace {

// Gives each test a console holding three known lines, and mouse helpers that take a line and
// cell, turn them into a screen point through Point, post the event and pump messages so the view
// has reacted before the next step.
class Selection : public ConsoleLayerTest {
 protected:
  void SetUp() override {
    ConsoleLayerTest::SetUp();
    c = standardIo;
    Write(
        "alpha beta-gamma /usr/bin/x\nGr\xC3\xBC\xC3\x9F"
        "e \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E ok\nthird line\n");
    Pump();
  }

  void Write(const std::string& text) { WriteText(c, text.data(), static_cast<ULONG>(text.size())); }

  // The screen point (top-left origin) of a cell of the line on screen; at
  // its left edge (gap) or its middle.
  void Point(ULONG line, LONG cell, bool gap, int* x, int* y) const {
    const LONG row = static_cast<LONG>(line) - c->topLine + 1;
    POINTL p = {cell * c->charWidth + (gap ? 0 : c->charWidth / 2),
                c->clientHeight - (row - 1) * c->lineHeight - c->lineHeight / 2};
    // Window coordinates have their origin at the bottom left, so after mapping to the desktop y
    // is flipped against the screen height.
    WinMapWindowPoints(c->clientWindow, HWND_DESKTOP, &p, 1);
    *x = p.x;
    *y = HeadlessHeight() - 1 - p.y;
  }
  void Press(ULONG line, LONG cell, bool gap = true, unsigned modifiers = 0) {
    int x, y;
    Point(line, cell, gap, &x, &y);
    HeadlessButtonPress(x, y, 1, modifiers);
    Pump();
  }
  void MoveTo(ULONG line, LONG cell) {
    int x, y;
    Point(line, cell, true, &x, &y);
    HeadlessMotion(x, y);
    Pump();
  }
  void Release(ULONG line, LONG cell, bool gap = true) {
    int x, y;
    Point(line, cell, gap, &x, &y);
    HeadlessButtonRelease(x, y);
    Pump();
  }
  // Aims at the middle of the cell, so the click belongs to that cell and not to the boundary with
  // its neighbour.
  void Clicks(ULONG line, LONG cell, int count) {
    for (int i = 0; i < count; ++i) {
      Press(line, cell, false);
      Release(line, cell, false);
    }
  }
  // A click far from every cell the cases use, so that the next press is
  // nobody's double click.
  void ClickAway() {
    Press(20, 70);
    Release(20, 70);
  }

  ConsoleRecord* c = nullptr;
};

enum class Step { Drag, DoubleClick, TripleClick, ShiftClick };

struct MouseCase {
  const char* name;
  // Click steps read only the first pair; their second is filled with 0, 0.
  std::vector<std::tuple<Step, ULONG, LONG, ULONG, LONG>> steps;  // from line, cell; to line, cell
  std::string selected;
};

}  // namespace

TEST_F(Selection, DragsClicksAndExtensionsSelectTheirText) {
  const std::string line1 = "alpha beta-gamma /usr/bin/x";
  const std::string line2 =
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E ok";
  const MouseCase cases[] = {
      {"drag over a word", {{Step::Drag, 1, 0, 1, 5}}, "alpha"},
      {"drag backwards", {{Step::Drag, 1, 5, 1, 0}}, "alpha"},
      {"drag over two lines",
       {{Step::Drag, 1, 6, 2, 5}},
       "beta-gamma /usr/bin/x\nGr\xC3\xBC\xC3\x9F"
       "e"},
      {"drag by cells over wide characters", {{Step::Drag, 2, 6, 2, 10}}, "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"a wide character goes with its first cell", {{Step::Drag, 2, 6, 2, 7}}, "\xE6\x97\xA5"},
      {"drag past the end of the line", {{Step::Drag, 1, 17, 1, 60}}, "/usr/bin/x"},
      {"double click on a word with a hyphen", {{Step::DoubleClick, 1, 8, 0, 0}}, "beta-gamma"},
      {"double click on a path", {{Step::DoubleClick, 1, 19, 0, 0}}, "/usr/bin/x"},
      {"double click on wide characters", {{Step::DoubleClick, 2, 10, 0, 0}}, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
      {"triple click on a line", {{Step::TripleClick, 2, 3, 0, 0}}, line2},
      {"shift click extends a drag",
       {{Step::Drag, 1, 0, 1, 5}, {Step::ShiftClick, 3, 5, 0, 0}},
       line1 + "\n" + line2 + "\nthird"},
      {"shift click extends backwards from the anchor",
       {{Step::Drag, 3, 5, 3, 10}, {Step::ShiftClick, 2, 13, 0, 0}},
       "ok\nthird"},
      {"shift click extends from a click", {{Step::Drag, 1, 6, 1, 6}, {Step::ShiftClick, 1, 10, 0, 0}}, "beta"},
      {"shift click extends a double click by words",
       {{Step::DoubleClick, 1, 1, 0, 0}, {Step::ShiftClick, 1, 8, 0, 0}},
       "alpha beta-gamma"},
  };
  for (const MouseCase& k : cases) {
    SCOPED_TRACE(k.name);
    ClickAway();
    for (const auto& [step, l0, c0, l1, c1] : k.steps) {
      switch (step) {
        case Step::Drag:
          Press(l0, c0);
          MoveTo(l1, c1);
          Release(l1, c1);
          break;
        case Step::DoubleClick: Clicks(l0, c0, 2); break;
        case Step::TripleClick: Clicks(l0, c0, 3); break;
        // Shift is held on the press alone, and no plain click comes before it, as that would
        // replace the anchor the step extends from.
        case Step::ShiftClick:
          Press(l0, c0, true, DISPLAY_SHIFT);
          Release(l0, c0);
          break;
      }
    }
    EXPECT_EQ(HeadlessPrimary(), k.selected);
  }
  // Leaves a selection across both lines in place, so the screenshot shows the inverse drawing.
  ClickAway();
  Press(1, 6);
  MoveTo(2, 10);
  Release(2, 10);
  SaveScreenshot("console_selection");
}

TEST_F(Selection, AClickAloneSelectsNothingAndEndsTheSelection) {
  Clicks(1, 8, 2);
  ASSERT_EQ(HeadlessPrimary(), "beta-gamma");
  ClickAway();
  EXPECT_EQ(SelectedText(c, nullptr), 0u);
  EXPECT_EQ(HeadlessPrimary(), "beta-gamma") << "the desktop keeps the text selected last";
}

TEST_F(Selection, StaysOnItsLinesWhileOutputScrollsTheViewAndGoesWithAClear) {
  Clicks(2, 1, 3);
  const std::string line2 = HeadlessPrimary();
  for (int i = 0; i < 200; ++i) Write("more output " + std::to_string(i) + "\n");
  Pump();
  ASSERT_GT(c->topLine, 2);
  // The call with a null buffer returns the length, which sizes the string that the second call
  // fills.
  std::string text(SelectedText(c, nullptr), '\0');
  SelectedText(c, text.data());
  EXPECT_EQ(text, line2);

  // Scrolled back, its row is drawn in inverse: the text colour fills it.
  ShowLine(c, 1, TRUE);
  RECTL cell = {c->charWidth * 8, c->clientHeight - 2 * c->lineHeight, c->charWidth * 9,
                c->clientHeight - c->lineHeight};
  const std::vector<uint32_t> pixels = WindowPixels(c->clientWindow, cell);
  size_t black = 0;
  for (uint32_t p : pixels) black += p == 0x000000;
  EXPECT_GT(black, pixels.size() / 2) << "line 2 in inverse";

  // The limit is a global, so it is put back straight after the one write that has to reach it.
  const ULONG saved = LinesBetweenClears;
  LinesBetweenClears = c->lineCount;
  Write("reaches the limit\n");
  LinesBetweenClears = saved;
  EXPECT_EQ(SelectedText(c, nullptr), 0u) << "an automatic clear ends the selection";
}

TEST_F(Selection, CopyKeysPutTheSelectionOnTheClipboard) {
  Clicks(1, 19, 2);
  HeadlessKey(0, 'C', DISPLAY_CTRL | DISPLAY_SHIFT);
  Pump();
  EXPECT_EQ(HeadlessClipboard(), "/usr/bin/x");
  Clicks(3, 1, 3);
  HeadlessKey(VK_INSERT, 0, DISPLAY_CTRL);
  Pump();
  EXPECT_EQ(HeadlessClipboard(), "third line");
}

TEST_F(Selection, DraggingAboveTheWindowScrollsAndKeepsSelecting) {
  // The fixture wrote three lines, so starting at 4 makes the text of every later line match its
  // number.
  for (int i = 4; i <= 100; ++i) Write("line " + std::to_string(i) + "\n");
  Pump();
  const LONG top = c->topLine;
  // Leaves room for the five lines the view has to scroll back.
  ASSERT_GT(top, 20);
  Press(top + 2, 0);
  int x, y;
  Point(top, 0, true, &x, &y);
  // Point gives the middle of row 1, so this is two and a half rows above the client's top edge.
  HeadlessMotion(x, y - 3 * c->lineHeight);  // above the client area
  // The pump's idle wait sleeps until the next deadline: the scroll timer's,
  // or this one should the timer be gone.
  const int64_t limit = IdleNowMillis() + 20000;
  const int deadline = IdleAddDeadline(limit);
  while (c->topLine > top - 5 && IdleNowMillis() < limit) Pump();
  IdleRemoveDeadline(deadline);
  HeadlessButtonRelease(x, y - 3 * c->lineHeight);
  Pump();
  ASSERT_LE(c->topLine, top - 5) << "the view scrolled while the pointer stayed above it";
  const std::string text = HeadlessPrimary();
  // A match at position 0 means the selection starts with the line now on top.
  EXPECT_EQ(text.rfind("line " + std::to_string(c->topLine) + "\n", 0), 0u) << text;
  // The drag began at the left edge of line top + 2, so line top + 1 is the last one selected,
  // with its line break.
  EXPECT_NE(text.find("line " + std::to_string(top + 1) + "\n"), std::string::npos) << text;
}
