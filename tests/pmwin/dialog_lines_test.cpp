// The lines dialog's template through WinCreateDlg: the seven windows it
// makes, their tab order, and what typing, Tab, Enter, Esc, mnemonics and the
// Help button send to the dialog procedure; malformed templates make nothing.
#include <cstring>

#include "pmwin/controls/controls_internal.h"
#include "pmwin/dialog_test_support.h"
#include "pmwin/controls/dialog_units.h"
#include "pmwin/lines_template.h"
#include "pmwin/core/pmwin_internal.h"

namespace {

// Filled when OK is pressed, before the dialog is dismissed, so a test can compare it after
// WinProcessDlg has returned.
std::string gTextAtOk;

// Each message is recorded before it is handled, so the log also holds those the switch answers
// itself. OK dismisses with 1, while Cancel and WM_CLOSE dismiss with 0; the tests read these
// numbers back as the result of WinProcessDlg. Command 103 refills the field and leaves the dialog
// open. WM_HELP has no case here and falls through to WinDefDlgProc.
MRESULT EXPENTRY LinesProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Record(hwnd, msg, mp1, mp2);
  switch (msg) {
    // FALSE says that the procedure has not moved the focus itself, so the dialog gives it to its
    // own candidate, the entry field.
    case WM_INITDLG: WinSetDlgItemText(hwnd, 102, "1000000"); return MRFROMLONG(FALSE);
    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case DID_OK: {
          // Room for 11 characters and the terminating zero; the seven digits of the preset text
          // fit.
          char text[12];
          WinQueryDlgItemText(hwnd, 102, sizeof text, text);
          gTextAtOk = text;
          WinDismissDlg(hwnd, 1);
          break;
        }
        case DID_CANCEL: WinDismissDlg(hwnd, 0); break;
        case 103: WinSetDlgItemText(hwnd, 102, "1000000"); break;
      }
      return MRFROMLONG(0);
    case WM_CLOSE: WinDismissDlg(hwnd, 0); return MRFROMLONG(0);
    default: return WinDefDlgProc(hwnd, msg, mp1, mp2);
  }
}

std::string TextOf(HWND hwnd) {
  char text[256] = "";
  WinQueryWindowText(hwnd, sizeof text, text);
  return text;
}

// The dialog's own items (not its title bar and system menu), top first.
std::vector<HWND> ItemsOf(HWND dialog) {
  std::vector<HWND> items;
  // QW_NEXT walks down the z-order from the top child. The frame's own controls, such as
  // FID_TITLEBAR and FID_SYSMENU, have ids from 0x8000 up, so the id test leaves just the
  // template's items.
  for (HWND w = WinQueryWindow(dialog, QW_TOP); w; w = WinQueryWindow(w, QW_NEXT))
    if (WinQueryWindowUShort(w, QWS_ID) < 0x8000) items.push_back(w);
  return items;
}

// Each test starts with a dialog that is created but not yet run. A test either pumps messages
// itself or enters the modal loop with WinProcessDlg.
class LinesDialog : public WindowLayer {
 protected:
  void SetUp() override {
    WindowLayer::SetUp();
    owner = MakeOwnerFrame("Owner", 40, 200, 600, 400, &ownerClient);
    bytes = LinesTemplate();
    dialog = WinCreateDlg(HWND_DESKTOP, ownerClient, LinesProc, reinterpret_cast<PDLGTEMPLATE>(bytes.data()), nullptr);
    ASSERT_NE(dialog, NULLHANDLE);
    // Creation messages are dispatched first and the log is cleared after them, so the exact
    // counts in the tests cover only what the test itself causes.
    Pump();
    MessageLog().clear();
  }
  void TearDown() override {
    // Dismissing a dialog hides it but does not destroy it, so it is still there after
    // WinProcessDlg. It has to go before the base class destroys the message queue.
    if (WinIsWindow(hab, dialog)) WinDestroyWindow(dialog);
    WindowLayer::TearDown();
  }

  // Both kinds a button can send, in the order they arrived, so one list shows which came and that
  // nothing else did.
  std::vector<RecordedMessage> Commands() { return MessagesOf(dialog, {WM_COMMAND, WM_HELP}); }

  HWND owner = NULLHANDLE, ownerClient = NULLHANDLE, dialog = NULLHANDLE;
  std::vector<uint8_t> bytes;
};

}  // namespace

TEST_F(LinesDialog, SevenWindowsWithTheirClassesIdsTextsStylesAndPositions) {
  EXPECT_TRUE(PmIsFrame(dialog));
  EXPECT_EQ(WinQueryWindowUShort(dialog, QWS_ID), 100);
  EXPECT_EQ(TextOf(dialog), "Set Number Of Lines Between Clears");
  ULONG frameStyle = WinQueryWindowULong(dialog, QWL_STYLE);
  EXPECT_EQ(frameStyle & (WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER),
            WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER);
  EXPECT_EQ(WinQueryWindow(dialog, QW_OWNER), ownerClient);
  EXPECT_NE(WinWindowFromID(dialog, FID_TITLEBAR), NULLHANDLE);
  EXPECT_NE(WinWindowFromID(dialog, FID_SYSMENU), NULLHANDLE);

  DialogUnitBase base = DialogUnitBaseOfSystemFont();
  SWP framePos;
  ASSERT_TRUE(WinQueryWindowPos(dialog, &framePos));
  EXPECT_EQ(framePos.x, DialogUnitsToPixelsX(12, base));
  EXPECT_EQ(framePos.y, DialogUnitsToPixelsY(45, base));
  EXPECT_EQ(framePos.cx, DialogUnitsToPixelsX(215, base));
  // Only a lower bound, unlike the exact x, y and width above; the loop below checks that the
  // items also stay clear of the title bar.
  EXPECT_GE(framePos.cy, DialogUnitsToPixelsY(45, base));

  std::vector<HWND> items = ItemsOf(dialog);
  ASSERT_EQ(items.size(), 6u);
  std::vector<TemplateRow> rows = LinesRows();
  DialogInsets insets = PmDialogInsets(dialog);
  const char* texts[] = {"Number Of Lines Between Clears:", "1000000", "~OK", "~Default", "Cancel", "Help"};
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    // Row 0 describes the dialog itself, so item i belongs to row i + 1: items[1], the entry
    // field, is rows[2].
    const TemplateRow& row = rows[i + 1];
    HWND item = items[i];
    EXPECT_EQ(WinQueryWindowUShort(item, QWS_ID), row.id);
    EXPECT_EQ(TextOf(item), texts[i]);
    EXPECT_EQ(WinQueryWindowULong(item, QWL_STYLE), row.style | WS_VISIBLE);
    EXPECT_EQ(WinQueryWindow(item, QW_OWNER), dialog);
    EXPECT_EQ(WinWindowFromIDDlg(dialog, row.id), item);
    SWP pos;
    ASSERT_TRUE(WinQueryWindowPos(item, &pos));
    // The entry field's margin is drawn around the text area the template gives.
    int grow = (row.style & ES_MARGIN) ? 3 : 0;
    // The template's coordinates count from the lower left corner inside the frame, hence the left
    // and bottom insets. With a margin the origin moves 3 pixels left and down and the size grows
    // by 6, which leaves the text area where the template put it.
    EXPECT_EQ(pos.x, insets.left + DialogUnitsToPixelsX(row.x, base) - grow);
    EXPECT_EQ(pos.y, insets.bottom + DialogUnitsToPixelsY(row.y, base) - grow);
    EXPECT_EQ(pos.cx, DialogUnitsToPixelsX(row.cx, base) + 2 * grow);
    EXPECT_EQ(pos.cy, DialogUnitsToPixelsY(row.cy, base) + 2 * grow);
    // Nothing reaches into the title bar.
    EXPECT_LE(pos.y + pos.cy, framePos.cy - insets.top);
  }
  EXPECT_TRUE(PmIsStaticText(items[0]));
  EXPECT_TRUE(PmIsEntryField(items[1]));
  for (size_t i = 2; i < 6; ++i) EXPECT_TRUE(PmIsPushButton(items[i]));

  // The focus starts in the first tab stop, the entry field, with its text
  // selected so that typing replaces it.
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), items[1]);
  // The reply packs the start of the selection in the low short and its end in the high one: 0 and
  // 7 span all of "1000000".
  MRESULT sel = WinSendMsg(items[1], EM_QUERYSEL, MPVOID, MPVOID);
  EXPECT_EQ(SHORT1FROMMR(sel), 0);
  EXPECT_EQ(SHORT2FROMMR(sel), 7);
  SaveWindowShot(dialog, "lines_dialog");
}

TEST_F(LinesDialog, InitDlgComesFirstWithTheFocusCandidate) {
  // A second dialog, to see its messages from the start.
  MessageLog().clear();
  HWND second =
      WinCreateDlg(HWND_DESKTOP, ownerClient, LinesProc, reinterpret_cast<PDLGTEMPLATE>(bytes.data()), nullptr);
  ASSERT_NE(second, NULLHANDLE);
  std::vector<RecordedMessage> own;
  // The log is read without pumping first, so WM_INITDLG must have arrived while WinCreateDlg was
  // still running.
  for (const RecordedMessage& m : MessageLog())
    if (m.hwnd == second) own.push_back(m);
  auto init = std::find_if(own.begin(), own.end(), [](const RecordedMessage& m) { return m.msg == WM_INITDLG; });
  ASSERT_NE(init, own.end());
  // The first parameter of WM_INITDLG is the window due to get the focus, here the entry field.
  EXPECT_EQ(init->mp1, WinWindowFromID(second, 102));
  EXPECT_EQ(CountMessages(second, WM_INITDLG), 1);
  // No command or key reached the procedure before WM_INITDLG.
  for (auto m = own.begin(); m != init; ++m) EXPECT_NE(m->msg, WM_COMMAND);
  // TearDown knows only the fixture's own dialog, so this one is destroyed here.
  WinDestroyWindow(second);
}

TEST_F(LinesDialog, TabAndShiftTabWalkTheTabStops) {
  HWND entry = WinWindowFromID(dialog, 102), ok = WinWindowFromID(dialog, DID_OK), def = WinWindowFromID(dialog, 103),
       cancel = WinWindowFromID(dialog, DID_CANCEL), help = WinWindowFromID(dialog, 104);
  std::vector<HWND> forward;
  // Five steps for five tab stops: starting in the entry field, the last Tab wraps from Help back
  // to it. The static text is passed over.
  for (int i = 0; i < 5; ++i) {
    HeadlessKey(VK_TAB, '\t');
    Pump();
    forward.push_back(WinQueryFocus(HWND_DESKTOP));
  }
  EXPECT_EQ(forward, (std::vector<HWND>{ok, def, cancel, help, entry}));
  std::vector<HWND> backward;
  // Starting again in the entry field, the first step back wraps round to Help.
  for (int i = 0; i < 2; ++i) {
    HeadlessKey(VK_TAB, '\t', DISPLAY_SHIFT);
    Pump();
    backward.push_back(WinQueryFocus(HWND_DESKTOP));
  }
  EXPECT_EQ(backward, (std::vector<HWND>{help, cancel}));
  EXPECT_TRUE(Commands().empty());
}

TEST_F(LinesDialog, TypingThenEnterOnOkAccepts) {
  // The keys are queued before the modal loop starts and are taken by it in this order. The preset
  // text is selected, so "250" replaces it rather than being added to it.
  HeadlessType("250");
  HeadlessKey(VK_TAB, '\t');
  HeadlessKey(VK_NEWLINE, '\r');
  EXPECT_EQ(WinProcessDlg(dialog), 1u);
  EXPECT_EQ(gTextAtOk, "250");
  std::vector<RecordedMessage> commands = Commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].msg, static_cast<ULONG>(WM_COMMAND));
  EXPECT_EQ(SHORT1FROMMP(MPFROMLONG(commands[0].mp1)), DID_OK);
  EXPECT_EQ(SHORT1FROMMP(MPFROMLONG(commands[0].mp2)), CMDSRC_PUSHBUTTON);
  EXPECT_FALSE(WinIsWindowVisible(dialog));
}

TEST_F(LinesDialog, EnterInTheEntryFieldWithoutDefaultButtonDoesNothing) {
  HeadlessType("7");
  HeadlessKey(VK_NEWLINE, '\r');
  HeadlessKey(VK_ESC, 27);
  EXPECT_EQ(WinProcessDlg(dialog), 0u);
  std::vector<RecordedMessage> commands = Commands();
  // A single command, the cancel from Esc, proves that Enter in the field sent none.
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(SHORT1FROMMP(MPFROMLONG(commands[0].mp1)), DID_CANCEL);
  EXPECT_EQ(SHORT1FROMMP(MPFROMLONG(commands[0].mp2)), CMDSRC_OTHER);
}

TEST_F(LinesDialog, HelpButtonSendsHelpNotCommand) {
  HWND help = WinWindowFromID(dialog, 104);
  // The step runs when WinProcessDlg has shown the dialog. Esc is queued behind the click, so the
  // loop ends only after the button has had its turn.
  LoopSteps().push_back([&](HWND) {
    ClickOn(help);
    HeadlessKey(VK_ESC, 27);
  });
  EXPECT_EQ(WinProcessDlg(dialog), 0u);
  std::vector<RecordedMessage> seen = Commands();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].msg, static_cast<ULONG>(WM_HELP));
  EXPECT_EQ(SHORT1FROMMP(MPFROMLONG(seen[0].mp1)), 104);
  EXPECT_EQ(seen[1].msg, static_cast<ULONG>(WM_COMMAND));

  // By keyboard: Tab to it, then Space and Enter each send WM_HELP.
  MessageLog().clear();
  // The dismissed dialog is merely hidden, so the same window can be shown and run a second time.
  WinShowWindow(dialog, TRUE);
  WinSetFocus(HWND_DESKTOP, help);
  HeadlessKey(VK_SPACE, ' ');
  HeadlessKey(VK_NEWLINE, '\r');
  HeadlessKey(VK_ESC, 27);
  EXPECT_EQ(WinProcessDlg(dialog), 0u);
  seen = Commands();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].msg, static_cast<ULONG>(WM_HELP));
  EXPECT_EQ(seen[1].msg, static_cast<ULONG>(WM_HELP));
  EXPECT_EQ(SHORT1FROMMP(MPFROMLONG(seen[2].mp1)), DID_CANCEL);
}

TEST_F(LinesDialog, MnemonicPressesItsButton) {
  HeadlessType("42");
  // No virtual key, just the character with Alt held; the lower-case d matches the marked D.
  HeadlessKey(0, 'd', DISPLAY_ALT);  // "~Default"
  HeadlessKey(VK_ESC, 27);
  EXPECT_EQ(WinProcessDlg(dialog), 0u);
  std::vector<RecordedMessage> seen = Commands();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(SHORT1FROMMP(MPFROMLONG(seen[0].mp1)), 103);
  // Esc leaves the field alone, so the preset text in place of "42" shows that command 103 was
  // carried out.
  EXPECT_EQ(TextOf(WinWindowFromID(dialog, 102)), "1000000");
}

TEST_F(LinesDialog, ClickOnOkAndSystemMenuClose) {
  LoopSteps().push_back([&](HWND) { ClickOn(WinWindowFromID(dialog, DID_OK)); });
  EXPECT_EQ(WinProcessDlg(dialog), 1u);
  EXPECT_EQ(gTextAtOk, "1000000");

  // Closing from the system menu is WM_CLOSE to the dialog, not the program's end.
  MessageLog().clear();
  WinShowWindow(dialog, TRUE);
  // Posts the command the menu's Close entry would send, without opening the menu. The default
  // procedure turns it into WM_CLOSE, which LinesProc answers by dismissing with 0.
  LoopSteps().push_back([&](HWND) { WinPostMsg(dialog, WM_SYSCOMMAND, MPFROMSHORT(SC_CLOSE), MPVOID); });
  EXPECT_EQ(WinProcessDlg(dialog), 0u);
  EXPECT_EQ(CountMessages(dialog, WM_CLOSE), 1);
  QMSG qmsg;
  EXPECT_FALSE(WinPeekMsg(hab, &qmsg, NULLHANDLE, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

TEST_F(WindowLayer, MalformedTemplatesMakeNoDialog) {
  // The desktop's children in z-order, compared with a second list after each case, so a
  // half-built dialog left behind would show up.
  std::vector<HWND> before;
  for (HWND w = WinQueryWindow(HWND_DESKTOP, QW_TOP); w; w = WinQueryWindow(w, QW_NEXT)) before.push_back(w);
  // Each case overwrites one 16-bit value at the given offset. SIZE_MAX is no offset but marks the
  // case that is built from changed rows instead.
  struct Case {
    const char* what;
    size_t offset;
    USHORT value;
  };
  const Case cases[] = {
      {"cbTemplate cuts the items", 0, 200},
      {"cbTemplate cuts the last text", 0, 325},
      {"items inside the header", 6, 2},
      {"text offset beyond the end", ItemOffset(1) + 10, 0xFFF0},
      {"control data beyond the end", ItemOffset(0) + 28, 324},
      {"more children than items", ItemOffset(0) + 2, 9},
      {"unknown class", ItemOffset(3) + 6, 77},
      {"class name of a class nobody registered", SIZE_MAX, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes;
    if (c.offset == SIZE_MAX) {
      std::vector<TemplateRow> rows = LinesRows();
      // Row 2 is the entry field, so the dialog and its first item are well formed and the failure
      // comes at a later item.
      rows[2].className = "NoSuchClass";
      bytes = BuildTemplate(rows);
    } else {
      // A fresh template for each case, so one case's damage does not carry over into the next.
      bytes = LinesTemplate();
      PutUShort(bytes, c.offset, c.value);
    }
    MessageLog().clear();
    HWND dialog =
        WinCreateDlg(HWND_DESKTOP, NULLHANDLE, LinesProc, reinterpret_cast<PDLGTEMPLATE>(bytes.data()), nullptr);
    EXPECT_EQ(dialog, NULLHANDLE);
    EXPECT_EQ(CountMessages(dialog, WM_INITDLG), 0);
    Pump();
    std::vector<HWND> after;
    for (HWND w = WinQueryWindow(HWND_DESKTOP, QW_TOP); w; w = WinQueryWindow(w, QW_NEXT)) after.push_back(w);
    EXPECT_EQ(after, before);
  }
  EXPECT_EQ(WinCreateDlg(HWND_DESKTOP, NULLHANDLE, LinesProc, nullptr, nullptr), NULLHANDLE);
}
