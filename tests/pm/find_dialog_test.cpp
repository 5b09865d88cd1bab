// The Find dialog in process, on the headless display, driven by keys and
// the mouse as a user drives it: Ctrl+F, typing, Enter, F3, Shift+F3, the
// check boxes by their mnemonics, the buttons by clicks, Escape; what the
// status line says, where the view goes, the match as the selection (on
// the clipboard by Ctrl+Shift+C, offered as the desktop's selection), the
// other matches drawn in yellow, and a console closed with the dialog open.
#include <algorithm>
#include <string>

#include "console/line_store.h"
#include "layer_fixture.h"
#include "pm/find_dialog.h"

namespace {

class FindDialog : public ConsoleLayerTest {
 protected:
  void SetUp() override {
    ConsoleLayerTest::SetUp();
    c = standardIo;
    for (int i = 1; i <= 1200; ++i) {
      std::string line = "line " + std::to_string(i);
      if (i == 100 || i == 103) line += " Needle here";
      if (i == 900) line += " needle there";
      Write(line + "\n");
    }
    Pump();
  }
  void TearDown() override {
    if (HWND dialog = FindDialogWindow()) WinDestroyWindow(dialog);
    ConsoleLayerTest::TearDown();
  }
  void Write(const std::string& text) { WriteText(c, text.data(), static_cast<ULONG>(text.size())); }
  // A key, then everything it set going.
  void Key(unsigned vk, unsigned character, unsigned modifiers = 0) {
    HeadlessKey(vk, character, modifiers);
    Settle();
  }
  void Settle() {
    Pump();
    FinishFindWork();
    Pump();
  }
  std::string Status() { return WindowText(WinWindowFromID(FindDialogWindow(), FIND_STATUS_ID)); }
  std::string Field() { return WindowText(WinWindowFromID(FindDialogWindow(), FIND_TEXT_ID)); }
  bool Shown(ULONG line) const {
    return static_cast<LONG>(line) >= c->topLine && static_cast<LONG>(line) <= c->topLine + c->rows - 2;
  }
  // Clicks the middle of a dialog item.
  void ClickItem(USHORT id) {
    HWND item = WinWindowFromID(FindDialogWindow(), id);
    SWP swp = PositionOf(item);
    POINTL p = {swp.cx / 2, swp.cy / 2};
    WinMapWindowPoints(item, HWND_DESKTOP, &p, 1);
    HeadlessClick(p.x, HeadlessHeight() - 1 - p.y);
    Settle();
  }
  // How much of a cell of a line on screen is the highlight colour.
  double YellowShare(ULONG line, LONG cell) {
    const LONG row = static_cast<LONG>(line) - c->topLine + 1;
    RECTL r = {c->charWidth * cell, c->clientHeight - row * c->lineHeight, c->charWidth * (cell + 1),
               c->clientHeight - (row - 1) * c->lineHeight};
    const std::vector<uint32_t> pixels = WindowPixels(c->clientWindow, r);
    size_t yellow = 0;
    for (uint32_t p : pixels) yellow += p == 0xFFFF00;
    return pixels.empty() ? 0 : double(yellow) / double(pixels.size());
  }

  ConsoleRecord* c = nullptr;
};

TEST_F(FindDialog, KeysFindRoundTheConsoleAndEscapeCloses) {
  ASSERT_FALSE(Shown(100));
  Key(0, 'f', DISPLAY_CTRL);
  ASSERT_NE(FindDialogWindow(), NULLHANDLE);
  ASSERT_TRUE(WinIsWindowVisible(FindDialogWindow()));
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), WinWindowFromID(FindDialogWindow(), FIND_TEXT_ID));

  HeadlessType("needle");
  Key(VK_NEWLINE, '\r');
  // From the last line shown (the end) down: round to the top.
  EXPECT_EQ(Status(), "Passed the end, continued from the top");
  EXPECT_TRUE(Shown(100));
  EXPECT_EQ(HeadlessPrimary(), "Needle") << "case is ignored, and the match is the selection";
  // The view holds still while output arrives.
  const LONG top = c->topLine;
  Write("more output\n");
  Pump();
  EXPECT_EQ(c->topLine, top);

  Key(VK_F3, 0);
  EXPECT_EQ(Status(), "Match 2 of 3");
  EXPECT_TRUE(Shown(103));
  Key(VK_F3, 0);
  EXPECT_EQ(Status(), "Match 3 of 3");
  EXPECT_TRUE(Shown(900));
  EXPECT_EQ(HeadlessPrimary(), "needle");
  Key(VK_F3, 0, DISPLAY_SHIFT);
  EXPECT_EQ(Status(), "Match 2 of 3");
  EXPECT_TRUE(Shown(103));
  Key(VK_F3, 0, DISPLAY_SHIFT);
  EXPECT_EQ(Status(), "Match 1 of 3");
  Key(VK_F3, 0, DISPLAY_SHIFT);
  EXPECT_EQ(Status(), "Passed the top, continued from the bottom");
  EXPECT_TRUE(Shown(900));
  Key(VK_F3, 0);
  EXPECT_EQ(Status(), "Passed the end, continued from the top");
  EXPECT_TRUE(Shown(100));
  Key(VK_F3, 0);
  EXPECT_EQ(Status(), "Match 2 of 3");

  Key(VK_ESC, 0);
  EXPECT_FALSE(WinIsWindowVisible(FindDialogWindow()));
  EXPECT_EQ(c->holdView, 0) << "closing goes back to following";
  Key(0, 'C', DISPLAY_CTRL | DISPLAY_SHIFT);
  EXPECT_EQ(HeadlessClipboard(), "Needle");
  // F3 goes on with the last pattern while the dialog is closed.
  Key(VK_F3, 0);
  EXPECT_TRUE(Shown(900));
  EXPECT_EQ(HeadlessPrimary(), "needle");
  // End follows the output again.
  Key(VK_END, 0);
  EXPECT_TRUE(Shown(LinesToShow(c)));
  EXPECT_EQ(c->holdView, 0);
  // Ctrl+F opens with the last pattern, selected to be typed over.
  Key(0, 'f', DISPLAY_CTRL);
  EXPECT_EQ(Field(), "needle");
  HeadlessType("line 7");
  Pump();
  EXPECT_EQ(Field(), "line 7");
}

TEST_F(FindDialog, CheckBoxesAndButtonsByMnemonicAndMouse) {
  Key(0, 'f', DISPLAY_CTRL);
  HeadlessType("Needle");
  Pump();
  Key(0, 'm', DISPLAY_ALT);  // ~Match case
  EXPECT_EQ(SHORT1FROMMR(WinSendMsg(WinWindowFromID(FindDialogWindow(), FIND_MATCH_CASE_ID), BM_QUERYCHECK, 0, 0)), 1);
  ClickItem(FIND_NEXT_ID);
  ClickItem(FIND_NEXT_ID);
  EXPECT_EQ(Status(), "Match 2 of 2") << "with the case matched, line 900's needle is not one";
  ClickItem(FIND_PREVIOUS_ID);
  EXPECT_EQ(Status(), "Match 1 of 2");
  EXPECT_TRUE(Shown(100));
  // Line 103's match, in view, is drawn in the second colour; the one found
  // is the selection, in inverse.
  EXPECT_GT(YellowShare(103, 10), 0.3);
  EXPECT_EQ(YellowShare(100, 10), 0.0);
  SaveScreenshot("find_dialog_matches");

  Key(0, 'r', DISPLAY_ALT);  // ~Regular expression
  WinSetWindowText(WinWindowFromID(FindDialogWindow(), FIND_TEXT_ID), "line 9[0-9]+ n");
  ClickItem(FIND_NEXT_ID);
  EXPECT_TRUE(Shown(900));
  EXPECT_EQ(HeadlessPrimary(), "line 900 n");
  WinSetWindowText(WinWindowFromID(FindDialogWindow(), FIND_TEXT_ID), "line (9");
  ClickItem(FIND_NEXT_ID);
  EXPECT_EQ(Status(), "missing ): line (9");
  EXPECT_TRUE(WinIsWindowVisible(FindDialogWindow())) << "a pattern refused leaves the dialog open";
  WinSetWindowText(WinWindowFromID(FindDialogWindow(), FIND_TEXT_ID), "nowhere");
  ClickItem(FIND_NEXT_ID);
  EXPECT_EQ(Status(), "No match");
  ClickItem(DID_CANCEL);
  EXPECT_FALSE(WinIsWindowVisible(FindDialogWindow()));
  ShowLine(c, 100, 1);
  EXPECT_EQ(YellowShare(103, 10), 0.0) << "closed, the matches are no longer drawn";
}

// A match in coloured text is selected and highlighted on the cells it is
// shown in: the sequences before it take none.
TEST_F(FindDialog, AMatchInColouredTextIsOnItsCells) {
  Write("\x1b[31mred \x1b[1mpin\x1b[0m tail\n");
  Write("\x1b[31mred \x1b[1mpin\x1b[0m tail\n");
  Pump();
  Key(0, 'f', DISPLAY_CTRL);
  HeadlessType("pin");
  Key(VK_NEWLINE, '\r');
  EXPECT_EQ(HeadlessPrimary(), "pin");
  // Lines 1201 and 1202: one match is the selection, the other highlighted.
  EXPECT_GT(std::max(YellowShare(1201, 5), YellowShare(1202, 5)), 0.3) << "the other match, on \"pin\"'s cells";
  EXPECT_EQ(YellowShare(1201, 12) + YellowShare(1202, 12), 0.0) << "nothing past them";
}

// A new pattern while the count of the last one is still going on (on
// worker threads, where the machine has processors to spare): the old
// count is dropped, with its pattern, and the new one is counted whole.
TEST_F(FindDialog, ANewPatternInTheMiddleOfACountCountsAfresh) {
  std::string text;
  for (int i = 1; i <= 900000; ++i) text += "row " + std::to_string(i) + (i % 10 == 0 ? " hit other\n" : " hit\n");
  Write(text);
  Pump();
  Key(0, 'f', DISPLAY_CTRL);
  Key(0, 'r', DISPLAY_ALT);  // ~Regular expression
  WinSetWindowText(WinWindowFromID(FindDialogWindow(), FIND_TEXT_ID), "h.t");
  HeadlessKey(VK_NEWLINE, '\r');
  // A message at a time, until a slice has left the count going (or it
  // ended, which the assertion reports): a pump of all that waits runs
  // slices for as long as their timer comes due.
  QMSG message;
  while (Status().find("so far") == std::string::npos && Status().rfind("Match ", 0) != 0)
    if (WinPeekMsg(hab, &message, NULLHANDLE, 0, 0, PM_REMOVE)) WinDispatchMsg(hab, &message);
  ASSERT_NE(Status().find("so far"), std::string::npos) << Status() << ": the count should still be going on";
  // From where the last match (on the last line) started.
  WinSetWindowText(WinWindowFromID(FindDialogWindow(), FIND_TEXT_ID), "oth.r");
  Key(VK_NEWLINE, '\r');
  EXPECT_EQ(Status(), "Match 90,000 of 90,000");
  Key(VK_F3, 0);
  Key(VK_F3, 0);
  EXPECT_EQ(Status(), "Match 2 of 90,000");
}

TEST_F(FindDialog, TheDialogOutlivesItsConsole) {
  Key(0, 'f', DISPLAY_CTRL);
  HeadlessType("needle");
  Key(VK_NEWLINE, '\r');
  WinDestroyWindow(c->frameWindow);
  Settle();
  EXPECT_EQ(Status(), "The console was closed");
  Key(VK_F3, 0);  // no console: nothing happens, nothing breaks
  EXPECT_TRUE(WinIsWindowVisible(FindDialogWindow()));
}

}  // namespace
