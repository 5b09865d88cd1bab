// The lines-between-clears dialog run modally on the headless display: the
// current limit shown, OK with accepted and refused entries, Default, Cancel,
// Esc, the system menu's Close, Help, and a lowered limit taking effect.
#include <string>

#include "console/line_store.h"
#include "console/memory.h"
#include "hooks/console_hooks.h"
#include "layer_fixture.h"
#include "menu_commands_boxes.h"
#include "pm/dialog_template.h"
#include "pm/lines_dialog.h"

namespace {

using boxes::ItemText;
using boxes::ShownBox;

// Child id of the entry field; the tests below also use 103 for Default and 104 for Help.
constexpr ULONG ENTRY = 102;

// Sent, not posted: the dialog procedure has dealt with the button by the time this returns, so a
// test can read the result on its next line. The 1 is PM's source code for a push button.
void Press(HWND dialog, USHORT id) { WinSendMsg(dialog, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(1, 0)); }

// The dialog is modal, so a test cannot act on it after starting it. Each test first queues a
// callback with boxes::Expect, which works the dialog while RunLinesDialog or RunFromMenu is still
// on the stack; locals captured by reference are therefore still alive.
class LinesDialog : public ConsoleLayerTest {
 protected:
  void SetUp() override {
    ConsoleLayerTest::SetUp();
    boxes::Install();
    // The limit is a global that outlives the test; TearDown puts it back so that the next test
    // starts from the same value.
    savedLimit = LinesBetweenClears;
  }
  void TearDown() override {
    // The streamed text is evaluated only when the check fails, so unexpected[0] is not read from
    // an empty list.
    EXPECT_TRUE(boxes::Script().unexpected.empty()) << "unexpected dialog: " << boxes::Script().unexpected[0];
    EXPECT_TRUE(boxes::Script().pending.empty()) << "a dialog that was expected never came";
    boxes::Uninstall();
    LinesBetweenClears = savedLimit;
    ConsoleLayerTest::TearDown();
  }
  // Takes the menu's route through the main client. The send returns once the dialog is dismissed,
  // so the result is the limit as the dialog left it, not whether OK was pressed.
  ULONG RunFromMenu() {
    WinSendMsg(hwndMainClient, WM_COMMAND, MPFROMSHORT(IDM_SET_LINES), MPFROM2SHORT(0, 0));
    return LinesBetweenClears;
  }
  ULONG savedLimit = 0;
};

TEST_F(LinesDialog, ShowsTheCurrentLimitAndStoresAnAcceptedEntry) {
  ASSERT_EQ(LinesBetweenClears, 1000000u);
  std::string shown, title;
  HWND owner = NULLHANDLE;
  boxes::Expect([&](HWND dialog) {
    shown = ItemText(dialog, ENTRY);
    title = boxes::WindowText(dialog);
    owner = WinQueryWindow(dialog, QW_OWNER);
    boxes::SaveScreenshot("lines_dialog_open");
    // Blanks on both sides: the stored value must still be 250.
    WinSetDlgItemText(dialog, ENTRY, "  250 ");
    Press(dialog, DID_OK);
  });
  EXPECT_EQ(RunLinesDialog(), 1u);
  EXPECT_EQ(shown, "1000000");
  EXPECT_EQ(title, "Set Number Of Lines Between Clears");
  EXPECT_EQ(owner, hwndMainClient);
  EXPECT_EQ(LinesBetweenClears, 250u);
}

TEST_F(LinesDialog, AcceptedEntries) {
  struct Case {
    const char* typed;
    ULONG stored;
  };
  const Case cases[] = {
      {"250", 250},
      {"+250", 250},
      {"4294967295", 4294967295u},
      {"                  12345678  ", 12345678},
  };
  for (const Case& c : cases) {
    // A value no case stores, so an entry that was silently ignored shows up as 77.
    LinesBetweenClears = 77;
    boxes::Expect([&](HWND dialog) {
      WinSetDlgItemText(dialog, ENTRY, c.typed);
      Press(dialog, DID_OK);
    });
    RunFromMenu();
    EXPECT_EQ(LinesBetweenClears, c.stored) << c.typed;
  }
}

// Each refused entry brings a box in the dialog's caption, owned by the
// dialog, that says what is wrong; the dialog stays open with the entry as it
// was, and Cancel then leaves the limit.
TEST_F(LinesDialog, RefusedEntriesKeepTheDialogOpen) {
  const char* const notAboveZero = "Value must be greater than 0!";
  const char* const tooLarge = "Value must not be greater than 4294967295!";
  const char* const notANumber = "Value must be a whole number!";
  const std::pair<const char*, const char*> refused[] = {
      {"", notAboveZero},        {"   ", notAboveZero},    {"0", notAboveZero},
      {"-5", notAboveZero},      {"+", notANumber},        {"250x", notANumber},
      {"2.5", notANumber},       {"0x10", notANumber},     {"1234567    x", notANumber},
      {"99999999999", tooLarge}, {"4294967296", tooLarge},
  };
  // Sized in full before the loop below takes the address of each element; growing the vector
  // later would leave those pointers dangling.
  std::vector<ShownBox> notices(std::size(refused));
  std::vector<std::string> afterwards;
  std::vector<bool> stillOpen;
  HWND shownDialog = NULLHANDLE;
  boxes::Expect([&](HWND dialog) {
    shownDialog = dialog;
    for (const auto& [text, notice] : refused) {
      WinSetDlgItemText(dialog, ENTRY, text);
      // The notice comes up and is answered inside this call, so the next two lines see the dialog
      // as it is after the box has gone.
      Press(dialog, DID_OK);
      afterwards.push_back(ItemText(dialog, ENTRY));
      stillOpen.push_back(WinIsWindowVisible(dialog) && !PmDialogState(dialog)->dismissed);
    }
    Press(dialog, DID_CANCEL);
  });
  // Queued after the dialog's own callback, in the order of the table, so notices[i] belongs to
  // refused[i]. Comparing addresses picks out the first box, the only one given a name.
  for (ShownBox& notice : notices)
    boxes::ExpectBox(&notice, MBID_OK, &notice == &notices[0] ? "lines_dialog_refused" : nullptr);
  LinesBetweenClears = 5000;
  EXPECT_EQ(RunLinesDialog(), 0u);
  EXPECT_EQ(LinesBetweenClears, 5000u);
  for (size_t i = 0; i < std::size(refused); ++i) {
    SCOPED_TRACE(std::string("entry \"") + refused[i].first + "\"");
    EXPECT_EQ(notices[i].caption, "KESTRA Default Windowing System");
    EXPECT_EQ(notices[i].text, refused[i].second);
    EXPECT_EQ(notices[i].owner, shownDialog) << "owned by the dialog";
    EXPECT_EQ(afterwards[i], refused[i].first);
    EXPECT_TRUE(stillOpen[i]);
  }
}

TEST_F(LinesDialog, DefaultFillsInTheStartValueWithoutStoringIt) {
  std::string before, after;
  boxes::Expect([&](HWND dialog) {
    before = ItemText(dialog, ENTRY);
    Press(dialog, 103);
    after = ItemText(dialog, ENTRY);
    Press(dialog, DID_CANCEL);
  });
  // Differs from the start value, so the entry has to change from 42 to 1000000 while the limit
  // stays at 42.
  LinesBetweenClears = 42;
  EXPECT_EQ(RunLinesDialog(), 0u);
  EXPECT_EQ(before, "42");
  EXPECT_EQ(after, "1000000");
  EXPECT_EQ(LinesBetweenClears, 42u);
}

// Esc, the system menu's Close and the Cancel button all leave the limit.
TEST_F(LinesDialog, EscAndCloseActAsCancel) {
  const char* ways[] = {"Esc", "Close", "Cancel button"};
  for (const char* way : ways) {
    std::string w = way;
    boxes::Expect([w](HWND dialog) {
      // A valid entry, so a way out that wrongly acted as OK would store 300 over the 1000 set
      // below.
      WinSetDlgItemText(dialog, ENTRY, "300");
      if (w == "Esc")
        HeadlessKey(VK_ESC, 0x1B);
      else if (w == "Close")
        WinPostMsg(dialog, WM_SYSCOMMAND, MPFROMSHORT(SC_CLOSE), MPFROM2SHORT(0, 0));
      else
        WinSendMsg(WinWindowFromID(dialog, DID_CANCEL), BM_CLICK, MPFROMSHORT(FALSE), 0);
    });
    LinesBetweenClears = 1000;
    EXPECT_EQ(RunLinesDialog(), 0u) << way;
    EXPECT_EQ(LinesBetweenClears, 1000u) << way;
  }
}

TEST_F(LinesDialog, HelpExplainsAndLeavesTheDialogOpen) {
  ShownBox help;
  bool openAfterHelp = false;
  boxes::Expect([&](HWND dialog) {
    WinSendMsg(WinWindowFromID(dialog, 104), BM_CLICK, MPFROMSHORT(FALSE), 0);
    // A clicked push button posts its message to its owner instead of sending it, so the queue
    // must be run here for the help box to appear before the dialog's state is read.
    boxes::DispatchWaiting();
    openAfterHelp = !PmDialogState(dialog)->dismissed;
    WinSetDlgItemText(dialog, ENTRY, "12");
    Press(dialog, DID_OK);
  });
  boxes::ExpectBox(&help, MBID_OK, "lines_dialog_help");
  EXPECT_EQ(RunLinesDialog(), 1u);
  EXPECT_EQ(help.caption, "Help");
  EXPECT_EQ(help.text, "Enter the number of lines of text you would like to keep in the window at any time");
  EXPECT_TRUE(openAfterHelp);
  EXPECT_EQ(LinesBetweenClears, 12u);
}

// The new limit applies when the console next adds a line, not at OK.
TEST_F(LinesDialog, ALoweredLimitClearsTheConsoleAtItsNextLine) {
  std::string text;
  for (int i = 1; i <= 300; ++i) text += "line " + std::to_string(i) + "\n";
  WriteText(standardIo, text.data(), (ULONG)text.size());
  // 300 finished lines plus the empty one begun by the last line feed.
  ASSERT_EQ(standardIo->lineCount, 301u);
  boxes::Expect([](HWND dialog) {
    WinSetDlgItemText(dialog, ENTRY, "250");
    Press(dialog, DID_OK);
  });
  RunFromMenu();
  ASSERT_EQ(LinesBetweenClears, 250u);
  EXPECT_EQ(standardIo->lineCount, 301u) << "nothing cleared at OK";
  // The store already holds 301 lines against a limit of 250, so this write triggers the clear.
  // The check after it asks only for a small count, not an exact one.
  WriteText(standardIo, "next\n", 5);
  EXPECT_LT(standardIo->lineCount, 10u) << "cleared when the next line came";
}

TEST_F(LinesDialog, ADialogThatCannotBeCreatedIsReported) {
  // A header with no items is no dialog.
  PDLGTEMPLATE templ = BeginTemplate(0, 437, 0xFFFF);
  ASSERT_NE(templ, nullptr);
  ShownBox notice;
  boxes::ExpectBox(&notice);
  LinesBetweenClears = 999;
  // Given the main client as owner, yet the error box is expected to have none. The template
  // remains the caller's to release, even after a failure.
  EXPECT_EQ(RunModalDialog(LinesDialogProc, hwndMainClient, templ), 0u);
  ReleaseTemplate(templ);
  EXPECT_EQ(notice.caption, "Error");
  EXPECT_EQ(notice.text, "Window Creation Error Occurred");
  EXPECT_EQ(notice.owner, NULLHANDLE);
  EXPECT_EQ(LinesBetweenClears, 999u);
}

// Memory running out while the template is built: no dialog and no message;
// once the build gets through, the dialog comes as usual.
TEST_F(LinesDialog, OutOfMemoryWhileBuildingShowsNothing) {
  // Fails the 1st to the 16th allocation in turn. Together with the 17 below this pins how many
  // the build makes, so a change to the template that adds or saves an allocation means changing
  // both numbers.
  for (unsigned long step = 1; step <= 16; ++step) {
    ConsoleFailAllocationAfter(step);
    EXPECT_EQ(RunLinesDialog(), 0u) << step;
    // Zero disarms the failure, so that it cannot strike in the checks or in a later run.
    ConsoleFailAllocationAfter(0);
    EXPECT_TRUE(boxes::Script().unexpected.empty()) << "a dialog came after allocation " << step << " failed";
  }
  bool shown = false;
  boxes::Expect([&](HWND dialog) {
    shown = true;
    Press(dialog, DID_CANCEL);
  });
  ConsoleFailAllocationAfter(17);
  // The result is not checked: Cancel returns 0 just as a failed build does, so only the flag set
  // in the callback tells them apart.
  RunLinesDialog();
  ConsoleFailAllocationAfter(0);
  EXPECT_TRUE(shown);
}

}  // namespace
