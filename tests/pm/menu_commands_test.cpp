// The menu commands on the headless display: Save As through the file dialog,
// Copy to the clipboard, Clear, About, and the boxes they report through.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "console/about.h"
#include "console/line_store.h"
#include "console/line_times.h"
#include "layer_fixture.h"
#include "menu_commands_boxes.h"
#include "pm/console_selection.h"
#include "pm/keyboard.h"
#include "pm/menu_commands.h"

namespace {

using boxes::ShownBox;

// Binary mode keeps each CR LF as two bytes for the comparisons. A file that cannot be opened also
// reads as an empty string, so a test that expects "" has to check separately that the file
// exists.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// WinSendMsg returns only after the command has been handled, with its dialogs and boxes gone
// again. A test must therefore line up its boxes::Expect steps before calling this, and can look
// at the results right after it.
void Command(USHORT id) { WinSendMsg(hwndMainClient, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(0, 0)); }

// Shared anonymous mappings of the process: the giveable blocks live there.
int SharedBlocks() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  int count = 0;
  // Linux shows a shared anonymous mapping as /dev/zero and a System V segment as SYSV plus its
  // key. The sum may include mappings that have nothing to do with the clipboard, so only the
  // difference between two counts tells anything.
  while (std::getline(maps, line))
    if (line.find("/dev/zero") != std::string::npos || line.find("SYSV") != std::string::npos) ++count;
  return count;
}

// The file dialog's name field starts with the record's "*.*".
HWND ChildWithText(HWND parent, const char* text) {
  // Searches depth first from the top of the z-order: a child is compared before its own children,
  // and the first match wins. The text is the only key, so the search has to run before the field
  // gets its new name.
  for (HWND child = WinQueryWindow(parent, QW_TOP); child; child = WinQueryWindow(child, QW_NEXT)) {
    if (boxes::WindowText(child) == text) return child;
    if (HWND inner = ChildWithText(child, text)) return inner;
  }
  return NULLHANDLE;
}

// Filled in by the scripted step while the dialog is up. It has to stay alive until Command has
// returned.
struct FileDialogSeen {
  std::string title;
  HWND owner = NULLHANDLE;
};

class MenuCommands : public ConsoleLayerTest {
 protected:
  void SetUp() override {
    ConsoleLayerTest::SetUp();
    boxes::Install();
    // The clipboard outlives the window layer between tests.
    WinOpenClipbrd(hab);
    // Emptying works only between open and close. Without it, text copied by an earlier test would
    // still be there when NoActiveConsoleMeansNoCommand expects no clipboard data.
    WinEmptyClipbrd(hab);
    WinCloseClipbrd(hab);
    std::string patternTemplate = testing::TempDir() + "vellix-commands.XXXXXX";
    // mkdtemp writes the directory's real name over the six X in place, so it needs the string's
    // own writable buffer and not a literal.
    char* pattern = patternTemplate.data();
    directory = mkdtemp(pattern);
  }
  void TearDown() override {
    // The streamed message is evaluated only when the check fails, so unexpected[0] is not read
    // from an empty list. This check catches a dialog nobody scripted, the next one a scripted
    // dialog that stayed away.
    EXPECT_TRUE(boxes::Script().unexpected.empty()) << "unexpected dialog: " << boxes::Script().unexpected[0];
    EXPECT_TRUE(boxes::Script().pending.empty()) << "a dialog that was expected never came";
    boxes::Uninstall();
    ConsoleLayerTest::TearDown();
    std::filesystem::remove_all(directory);
  }

  void Write(const std::string& text) { WriteText(standardIo, text.data(), (ULONG)text.size()); }

  // The file dialog: types the name into its focused field and presses OK;
  // an existing file is replaced when the dialog asks.
  void ExpectFileDialog(const std::string& path, FileDialogSeen* seen, bool replaceExisting = false) {
    // The step runs later, inside Command, when this function has long returned. Capturing by
    // value gives it its own copy of the path, while seen is copied as a pointer and still refers
    // to the caller's object.
    boxes::Expect([=](HWND dialog) {
      seen->title = boxes::WindowText(dialog);
      seen->owner = WinQueryWindow(dialog, QW_OWNER);
      HWND nameField = ChildWithText(dialog, "*.*");
      ASSERT_NE(nameField, NULLHANDLE) << "no file name field showing *.*";
      WinSetWindowText(nameField, path.c_str());
      WinSendMsg(dialog, WM_COMMAND, MPFROMSHORT(DID_OK), MPFROM2SHORT(0, 0));
      // The OK message is handled before WinSendMsg returns, including a question about replacing,
      // so the state is final here. A dialog that refused the name is cancelled, otherwise its
      // modal loop would go on and Command would not return.
      if (!PmDialogState(dialog)->dismissed) {
        ADD_FAILURE() << "the file dialog did not take " << path;
        WinDismissDlg(dialog, DID_CANCEL);
      }
    });
    // Queued behind the dialog's step because the question comes up while that step is still
    // inside its OK message, and ahead of the report box that the caller adds afterwards.
    if (replaceExisting) boxes::ExpectBox(&replaceQuestion, MBID_YES);
  }

  // Save As over a name that is taken (the dialog asks, the answer is yes):
  // the box that reports the outcome.
  ShownBox SaveOver(const std::string& path) {
    FileDialogSeen seen;
    ShownBox result;
    ExpectFileDialog(path, &seen, true);
    boxes::ExpectBox(&result);
    Command(IDM_SAVE_AS);
    return result;
  }

  // Save As (or another command saving through the file dialog) of the
  // active console into `path`.
  std::string SaveAs(const std::string& path, ShownBox* result, USHORT command = IDM_SAVE_AS) {
    FileDialogSeen seen;
    ExpectFileDialog(path, &seen);
    boxes::ExpectBox(result);
    Command(command);
    EXPECT_EQ(seen.title, "Save File Name Selection");
    return FileBytes(path);
  }

  std::string directory;
  ShownBox replaceQuestion;
};

TEST_F(MenuCommands, SaveAsWritesEveryLineWithCarriageReturnLineFeed) {
  // The doubled backslash puts a backslash and the letter n into the text as two plain characters;
  // the \n after them ends the line. The saved line must hold them unchanged in front of its CR
  // LF.
  Write("first line\n100% %s %n %d\\n\n\tTabbed\n");
  Write("unfinished");
  const std::string path = directory + "/saved.txt";
  FileDialogSeen seen;
  ShownBox result;
  ExpectFileDialog(path, &seen);
  boxes::ExpectBox(&result, MBID_OK, "menu_commands_saved_box");
  Command(IDM_SAVE_AS);

  std::string expected;
  // Built from the stored lines and not from the text written above, so the comparison holds
  // however the console stored the tab or broke the lines.
  for (LineNode* line = standardIo->firstLine; line; line = line->next) expected += std::string(line->text) + "\r\n";
  EXPECT_EQ(FileBytes(path), expected);
  EXPECT_NE(expected.find("100% %s %n %d\\n\r\n"), std::string::npos) << "format characters are data";
  // Twelve bytes are the ten letters of "unfinished" plus CR LF: the last line gets its line end
  // although none was written to the console.
  EXPECT_EQ(expected.substr(expected.size() - 12), "unfinished\r\n");
  EXPECT_EQ(seen.title, "Save File Name Selection");
  HWND menuBar = WinWindowFromID(hwndMainFrame, FID_MENU);
  EXPECT_EQ(seen.owner, menuBar);
  EXPECT_EQ(result.caption, path);
  EXPECT_EQ(result.text, "Data saved to file");
  EXPECT_EQ(result.owner, menuBar);
  EXPECT_EQ(result.icon, "");
  EXPECT_TRUE(result.active) << "the box after the file dialog is in front";
  EXPECT_NE(standardIo->firstLine, nullptr) << "the console keeps its text";
}

TEST_F(MenuCommands, SaveAsOfAnEmptyConsoleWritesAnEmptyFile) {
  ShownBox result;
  const std::string path = directory + "/empty.txt";
  EXPECT_EQ(SaveAs(path, &result), "");
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(result.text, "Data saved to file");
}

TEST_F(MenuCommands, SaveAsWritesAllOfALargeConsole) {
  std::string text;
  // A line is 38 characters plus its number. The numbers have 10 + 180 + 2700 + 8000 = 10890
  // digits, so 3000 lines with CR LF make 114000 + 10890 + 6000 = 130890 bytes.
  for (int i = 0; i < 3000; ++i) text += std::to_string(i) + " 0123456789 abcdefghijklmnopqrstuvwxyz\n";
  Write(text);
  ShownBox result;
  std::string saved = SaveAs(directory + "/large.txt", &result);
  std::string expected;
  for (LineNode* line = standardIo->firstLine; line; line = line->next) expected += std::string(line->text) + "\r\n";
  // Makes sure the text is really large: 65534 + 32767 = 98301 bytes. Copy stops at 65534, and
  // Save As must not.
  EXPECT_GT(expected.size(), 65534u + 65534u / 2);
  EXPECT_EQ(saved.size(), expected.size());
  // Compared inside EXPECT_TRUE because a failing EXPECT_EQ would print both long strings.
  EXPECT_TRUE(saved == expected) << "the file differs from the console's lines";
  EXPECT_EQ(result.text, "Data saved to file");
}

LineClockReading savedClock{1'767'355'200'000, 1'000};
LineClockReading SavedClock() { return savedClock; }

TEST_F(MenuCommands, SaveWithTimesPutsEachLinesTimeInFrontAndSaveAsStaysExact) {
  setenv("TZ", "CET-1", 1);
  tzset();
  SetLineClock(SavedClock);
  standardIo->widthLimit = 12;  // lines of 10 cells: the second one wraps
  Write("first\n");
  savedClock.wallMs += 2'345;
  savedClock.monoMs += 2'345;
  Write("\x1b[31mred\x1b[0m and a wrapped line\nlast");
  ShownBox result;
  const std::string timed = SaveAs(directory + "/timed.txt", &result, IDM_SAVE_WITH_TIMES);
  const std::string exact = SaveAs(directory + "/exact.txt", &result);
  SetLineClock(nullptr);
  unsetenv("TZ");
  tzset();
  EXPECT_EQ(result.text, "Data saved to file");
  EXPECT_EQ(timed,
            "2026-01-02T13:00:00.000+01:00 first\r\n"
            "2026-01-02T13:00:02.345+01:00 \x1b[31mred\x1b[0m and a wrapped line\r\n"
            "2026-01-02T13:00:02.345+01:00 last\r\n");
  EXPECT_EQ(exact, "first\r\n\x1b[31mred\x1b[0m and a wrapped line\r\nlast\r\n");
}

TEST_F(MenuCommands, SaveAsReplacesAnExistingFile) {
  const std::string path = directory + "/old.txt";
  std::ofstream(path) << "old contents that are longer than the new ones\n";
  Write("new\n");
  const ShownBox result = SaveOver(path);
  EXPECT_EQ(FileBytes(path), "new\r\n");
  EXPECT_EQ(result.text, "Data saved to file");
}

// Another user's link in a sticky directory everyone may write to is not
// followed: the box says why, and the file it points at is left alone. A file
// with a second name is saved in place, so both names show the new text.
TEST_F(MenuCommands, SaveAsTellsWhyALinkIsNotFollowedAndKeepsHardLinks) {
  const std::string twin = directory + "/twin.txt", other = directory + "/other-name.txt";
  std::ofstream(twin) << "old text of both names\n";
  ASSERT_EQ(link(twin.c_str(), other.c_str()), 0);
  Write("new\n");
  EXPECT_EQ(SaveOver(twin).text, "Data saved to file");
  EXPECT_EQ(FileBytes(other), "new\r\n") << "the other name kept the old text";

  if (geteuid() != 0 || std::system("setpriv --version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs root and setpriv, to plant a link as another user";
  ASSERT_EQ(chmod(directory.c_str(), 0755), 0);
  const std::string shared = directory + "/shared", secret = directory + "/secret";
  ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  std::ofstream(secret) << "root's settings\n";
  const std::string plant =
      "setpriv --reuid=65534 --regid=65534 --clear-groups ln -s '" + secret + "' '" + shared + "/log.txt'";
  ASSERT_EQ(std::system(plant.c_str()), 0);
  const ShownBox refused = SaveOver(shared + "/log.txt");
  EXPECT_EQ(refused.caption, shared + "/log.txt");
  EXPECT_EQ(refused.text,
            "Error opening file: it is a symbolic link of another user in a directory everyone may write to "
            "(sticky), so it is not followed");
  EXPECT_EQ(FileBytes(secret), "root's settings\n");
}

// A disk that fills up while the text is written: the user is told, and the
// file that was there stays byte for byte, with nothing left beside it. The
// short text fails only when the buffer is written out at the close.
TEST_F(MenuCommands, SaveAsOnAFullDiskKeepsTheOldFile) {
  const std::string disk = directory + "/disk";
  ASSERT_EQ(mkdir(disk.c_str(), 0700), 0);
  // Mounting needs privileges that an ordinary test run lacks, hence the skip. The small tmpfs
  // gives a disk that can be filled without touching the real one.
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "no mounting here";
  const std::string path = disk + "/report.txt";
  // Written before the filler so that it fits. With pages of 4096 bytes it takes five of the
  // disk's sixteen.
  const std::string old(20000, 'o');
  std::ofstream(path, std::ios::binary) << old;
  {
    std::ofstream filler(disk + "/filler", std::ios::binary);
    const std::string block(4096, 'f');
    // Goes on until a write fails because no space is left. The enclosing block then closes the
    // filler, so the disk is already full when the first save starts.
    while (filler.write(block.data(), block.size())) {
    }
  }
  // Ten bytes can wait in a buffer until the close, while 120000 exceed the whole disk and fail
  // during the writing. Both ways must end in the same message and the same untouched file.
  for (size_t bytes : {size_t{10}, size_t{120000}}) {
    ClearLines(standardIo);
    Write(std::string(bytes, 'y') + "\n");
    FileDialogSeen seen;
    ShownBox result;
    ExpectFileDialog(path, &seen, true);
    boxes::ExpectBox(&result);
    Command(IDM_SAVE_AS);
    EXPECT_EQ(result.caption, path) << bytes;
    EXPECT_EQ(result.text, "Error writing file") << bytes;
    EXPECT_TRUE(FileBytes(path) == old) << bytes << ": the old file changed";
    std::vector<std::string> names;
    // A temporary file left behind by the failed save would show up here as a third name. The
    // names are sorted because directory_iterator gives them in no particular order.
    for (const auto& entry : std::filesystem::directory_iterator(disk)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"filler", "report.txt"})) << bytes;
  }
  // Has to happen before TearDown, since the directory cannot be removed while it is a mount
  // point. MNT_DETACH takes it out of the tree even if something still uses it.
  umount2(disk.c_str(), MNT_DETACH);
}

// Only a regular file is written: for anything else the dialog says what the
// name is and stays open for another one. A reader holds the FIFO open, so
// that a write into it would show instead of hanging.
TEST_F(MenuCommands, SaveAsWritesOnlyIntoRegularFiles) {
  const std::string fifo = directory + "/fifo", socketPath = directory + "/socket";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  ASSERT_EQ(bind(sock, (sockaddr*)&address, sizeof address), 0);
  ASSERT_EQ(symlink(fifo.c_str(), (directory + "/link").c_str()), 0);
  Write("text\n");

  const struct {
    std::string path;
    const char* what;
  } cases[] = {{fifo, "a named pipe (FIFO)"},
               {directory + "/link", "a named pipe (FIFO)"},
               {socketPath, "a socket"},
               {"/dev/null", "a character device"}};
  for (const auto& c : cases) {
    ShownBox notice;
    bool dismissed = true;
    boxes::Expect([&](HWND dialog) {
      WinSetWindowText(ChildWithText(dialog, "*.*"), c.path.c_str());
      WinSendMsg(dialog, WM_COMMAND, MPFROMSHORT(DID_OK), MPFROM2SHORT(0, 0));
      dismissed = PmDialogState(dialog)->dismissed;
      if (!dismissed) WinDismissDlg(dialog, DID_CANCEL);
    });
    boxes::ExpectBox(&notice);
    Command(IDM_SAVE_AS);
    EXPECT_FALSE(dismissed) << c.path;
    EXPECT_EQ(notice.text,
              c.path + " is " + c.what + ", not a regular file: text can be saved only into a regular file.");
  }
  char byte;
  EXPECT_LE(read(reader, &byte, 1), 0) << "bytes went into the FIFO";
  close(reader);
  close(sock);
  struct stat st;
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
}

TEST_F(MenuCommands, CancellingTheFileDialogWritesAndShowsNothing) {
  Write("text\n");
  boxes::Expect([](HWND dialog) { WinSendMsg(dialog, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(0, 0)); });
  Command(IDM_SAVE_AS);
  EXPECT_TRUE(std::filesystem::is_empty(directory));
}

TEST_F(MenuCommands, NoActiveConsoleMeansNoCommand) {
  Write("text\n");
  standardIo->flags &= (UCHAR)~CRF_ACTIVE;
  ASSERT_EQ(ActiveConsole(), nullptr);
  Command(IDM_SAVE_AS);  // no dialog: TearDown fails on any
  Command(IDM_COPY);
  Command(IDM_CLEAR);
  EXPECT_NE(standardIo->firstLine, nullptr);
  ASSERT_TRUE(WinOpenClipbrd(hab));
  // SetUp emptied the clipboard, so a zero here shows that Copy put nothing on it.
  EXPECT_EQ(WinQueryClipbrdData(hab, CF_TEXT), 0u);
  WinCloseClipbrd(hab);
  standardIo->flags |= CRF_ACTIVE;
}

std::string ClipboardBytes(HAB anchor, size_t* blockText = nullptr) {
  EXPECT_TRUE(WinOpenClipbrd(anchor));
  const char* text = (const char*)WinQueryClipbrdData(anchor, CF_TEXT);
  std::string bytes = text ? std::string(text) : std::string("<none>");
  if (blockText && text) *blockText = bytes.size();
  WinCloseClipbrd(anchor);
  return bytes;
}

TEST_F(MenuCommands, CopyOfAnEmptyConsoleIsASingleNul) {
  Command(IDM_COPY);
  EXPECT_EQ(ClipboardBytes(hab), "");
  EXPECT_EQ(HeadlessClipboard(), "");
}

TEST_F(MenuCommands, CopyPutsTheLinesOnTheClipboard) {
  Write("one\ntwo 100%\nunfinished");
  Command(IDM_COPY);
  EXPECT_EQ(ClipboardBytes(hab), "one\r\ntwo 100%\r\nunfinished\r\n");
  EXPECT_EQ(HeadlessClipboard(), "one\r\ntwo 100%\r\nunfinished\r\n");
}

// 52 bytes a line with CR LF: 1260 lines make 65520 bytes, the 1261st would
// pass 65534, so it and every later line stay off the clipboard.
TEST_F(MenuCommands, CopyTakesOnlyTheWholeLinesThatFit) {
  ASSERT_GT(standardIo->widthLimit, 52) << "the lines must not wrap";
  auto numbered = [](int i, size_t length) {
    // The number must not be longer than length, or the unsigned subtraction would wrap. Here it
    // has at most four digits against 50, and the number at the front tells which line is missing
    // if the texts differ.
    std::string number = std::to_string(i);
    return number + std::string(length - number.size(), '.');
  };
  std::string text;
  for (int i = 0; i < 1300; ++i) text += numbered(i, 50) + "\n";
  Write(text);
  Command(IDM_COPY);
  std::string copied = ClipboardBytes(hab);
  std::string expected;
  for (int i = 0; i < 1260; ++i) expected += numbered(i, 50) + "\r\n";
  EXPECT_EQ(copied.size(), 65520u);
  EXPECT_TRUE(copied == expected) << "the clipboard's text differs";

  // A last line that ends exactly at 65534 bytes still fits.
  ClearConsole(standardIo);
  text.clear();
  for (int i = 0; i < 1260; ++i) text += numbered(i, 50) + "\n";
  // 1260 lines of 52 bytes are 65520, and "twelve chars" with CR LF adds 14, which gives 65534.
  // "next" would need six more and stays off.
  Write(text + "twelve chars\nnext\n");
  Command(IDM_COPY);
  copied = ClipboardBytes(hab);
  EXPECT_EQ(copied.size(), 65534u);
  EXPECT_EQ(copied.substr(copied.size() - 14), "twelve chars\r\n");
}

// The clipboard is held elsewhere: nothing changes, and the block made for
// it is given back rather than left behind.
// What leaves the program: Save As writes the bytes received, control
// sequences included, and a line the store wrapped at the width comes out
// whole; Copy gives the text as shown, with the same whole lines.
TEST_F(MenuCommands, ExportsKeepWrappedLinesWholeAndSaveAsKeepsTheSequences) {
  const size_t longest = static_cast<size_t>(standardIo->widthLimit - 2);
  std::string path(2 * longest + 40, 'p');
  path.replace(path.size() - 20, 20, "/crt/routes.cpp.o");
  Write("[ 50%] \x1b[32mBuilding CXX object\x1b[0m " + path + "\n\x1b[1;31merror:\x1b[0m x\n");
  ASSERT_NE(standardIo->firstLine->next->next, nullptr) << "the long line was wrapped";
  ShownBox result;
  EXPECT_EQ(SaveAs(directory + "/build.log", &result),
            "[ 50%] \x1b[32mBuilding CXX object\x1b[0m " + path + "\r\n\x1b[1;31merror:\x1b[0m x\r\n");
  EXPECT_EQ(result.text, "Data saved to file");
  Command(IDM_COPY);
  EXPECT_EQ(ClipboardBytes(hab), "[ 50%] Building CXX object " + path + "\r\nerror: x\r\n");
}

// With a selection, Edit > Copy copies it (as the copy keys do); without
// one, the whole text.
TEST_F(MenuCommands, CopyCopiesTheSelectionWhenThereIsOne) {
  const size_t longest = static_cast<size_t>(standardIo->widthLimit - 2);
  const std::string wrapped = std::string(longest, 'a') + "bcd";
  Write("one \x1b[31mtwo\x1b[0m three\n" + wrapped + "\nlast\n");
  SelectionPress(standardIo, {1, 4}, 1, false);
  SelectionDrag(standardIo, {3, 3});
  ASSERT_TRUE(SelectionRelease(standardIo));
  Command(IDM_COPY);
  EXPECT_EQ(ClipboardBytes(hab), "two three\n" + wrapped);
  EndSelection(standardIo);
  Command(IDM_COPY);
  EXPECT_EQ(ClipboardBytes(hab), "one two three\r\n" + wrapped + "\r\nlast\r\n");
}

// The clipboard is held elsewhere: nothing changes, and the block made for
// it is given back rather than left behind.
TEST_F(MenuCommands, CopyWithTheClipboardBusyReleasesItsBlock) {
  Write("first\n");
  Command(IDM_COPY);
  Write("second\n");
  ASSERT_TRUE(WinOpenClipbrd(hab));
  // Counted after the first copy, whose block rightly stays on the clipboard, so an unchanged
  // count means that only the second copy's block is gone.
  const int before = SharedBlocks();
  Command(IDM_COPY);
  EXPECT_EQ(SharedBlocks(), before);
  // The console holds both lines by now; a copy that got through would have read
  // "first\r\nsecond\r\n".
  EXPECT_EQ(std::string((const char*)WinQueryClipbrdData(hab, CF_TEXT)), "first\r\n");
  WinCloseClipbrd(hab);
}

TEST_F(MenuCommands, ClearEmptiesTheConsoleAndBlanksItsWindow) {
  Write("one\ntwo\nthree");
  Command(IDM_CLEAR);
  EXPECT_EQ(standardIo->firstLine, nullptr);
  EXPECT_EQ(standardIo->lineCount, 1u);
  EXPECT_EQ(standardIo->topLine, 1);
  EXPECT_EQ(standardIo->editLength, 0);
  // Every row of the image (each row's bytes are followed by its colours).
  const size_t columns = (size_t)standardIo->columns;
  for (LONG r = 0; r < standardIo->rows; ++r)
    EXPECT_EQ(std::string(ImageRow(&standardIo->screenImage, r + 1), columns), std::string(columns, ' '))
        << "row " << r + 1;
  boxes::SaveScreenshot("menu_commands_cleared");
  Write("after\n");
  EXPECT_EQ(std::string(standardIo->firstLine->text), "after");
}

TEST_F(MenuCommands, AboutShowsTheStoredTexts) {
  ShownBox shown;
  boxes::ExpectBox(&shown);
  Command(IDM_ABOUT);
  EXPECT_EQ(shown.caption, AboutCaption);
  EXPECT_EQ(shown.caption, "About KESTRA Default Windowing System") << "the built-in caption";

  // Replaces the stored texts, so the check of the built-in caption has to come before it.
  hooks::SetAboutText("The Vellix Interface V1.0", "Usage: MYPROGRAM >\\PIPE\\VELLIX");
  boxes::ExpectBox(&shown, MBID_OK, "menu_commands_about");
  Command(IDM_ABOUT);
  EXPECT_EQ(shown.caption, "The Vellix Interface V1.0");
  EXPECT_EQ(shown.text, "Usage: MYPROGRAM >\\PIPE\\VELLIX");
  EXPECT_EQ(shown.icon, "#" + std::to_string(SPTR_ICONINFORMATION));
  EXPECT_EQ(shown.owner, hwndMainClient);
  EXPECT_TRUE(shown.active) << "a second box is in front like the first";
}

// The console takes every key it is given, yet Alt with a menu's mnemonic
// still opens that menu on its first item; Return runs it, Down and Return
// the second.
TEST_F(MenuCommands, AltWithAMnemonicOpensTheMenuWhileAConsoleTakesKeys) {
  Write("text\n");
  Pump();
  ASSERT_EQ(WinQueryFocus(HWND_DESKTOP), standardIo->clientWindow);
  KeyQueue = KeyQueueData{};
  std::string title;
  boxes::Expect([&](HWND dialog) {
    title = boxes::WindowText(dialog);
    WinSendMsg(dialog, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(0, 0));
  });
  HeadlessKey(0, 'f', DISPLAY_ALT);
  Pump();
  HeadlessKey(VK_NEWLINE, '\r');
  Pump();
  EXPECT_EQ(title, "Save File Name Selection");
  boxes::Expect([&](HWND dialog) {
    title = boxes::WindowText(dialog);
    WinSendMsg(dialog, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(0, 0));
  });
  HeadlessKey(0, 'f', DISPLAY_ALT);
  Pump();
  HeadlessKey(VK_DOWN, 0);  // past Save With Times As...
  HeadlessKey(VK_DOWN, 0);
  HeadlessKey(VK_NEWLINE, '\r');
  Pump();
  EXPECT_EQ(title, "Set Number Of Lines Between Clears");
  EXPECT_EQ(KeyQueue.writeIndex, KeyQueue.readIndex) << "the menu keys were not queued";
}

}  // namespace
