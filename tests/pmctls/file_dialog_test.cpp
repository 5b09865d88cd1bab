// WinFileDlg driven by keys and clicks on the headless display, over a
// scratch directory: a new file, replacing an existing one (asked first),
// moving through directories, filtering, refusing a name too long for the
// record, Cancel and Esc, and the record's size check.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "os2ctls.h"
#include "pmctls/file_dialog_ids.h"
#include "pmwin/controls/controls_internal.h"
#include "pmwin/dialog_test_support.h"
#include "pmwin/core/pmwin_internal.h"

namespace {

// Runs whole sessions of the modal file dialog and checks what they leave in the caller's record.
// WinFileDlg returns only when the dialog has closed, so each test queues its actions in LoopSteps
// before calling Run. A step receives the window that is up, the dialog or a message box, and
// AfterInput puts off the checks that depend on input just sent. The fixture supplies the scratch
// directory, the owner window and a record prepared for Save As.
std::string TextOf(HWND hwnd) {
  char text[1024] = "";
  WinQueryWindowText(hwnd, sizeof text, text);
  return text;
}

std::vector<std::string> ListItems(HWND list) {
  std::vector<std::string> items;
  int count = SHORT1FROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, MPVOID, MPVOID));
  for (int i = 0; i < count; ++i) {
    char text[CCHMAXPATH];
    WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(i, sizeof text), MPFROMP(text));
    items.push_back(text);
  }
  return items;
}

// The body text of a message box (its static text that is no icon).
std::string BoxText(HWND box) {
  // The low byte of the style holds the kind of static control. The class is tested first because
  // other controls give those bits their own meaning. A box without such a text yields an empty
  // string.
  for (HWND w = WinQueryWindow(box, QW_TOP); w; w = WinQueryWindow(w, QW_NEXT))
    if (PmIsStaticText(w) && (WinQueryWindowULong(w, QWL_STYLE) & 0xFF) == SS_TEXT) return TextOf(w);
  return "";
}

// Clicks on the item of a list box by its text (scrolled into view first).
void ClickItem(HWND list, const std::string& text, bool twice) {
  std::vector<std::string> items = ListItems(list);
  auto at = std::find(items.begin(), items.end(), text);
  // A failing ASSERT leaves only this helper; the calling step goes on without the click.
  ASSERT_NE(at, items.end()) << text;
  int index = static_cast<int>(at - items.begin());
  WinSendMsg(list, LM_SETTOPINDEX, MPFROMSHORT(index), MPVOID);
  // The top item is read back because a short list need not scroll as far as it was asked to.
  int top = SHORT1FROMMR(WinSendMsg(list, LM_QUERYTOPINDEX, MPVOID, MPVOID));
  SWP pos;
  WinQueryWindowPos(list, &pos);
  int row = PmTextHeight() + 2;
  // Window coordinates run upwards from the bottom, so rows are counted down from the top edge,
  // less a border of 2. With cy 100, rows of 18, index 3 and top 1, y is 100 - 2 - 36 - 9 = 53,
  // the middle of the third visible row. The row height must agree with the one the list box draws
  // with.
  int y = pos.cy - 2 - (index - top) * row - row / 2;
  if (twice)
    DoubleClickOn(list, 20, y);
  else
    ClickOn(list, 20, y);
}

class FileDialog : public WindowLayer {
 protected:
  void SetUp() override {
    WindowLayer::SetUp();
    std::string patternTemplate = testing::TempDir() + "vellix-filedlg-XXXXXX";
    char* pattern = patternTemplate.data();
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    ASSERT_EQ(mkdir((root + "/sub").c_str(), 0700), 0);
    for (const char* name : {"a.txt", "b.txt", "c.log", "sub/inner.txt"}) std::ofstream(root + "/" + name) << "x";
    char cwd[4096];
    // The old directory is kept so that TearDown can return to it; the working directory belongs
    // to the whole process and would carry over into later tests.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    previousDir = cwd;
    // The record's "*.*" names no directory, so the dialog starts in the current one. The tests
    // rely on that being root.
    ASSERT_EQ(chdir(root.c_str()), 0);
    // At 1024 by 768 from the origin, the owner's centre is (512, 384), which NewFileByTyping
    // expects as the dialog's centre.
    owner = MakeOwnerFrame("Owner", 0, 0, 1024, 768, &ownerClient);
    Pump();
    record = FILEDLG{};
    record.cbSize = sizeof(FILEDLG);
    // FDS_ENABLEFILELB lets the tests click in the Files list; RecordIsChecked takes it away to
    // see the list disabled.
    record.fl = FDS_CENTER | FDS_PRELOAD_VOLINFO | FDS_SAVEAS_DIALOG | FDS_ENABLEFILELB;
    record.pszTitle = const_cast<PSZ>("Save File Name Selection");
    record.pszOKButton = const_cast<PSZ>("~Save");
    // Also serves as a marker: after a cancelled dialog the tests expect to find this text
    // unchanged.
    std::strcpy(record.szFullFile, "*.*");
  }
  void TearDown() override {
    // previousDir is still empty if SetUp stopped early. The process leaves the scratch directory
    // before it is deleted.
    if (!previousDir.empty()) {
      EXPECT_EQ(chdir(previousDir.c_str()), 0);
    }
    std::system(("rm -rf '" + root + "'").c_str());
    WindowLayer::TearDown();
  }
  // The owner passed is the frame's title bar, not the frame, yet the dialog is expected to centre
  // over the frame and to leave the frame enabled on return.
  HWND Run() { return WinFileDlg(HWND_DESKTOP, WinWindowFromID(owner, FID_TITLEBAR), &record); }

  HWND Item(HWND dialog, USHORT id) { return WinWindowFromIDDlg(dialog, id); }

  std::string root, previousDir;
  HWND owner = NULLHANDLE, ownerClient = NULLHANDLE;
  FILEDLG record{};
};

}  // namespace

TEST_F(FileDialog, NewFileByTyping) {
  HWND seen = NULLHANDLE;
  // Locals can be captured by reference because Run returns before they go out of scope.
  LoopSteps().push_back([&](HWND dialog) {
    seen = dialog;
    EXPECT_EQ(TextOf(dialog), "Save File Name Selection");
    EXPECT_EQ(TextOf(Item(dialog, DID_OK)), "~Save");
    EXPECT_EQ(TextOf(Item(dialog, FILEDLG_ID_NAME)), "*.*");
    EXPECT_EQ(TextOf(Item(dialog, FILEDLG_ID_DIRECTORY)), "Directory: " + root);
    EXPECT_EQ(ListItems(Item(dialog, FILEDLG_ID_DIRS)), (std::vector<std::string>{"..", "sub"}));
    EXPECT_EQ(ListItems(Item(dialog, FILEDLG_ID_FILES)), (std::vector<std::string>{"a.txt", "b.txt", "c.log"}));
    EXPECT_TRUE(WinIsWindowEnabled(Item(dialog, FILEDLG_ID_FILES)));
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), Item(dialog, FILEDLG_ID_NAME));
    // Centred over the owner's window (the whole screen here).
    SWP pos;
    WinQueryWindowPos(dialog, &pos);
    EXPECT_NEAR(pos.x + pos.cx / 2, 512, 2);
    EXPECT_NEAR(pos.y + pos.cy / 2, 384, 2);
    Pump();
    SaveWindowShot(dialog, "file_dialog");
    // The typed text takes the place of the "*.*" in the field, as the path checked below shows.
    HeadlessType("new.txt");
    HeadlessKey(VK_NEWLINE, '\r');
  });
  // A handle only says that the dialog ran; cancelled sessions return one too. The choice is in
  // lReturn, and the window itself is already gone.
  EXPECT_NE(Run(), NULLHANDLE);
  EXPECT_EQ(record.lReturn, DID_OK);
  EXPECT_EQ(std::string(record.szFullFile), root + "/new.txt");
  EXPECT_FALSE(WinIsWindow(hab, seen));
  EXPECT_TRUE(WinIsWindowEnabled(owner));
}

TEST_F(FileDialog, AsksBeforeReplacing) {
  std::string question;
  LoopSteps().push_back([&](HWND) {
    HeadlessType("a.txt");
    HeadlessKey(VK_NEWLINE, '\r');
  });
  LoopSteps().push_back([&](HWND box) {
    question = BoxText(box);
    HeadlessKey(VK_NEWLINE, '\r');  // the default answer is No
    // Back in the dialog, with the name still in its field: Enter again.
    AfterInput([] { HeadlessKey(VK_NEWLINE, '\r'); });
  });
  LoopSteps().push_back([&](HWND box) {
    EXPECT_EQ(BoxText(box), question);
    // The letter alone answers Yes, without moving to the button first.
    HeadlessKey(0, 'y');
  });
  EXPECT_NE(Run(), NULLHANDLE);
  EXPECT_EQ(question, root + "/a.txt already exists.\nDo you want to replace it?");
  // A step left in the queue would mean that the second question never came up.
  EXPECT_TRUE(LoopSteps().empty());  // asked twice
  EXPECT_EQ(record.lReturn, DID_OK);
  EXPECT_EQ(std::string(record.szFullFile), root + "/a.txt");
}

TEST_F(FileDialog, DirectoriesAndFilesByMouse) {
  std::vector<std::string> subFiles, upDirs;
  LoopSteps().push_back([&](HWND dialog) {
    ClickItem(Item(dialog, FILEDLG_ID_DIRS), "sub", true);
    // The dialog handle is captured by value: it is a parameter of the enclosing step, which has
    // returned by the time this runs. The result strings live in the test body and can be taken by
    // reference.
    AfterInput([&, dialog] {
      subFiles = ListItems(Item(dialog, FILEDLG_ID_FILES));
      EXPECT_EQ(TextOf(Item(dialog, FILEDLG_ID_DIRECTORY)), "Directory: " + root + "/sub");
      // ".." by keyboard: select it in the directory list and press Enter.
      HWND dirs = Item(dialog, FILEDLG_ID_DIRS);
      WinSetFocus(HWND_DESKTOP, dirs);
      // Home goes to the first item, which is "..".
      HeadlessKey(VK_HOME, 0);
      HeadlessKey(VK_NEWLINE, '\r');
      AfterInput([&, dialog] {
        upDirs = ListItems(Item(dialog, FILEDLG_ID_DIRS));
        // Back into sub, then a click on its file fills the name field.
        ClickItem(Item(dialog, FILEDLG_ID_DIRS), "sub", true);
        AfterInput([&, dialog] {
          ClickItem(Item(dialog, FILEDLG_ID_FILES), "inner.txt", false);
          AfterInput([&, dialog] {
            EXPECT_EQ(TextOf(Item(dialog, FILEDLG_ID_NAME)), "inner.txt");
            ClickOn(Item(dialog, DID_OK));
          });
        });
      });
    });
  });
  LoopSteps().push_back([&](HWND) { HeadlessKey(0, 'y'); });  // replace inner.txt
  EXPECT_NE(Run(), NULLHANDLE);
  EXPECT_EQ(subFiles, (std::vector<std::string>{"inner.txt"}));
  EXPECT_EQ(upDirs, (std::vector<std::string>{"..", "sub"}));
  EXPECT_EQ(record.lReturn, DID_OK);
  EXPECT_EQ(std::string(record.szFullFile), root + "/sub/inner.txt");
}

TEST_F(FileDialog, PatternFiltersTheFileList) {
  std::vector<std::string> files;
  std::string field;
  LoopSteps().push_back([&](HWND dialog) {
    HeadlessType("*.log");
    // Enter on a pattern refilters the list and keeps the dialog open, so Esc is needed to end the
    // session.
    HeadlessKey(VK_NEWLINE, '\r');
    AfterInput([&, dialog] {
      files = ListItems(Item(dialog, FILEDLG_ID_FILES));
      field = TextOf(Item(dialog, FILEDLG_ID_NAME));
      HeadlessKey(VK_ESC, 27);
    });
  });
  EXPECT_NE(Run(), NULLHANDLE);
  EXPECT_EQ(files, (std::vector<std::string>{"c.log"}));
  EXPECT_EQ(field, "*.log");
  EXPECT_EQ(record.lReturn, DID_CANCEL);
}

TEST_F(FileDialog, NameTooLongIsRefusedWithAMessage) {
  std::string message;
  bool stillOpen = false;
  LoopSteps().push_back([&](HWND dialog) {
    // 300 characters exceed CCHMAXPATH, 260 with the NUL, whatever the directory; hence the 259
    // looked for in the message.
    HeadlessType(std::string(300, 'n').c_str());
    HeadlessKey(VK_NEWLINE, '\r');
    // Queued from inside the dialog's step because it needs that dialog's handle to see whether it
    // outlives the message box.
    LoopSteps().push_back([&, dialog](HWND box) {
      message = BoxText(box);
      HeadlessKey(VK_NEWLINE, '\r');
      AfterInput([&, dialog] {
        stillOpen = WinIsWindowVisible(dialog);
        HeadlessKey(VK_ESC, 27);
      });
    });
  });
  EXPECT_NE(Run(), NULLHANDLE);
  EXPECT_NE(message.find("too long"), std::string::npos) << message;
  EXPECT_NE(message.find("259"), std::string::npos) << message;
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(record.lReturn, DID_CANCEL);
  EXPECT_EQ(std::string(record.szFullFile), "*.*");
}

TEST_F(FileDialog, CancelByClickAndByEsc) {
  LoopSteps().push_back([&](HWND dialog) { ClickOn(Item(dialog, DID_CANCEL)); });
  EXPECT_NE(Run(), NULLHANDLE);
  EXPECT_EQ(record.lReturn, DID_CANCEL);

  // Reset so that the DID_CANCEL checked below comes from the second run and not from the first.
  record.lReturn = 0;
  LoopSteps().push_back([&](HWND) {
    HeadlessType("typed.txt");
    HeadlessKey(VK_ESC, 27);
  });
  EXPECT_NE(Run(), NULLHANDLE);
  EXPECT_EQ(record.lReturn, DID_CANCEL);
  EXPECT_EQ(std::string(record.szFullFile), "*.*");
  // Cancelling must not create the typed file either.
  EXPECT_NE(access((root + "/typed.txt").c_str(), F_OK), 0);
}

TEST_F(FileDialog, RecordIsChecked) {
  std::vector<HWND> before;
  // The top-level windows are noted before and after the two refused calls; equal lists, order
  // included, show that neither left a window behind.
  for (HWND w = WinQueryWindow(HWND_DESKTOP, QW_TOP); w; w = WinQueryWindow(w, QW_NEXT)) before.push_back(w);
  record.cbSize = 328;  // the size on 32-bit OS/2, not this record's
  EXPECT_EQ(Run(), NULLHANDLE);
  EXPECT_EQ(WinFileDlg(HWND_DESKTOP, ownerClient, nullptr), NULLHANDLE);
  std::vector<HWND> after;
  for (HWND w = WinQueryWindow(HWND_DESKTOP, QW_TOP); w; w = WinQueryWindow(w, QW_NEXT)) after.push_back(w);
  EXPECT_EQ(after, before);

  // A Save As dialog without FDS_ENABLEFILELB shows its files but keeps the
  // list disabled.
  record.cbSize = sizeof(FILEDLG);
  record.fl &= ~FDS_ENABLEFILELB;
  // Starts as true so that the check fails if the step never runs.
  bool enabled = true;
  LoopSteps().push_back([&](HWND dialog) {
    enabled = WinIsWindowEnabled(Item(dialog, FILEDLG_ID_FILES));
    HeadlessKey(VK_ESC, 27);
  });
  EXPECT_NE(Run(), NULLHANDLE);
  EXPECT_FALSE(enabled);
}

TEST_F(FileDialog, DirectoryThatWentAwayIsReportedAndLeftAlone) {
  std::string message, shown;
  LoopSteps().push_back([&](HWND dialog) {
    // Removed after the dialog has read its lists, so "sub" can still be clicked though it is gone
    // from the disk.
    ASSERT_EQ(std::system(("rm -rf '" + root + "/sub'").c_str()), 0);
    ClickItem(Item(dialog, FILEDLG_ID_DIRS), "sub", true);
    LoopSteps().push_back([&, dialog](HWND box) {
      message = BoxText(box);
      HeadlessKey(VK_NEWLINE, '\r');
      AfterInput([&, dialog] {
        shown = TextOf(Item(dialog, FILEDLG_ID_DIRECTORY));
        HeadlessKey(VK_ESC, 27);
      });
    });
  });
  EXPECT_NE(Run(), NULLHANDLE);
  // rfind from position 0 tests for a prefix; whatever the message adds after it is left open.
  EXPECT_EQ(message.rfind("The directory " + root + "/sub cannot be read", 0), 0u) << message;
  EXPECT_EQ(shown, "Directory: " + root);
  EXPECT_EQ(record.lReturn, DID_CANCEL);
}

// On a scaled desktop the dialog grows with its text: a file name that fits
// the Files list at scale 1 fits it at 1.5 and 2 as well, and so do the
// buttons' texts.
class ScaledFileDialog : public FileDialog, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    // Set before the base SetUp so that the windows are created with the scale in place, and unset
    // only after the base TearDown.
    setenv("OS2_SCALE", GetParam(), 1);
    FileDialog::SetUp();
  }
  void TearDown() override {
    FileDialog::TearDown();
    unsetenv("OS2_SCALE");
  }
};

TEST_P(ScaledFileDialog, FileNamesAndButtonsFit) {
  const std::string name = "build-log-2027-01-02-b.txt";
  // Written before Run, because the dialog reads the directory as it opens.
  std::ofstream(root + "/" + name) << "x";
  int nameWidth = 0, listRoom = 0, saveWidth = 0, saveRoom = 0;
  LoopSteps().push_back([&](HWND dialog) {
    EXPECT_EQ(ListItems(Item(dialog, FILEDLG_ID_FILES)), (std::vector<std::string>{"a.txt", "b.txt", name, "c.log"}));
    SWP list, save;
    WinQueryWindowPos(Item(dialog, FILEDLG_ID_FILES), &list);
    WinQueryWindowPos(Item(dialog, DID_OK), &save);
    nameWidth = PmTextWidth(name.c_str(), false);
    // The room left of the scroll bar, inside the list's border.
    listRoom = list.cx - WinQuerySysValue(HWND_DESKTOP, SV_CXVSCROLL) - 8;
    saveWidth = PmTextWidth("~Save", true);
    saveRoom = save.cx - 8;
    Pump();
    SaveWindowShot(dialog, std::string("file_dialog_scale_") + GetParam());
    HeadlessKey(VK_ESC, 27);
  });
  Run();
  EXPECT_LE(nameWidth, listRoom) << "the name is cut in the Files list";
  EXPECT_LE(saveWidth, saveRoom);
  // Guards the two comparisons above: had the step not run, all four numbers would be 0 and 0 <= 0
  // would pass.
  EXPECT_GT(nameWidth, 0);
}

// Each value serves both as OS2_SCALE and as the end of the screenshot's name, so the three runs
// keep separate pictures.
INSTANTIATE_TEST_SUITE_P(Scales, ScaledFileDialog, ::testing::Values("1", "1.5", "2"));
