// The controls outside dialogs, driven through the headless display: the
// entry field's editing, selection, limit, alignment and clipboard keys;
// push buttons' commands and focus rules; static text alignment; the list
// box's keys, mouse and notifications.
#include <cstring>

#include "pmwin/controls/clipboard_state.h"
#include "pmwin/controls/controls_internal.h"
#include "pmwin/dialog_test_support.h"
#include "pmwin/core/pmwin_internal.h"

namespace {

std::string TextOf(HWND hwnd) {
  char text[256] = "";
  WinQueryWindowText(hwnd, sizeof text, text);
  return text;
}

std::pair<int, int> Selection(HWND entry) {
  MRESULT r = WinSendMsg(entry, EM_QUERYSEL, MPVOID, MPVOID);
  return {SHORT1FROMMR(r), SHORT2FROMMR(r)};
}

// Columns (screen x) of the dark ink inside a window's middle row.
std::pair<int, int> InkColumns(HWND hwnd) {
  PmDisplayFlush();
  SWP pos;
  WinQueryWindowPos(hwnd, &pos);
  int left = 1 << 30, right = -1;
  int sx, sy;
  ScreenPointOf(hwnd, &sx, &sy, 0, 0);  // bottom-left corner
  for (int row = sy - pos.cy + 1; row <= sy; ++row)
    for (int x = sx; x < sx + pos.cx; ++x) {
      uint32_t p = HeadlessPixel(x, row);
      if (((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60) {
        left = std::min(left, x - sx);
        right = std::max(right, x - sx);
      }
    }
  return {left, right};
}

class Controls : public WindowLayer {
 protected:
  void SetUp() override {
    WindowLayer::SetUp();
    frame = MakeOwnerFrame("Controls", 50, 100, 700, 500, &client);
    Pump();
  }
  HWND Make(PSZ cls, const char* text, ULONG style, LONG x, LONG y, LONG cx, LONG cy, USHORT id, PVOID data = nullptr) {
    HWND hwnd =
        WinCreateWindow(client, cls, text, WS_VISIBLE | style, x, y, cx, cy, client, HWND_TOP, id, data, nullptr);
    EXPECT_NE(hwnd, NULLHANDLE);
    return hwnd;
  }
  std::vector<USHORT> Notifications(USHORT id) {
    std::vector<USHORT> codes;
    for (const RecordedMessage& m : MessagesOf(client, {WM_CONTROL}))
      if (SHORT1FROMMP(MPFROMLONG(m.mp1)) == id) codes.push_back(SHORT2FROMMP(MPFROMLONG(m.mp1)));
    return codes;
  }
  HWND frame = NULLHANDLE, client = NULLHANDLE;
};

}  // namespace

TEST_F(Controls, EntryFieldEditsWithTheKeys) {
  HWND entry = Make(WC_ENTRYFIELD, "hello", ES_MARGIN, 20, 300, 200, 20, 10);
  WinSendMsg(entry, EM_SETTEXTLIMIT, MPFROMSHORT(8), MPVOID);
  WinSetFocus(HWND_DESKTOP, entry);
  Pump();
  EXPECT_EQ(Selection(entry), std::make_pair(0, 5));  // all selected on coming in

  struct Step {
    const char* what;
    std::function<void()> keys;
    const char* text;
    std::pair<int, int> selection;
  };
  const Step steps[] = {
      {"typing replaces the selection", [] { HeadlessType("abc"); }, "abc", {3, 3}},
      {"Home, then a character",
       [] {
         HeadlessKey(VK_HOME, 0);
         HeadlessType("X");
       },
       "Xabc",
       {1, 1}},
      {"End and Backspace",
       [] {
         HeadlessKey(VK_END, 0);
         HeadlessKey(VK_BACKSPACE, 8);
       },
       "Xab",
       {3, 3}},
      {"Home and Delete",
       [] {
         HeadlessKey(VK_HOME, 0);
         HeadlessKey(VK_DELETE, 0);
       },
       "ab",
       {0, 0}},
      {"Backspace at the start does nothing", [] { HeadlessKey(VK_BACKSPACE, 8); }, "ab", {0, 0}},
      {"Right, then Shift+End selects",
       [] {
         HeadlessKey(VK_RIGHT, 0);
         HeadlessKey(VK_END, 0, DISPLAY_SHIFT);
       },
       "ab",
       {1, 2}},
      {"the limit stops typing", [] { HeadlessType("123456789"); }, "a1234567", {8, 8}},
      {"Shift+Left twice, Delete",
       [] {
         HeadlessKey(VK_LEFT, 0, DISPLAY_SHIFT);
         HeadlessKey(VK_LEFT, 0, DISPLAY_SHIFT);
         HeadlessKey(VK_DELETE, 0);
       },
       "a12345",
       {6, 6}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.keys();
    Pump();
    EXPECT_EQ(TextOf(entry), step.text);
    EXPECT_EQ(Selection(entry), step.selection);
  }
  // The owner heard of the focus, then of every change and only of changes:
  // three typed characters, the X, Backspace, Delete, seven characters up to
  // the limit and the Delete of the selection; the moves and the Backspace at
  // the start changed nothing. The text the core holds is the field's.
  std::vector<USHORT> expected = {EN_SETFOCUS};
  expected.insert(expected.end(), 3 + 1 + 1 + 1 + 7 + 1, EN_CHANGE);
  EXPECT_EQ(Notifications(10), expected);
  char buffer[16];
  WinQueryWindowText(entry, sizeof buffer, buffer);
  EXPECT_STREQ(buffer, "a12345");
}

TEST_F(Controls, EntryFieldCutCopyPasteThroughTheClipboard) {
  ClipboardResetForTests();
  HWND entry = Make(WC_ENTRYFIELD, "one two", 0, 20, 300, 200, 20, 11);
  WinSetFocus(HWND_DESKTOP, entry);
  Pump();
  // Select "two" and cut it with Shift+Delete.
  WinSendMsg(entry, EM_SETSEL, MPFROM2SHORT(4, 7), MPVOID);
  HeadlessKey(VK_DELETE, 0, DISPLAY_SHIFT);
  Pump();
  EXPECT_EQ(TextOf(entry), "one ");
  std::string clip;
  ASSERT_TRUE(ClipboardText(&clip));
  EXPECT_EQ(clip, "two");
  // Paste at the start with Shift+Insert, then copy "one" with Ctrl+Insert.
  HeadlessKey(VK_HOME, 0);
  HeadlessKey(VK_INSERT, 0, DISPLAY_SHIFT);
  Pump();
  EXPECT_EQ(TextOf(entry), "twoone ");
  WinSendMsg(entry, EM_SETSEL, MPFROM2SHORT(3, 6), MPVOID);
  HeadlessKey(VK_INSERT, 0, DISPLAY_CTRL);
  Pump();
  ASSERT_TRUE(ClipboardText(&clip));
  EXPECT_EQ(clip, "one");
  EXPECT_EQ(TextOf(entry), "twoone ");
  // A clipboard text of several lines pastes its first line only.
  ClipboardSetText("first\r\nsecond\r\n");
  WinSendMsg(entry, EM_SETSEL, MPFROM2SHORT(0, 7), MPVOID);
  WinSendMsg(entry, EM_PASTE, MPVOID, MPVOID);
  EXPECT_EQ(TextOf(entry), "first");
  // The display was handed what was copied.
  EXPECT_EQ(HeadlessClipboard(), "first\r\nsecond\r\n");
  ClipboardResetForTests();
}

TEST_F(Controls, EntryFieldMouseAndAlignment) {
  HWND left = Make(WC_ENTRYFIELD, "42", ES_MARGIN, 20, 300, 200, 20, 12);
  HWND right = Make(WC_ENTRYFIELD, "42", ES_MARGIN | ES_RIGHT, 20, 250, 200, 20, 13);
  Pump();
  auto [l0, l1] = InkColumns(left);
  auto [r0, r1] = InkColumns(right);
  // The border is drawn in grey; the dark ink is the text: at the start of the
  // left-aligned field and the end of the right-aligned one.
  ASSERT_GT(l1, 0);
  ASSERT_GT(r1, 0);
  EXPECT_LT(l1, 40);
  EXPECT_GT(r0, 206 - 40);
  EXPECT_EQ(l1 - l0, r1 - r0);
  SaveWindowShot(frame, "controls_entry_fields");

  // A click puts the caret where it lands and gives the focus.
  ClickOn(right, 5, 10);
  Pump();
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), right);
  EXPECT_EQ(Selection(right), std::make_pair(0, 0));
  ClickOn(right, 203, 10);
  Pump();
  EXPECT_EQ(Selection(right), std::make_pair(2, 2));
}

TEST_F(Controls, PushButtonsCommandsAndFocus) {
  HWND entry = Make(WC_ENTRYFIELD, "", 0, 20, 400, 100, 20, 20);
  HWND plain = Make(WC_BUTTON, "~Plain", BS_PUSHBUTTON, 20, 300, 100, 30, 21);
  HWND help = Make(WC_BUTTON, "Help", BS_PUSHBUTTON | BS_HELP | BS_NOPOINTERFOCUS, 140, 300, 100, 30, 22);
  HWND autosized = Make(WC_BUTTON, "A longer label", BS_PUSHBUTTON | BS_AUTOSIZE, 260, 300, 0, 0, 23);
  HWND disabled = Make(WC_BUTTON, "Off", BS_PUSHBUTTON | WS_DISABLED, 20, 200, 100, 30, 24);
  WinSetFocus(HWND_DESKTOP, entry);
  Pump();
  MessageLog().clear();

  ClickOn(help);
  Pump();
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), entry);  // BS_NOPOINTERFOCUS
  ClickOn(plain);
  Pump();
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), plain);
  ClickOn(disabled);
  // Pressed on the button, released off it: no command.
  int sx, sy;
  ScreenPointOf(plain, &sx, &sy);
  HeadlessButtonPress(sx, sy);
  HeadlessMotion(sx + 200, sy);
  HeadlessButtonRelease(sx + 200, sy);
  // Space on the focused button.
  HeadlessKey(VK_SPACE, ' ');
  Pump();

  std::vector<RecordedMessage> seen = MessagesOf(client, {WM_COMMAND, WM_HELP});
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].msg, static_cast<ULONG>(WM_HELP));
  EXPECT_EQ(SHORT1FROMMP(MPFROMLONG(seen[0].mp1)), 22);
  EXPECT_EQ(seen[1].msg, static_cast<ULONG>(WM_COMMAND));
  EXPECT_EQ(SHORT1FROMMP(MPFROMLONG(seen[1].mp1)), 21);
  EXPECT_EQ(SHORT1FROMMP(MPFROMLONG(seen[1].mp2)), CMDSRC_PUSHBUTTON);
  EXPECT_EQ(SHORT2FROMMP(MPFROMLONG(seen[1].mp2)), TRUE);  // by the pointer
  EXPECT_EQ(SHORT1FROMMP(MPFROMLONG(seen[2].mp1)), 21);
  EXPECT_EQ(SHORT2FROMMP(MPFROMLONG(seen[2].mp2)), FALSE);

  SWP pos;
  WinQueryWindowPos(autosized, &pos);
  EXPECT_GE(pos.cx, PmTextWidth("A longer label", true) + 8);
  EXPECT_GE(pos.cy, PmTextHeight() + 4);
}

TEST_F(Controls, StaticTextAlignment) {
  HWND left = Make(WC_STATIC, "Text", SS_TEXT | DT_LEFT, 20, 300, 300, 20, 30);
  HWND centre = Make(WC_STATIC, "Text", SS_TEXT | DT_CENTER, 20, 270, 300, 20, 31);
  HWND right = Make(WC_STATIC, "Text", SS_TEXT | DT_RIGHT, 20, 240, 300, 20, 32);
  Pump();
  auto [l0, l1] = InkColumns(left);
  auto [c0, c1] = InkColumns(centre);
  auto [r0, r1] = InkColumns(right);
  EXPECT_LE(l0, 2);
  EXPECT_NEAR((c0 + c1) / 2, 150, 3);
  EXPECT_GE(r1, 296);
  EXPECT_EQ(l1 - l0, r1 - r0);
}

TEST_F(Controls, ListBoxKeysMouseAndNotifications) {
  HWND list = Make(WC_LISTBOX, "", WS_TABSTOP, 20, 100, 200, 6 * (PmTextHeight() + 2) + 4, 40);
  for (const char* name : {"delta", "alpha", "Charlie", "bravo", "echo", "foxtrot", "golf", "hotel", "india"})
    WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(LIT_SORTASCENDING), MPFROMP(name));
  EXPECT_EQ(SHORT1FROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, MPVOID, MPVOID)), 9);
  char text[32];
  WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(2, sizeof text), MPFROMP(text));
  EXPECT_STREQ(text, "Charlie");
  WinSetFocus(HWND_DESKTOP, list);
  Pump();
  MessageLog().clear();

  auto selected = [&] { return static_cast<SHORT>(SHORT1FROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPVOID, MPVOID))); };
  auto top = [&] { return static_cast<SHORT>(SHORT1FROMMR(WinSendMsg(list, LM_QUERYTOPINDEX, MPVOID, MPVOID))); };
  EXPECT_EQ(selected(), LIT_NONE);
  HeadlessKey(VK_DOWN, 0);
  HeadlessKey(VK_DOWN, 0);
  Pump();
  EXPECT_EQ(selected(), 1);
  HeadlessKey(VK_END, 0);
  Pump();
  EXPECT_EQ(selected(), 8);
  EXPECT_EQ(top(), 3);  // scrolled so the last item shows
  HeadlessKey(0, 'e');
  Pump();
  EXPECT_EQ(selected(), 4);
  HeadlessKey(VK_NEWLINE, '\r');
  Pump();
  std::vector<USHORT> codes = Notifications(40);
  EXPECT_EQ(codes, (std::vector<USHORT>{LN_SELECT, LN_SELECT, LN_SELECT, LN_SELECT, LN_ENTER}));

  // A click selects the item under it; a double click reports LN_ENTER.
  MessageLog().clear();
  WinSendMsg(list, LM_SETTOPINDEX, MPFROMSHORT(0), MPVOID);
  int rowHeight = PmTextHeight() + 2;
  SWP pos;
  WinQueryWindowPos(list, &pos);
  int yOfRow2 = pos.cy - 2 - rowHeight * 2 - rowHeight / 2;
  DoubleClickOn(list, 30, yOfRow2);
  Pump();
  EXPECT_EQ(selected(), 2);
  EXPECT_EQ(Notifications(40), (std::vector<USHORT>{LN_SELECT, LN_ENTER}));
  SaveWindowShot(list, "controls_list_box");
}
