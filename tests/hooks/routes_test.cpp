// The hook table's entry points and the write, open, close and exit routes,
// with the table empty and with slots filled by fakes of the console layer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "child_process.h"
#include "hooks/console_hooks.h"
#include "hooks/routes.h"

namespace {

// The console FakeFind gives for handles 0 to 2; the fakes compare addresses with it and with the
// other record to tell which console a route passed them.
ConsoleRecord standardIo{};
ConsoleRecord opened{};
// Log of the fakes' calls in order. Tests compare it whole, so an extra, missing or reordered call
// fails them.
std::string calls;

// A null result stands for a handle that no console owns, and the routes must then leave it to the
// system.
ConsoleRecord* FakeFind(LONG handle) {
  calls += "find(" + std::to_string(handle) + ") ";
  if (handle >= 0 && handle <= 2) return &standardIo;
  if (handle == 50) return &opened;
  return nullptr;
}
void FakeRemove(LONG handle) { calls += "remove(" + std::to_string(handle) + ") "; }
// Reads handles as LONG until -1, so a caller must pass that type and end the list with -1. A null
// title is logged as "none": opening handle 5 without a title gives "open(none,5) ".
int FakeOpen(const char* title, ...) {
  va_list handles;
  va_start(handles, title);
  calls += std::string("open(") + (title ? title : "none");
  for (LONG h = va_arg(handles, LONG); h != -1; h = va_arg(handles, LONG)) calls += "," + std::to_string(h);
  va_end(handles);
  calls += ") ";
  return 1;
}
int FakeCloseMarked(ConsoleRecord* console) {
  calls += std::string("closeMarked(") + (console == &opened ? "opened" : "standardIo") + ") ";
  return 0;
}
// Reports all bytes as taken. The "elsewhere " prefix makes a write that reaches the wrong console
// fail the log comparison.
int FakeWrite(ConsoleRecord* console, const char* bytes, ULONG count) {
  calls += std::string(console == &standardIo ? "" : "elsewhere ") + "text(" + std::string(bytes, count) + ") ";
  return static_cast<int>(count);
}
// Returns 7 so that a result handed back from the slot differs from the 0 of an empty slot or an
// unknown handle.
int FakeTitle(ConsoleRecord* console, const char* title) {
  calls += std::string("title(") + (console == &standardIo ? "standardIo" : "?") + "," + title + ") ";
  return 7;
}

class Routes : public ::testing::Test {
 protected:
  // The hook table, the log and both records are globals, so each test starts by putting them
  // back.
  void SetUp() override {
    ResetConsoleHooks();
    calls.clear();
    standardIo = ConsoleRecord{};
    standardIo.flags = CRF_ACTIVE;
    opened = ConsoleRecord{};
    std::string dirTemplate = testing::TempDir() + "vellix-hooks-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable buffer; the member keeps
    // its own copy of the path.
    char* dir = dirTemplate.data();
    directory = mkdtemp(dir);
  }
  void TearDown() override { ResetConsoleHooks(); }

  // MarkDeleteOnClose is left unfilled, which the last test relies on.
  void FillSlots() {
    ConsoleHooks.FindConsole = FakeFind;
    ConsoleHooks.RemoveHandle = FakeRemove;
    ConsoleHooks.OpenConsole = FakeOpen;
    ConsoleHooks.CloseMarkedConsole = FakeCloseMarked;
    ConsoleHooks.SetConsoleTitle = FakeTitle;
    ConsoleHooks.WriteConsole = FakeWrite;
    JoinConsoleRoutes();
  }

  std::string directory;
};

TEST_F(Routes, EmptyTableFallsBackToTheSystemEverywhere) {
  JoinConsoleRoutes();
  EXPECT_EQ(hooks::SetAboutText("c", "t"), 0);
  EXPECT_EQ(hooks::SetAppTitle("t"), 0);
  EXPECT_EQ(hooks::SetConsoleTitle(0, "t"), 0);
  EXPECT_EQ(hooks::MarkDeleteOnClose(0), 0);
  EXPECT_EQ(hooks::Yield(), 0);
  EXPECT_EQ(hooks::ShutDown(), 0);

  const std::string path = directory + "/out";
  const int h = CrtOpen(path.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(h, 0);
  EXPECT_EQ(CrtWrite(h, "plain", 5), 5);
  EXPECT_EQ(CrtClose(h), 0);
  EXPECT_EQ(ReadWholeFile(path), "plain");
  // There is no O_CREAT and no file named con is made first, yet a handle is expected although the
  // table cannot make a console.
  const int con = CrtOpen("con", O_WRONLY, 0);
  ASSERT_GE(con, 0);
  CrtClose(con);

  ChildResult r = RunInChild([] {
    JoinConsoleRoutes();
    // No line end follows, so the text reaches the output only if the exit flushes it.
    CrtPrintf("bye");
    CrtExit(5);
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_EQ(r.out, "bye");
}

TEST_F(Routes, WritesOfAConsolesHandleGoToTheConsoleOnly) {
  FillSlots();
  // Handle 1 is owned; the system's handle 1 must not see these bytes.
  EXPECT_EQ(CrtWrite(1, "abc\r\n", 5), 5);
  EXPECT_EQ(calls, "find(1) text(abc\r\n) ");
  EXPECT_EQ(CrtWrite(1, "x", 1), 1);
  // The log was not cleared, so it holds both writes: one lookup and one text call for each.
  EXPECT_EQ(calls, "find(1) text(abc\r\n) find(1) text(x) ");

  const std::string path = directory + "/unowned";
  const int h = CrtOpen(path.c_str(), O_WRONLY | O_CREAT, 0600);
  EXPECT_EQ(CrtWrite(h, "sys", 3), 3);
  CrtClose(h);
  EXPECT_EQ(ReadWholeFile(path), "sys");
}

// The system's handle 1 is a file here. The console owns it, and a console is
// a character device, so a short line reaches the window at its line end
// instead of waiting in a 4096-byte buffer.
TEST_F(Routes, StandardOutputOwnedByAConsoleReachesItAtEachLineEnd) {
  ChildResult r = RunInChild([this] {
    FillSlots();
    CrtPrintf("short line\n");
    // The printed "\n" must arrive as "\r\n".
    const bool arrived = calls.find("text(short line\r\n)") != std::string::npos;
    CrtPrintf("and a partial one");
    const bool held = calls.find("partial") == std::string::npos;
    // _exit skips the flush of the partial line, and the child's log is lost with it, so the
    // verdict travels in the exit status.
    _exit(arrived && held ? 0 : 1);
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 0) << "log of the child is not visible; 1 means the line did not arrive at its end";
  EXPECT_EQ(r.out, "") << "the system's handle 1 must not see console text";
}

TEST_F(Routes, OpeningTheConsoleDeviceMakesAConsole) {
  FillSlots();
  // The names that are not the device create ordinary files, which land in the temporary
  // directory.
  ASSERT_EQ(chdir(directory.c_str()), 0);
  struct Case {
    const char* name;
    bool console;
  };
  // Leading spaces and letter case do not matter, but a trailing space, a drive or a missing first
  // backslash makes the name an ordinary file.
  for (const Case& c :
       {Case{"con", true}, Case{"CON", true}, Case{"  cOn", true}, Case{"\\dev\\con", true}, Case{" \\DEV\\Con", true},
        Case{"con ", false}, Case{"c:con", false}, Case{"\\dev\\con2", false}, Case{"dev\\con", false},
        Case{"xcon", false}, Case{"\\dir\\con", false}}) {
    calls.clear();
    const int h = CrtOpen(c.name, O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(h, 0) << c.name;
    EXPECT_EQ(calls, c.console ? "open(none," + std::to_string(h) + ") " : "") << "\"" << c.name << "\"";
    ConsoleHooks.CloseMarkedConsole = EmptyConsoleHooks.CloseMarkedConsole;  // keep the close out of the log
    CrtClose(h);
    ConsoleHooks.CloseMarkedConsole = FakeCloseMarked;
  }
  calls.clear();
  ConsoleHooks.OpenConsole = FakeOpen;
  EXPECT_EQ(CrtOpen("/nonexistent-dir/con", O_WRONLY, 0), -1);
  EXPECT_EQ(calls, "");
}

TEST_F(Routes, ClosingFindsTheOwnerBeforeRemovingTheHandle) {
  FillSlots();
  const int h = open("/dev/null", O_WRONLY);
  ASSERT_GE(h, 0);
  // Puts an open system handle at 50, the number FakeFind maps to the second record.
  ASSERT_GE(dup2(h, 50), 0);
  close(h);
  EXPECT_EQ(CrtClose(50), 0);
  EXPECT_EQ(calls, "find(50) remove(50) closeMarked(opened) ");

  calls.clear();
  const int unowned = open("/dev/null", O_WRONLY);
  EXPECT_EQ(CrtClose(unowned), 0);
  // The handle is removed even without an owner, but with no console found there is nothing to
  // close.
  EXPECT_EQ(calls, "find(" + std::to_string(unowned) + ") remove(" + std::to_string(unowned) + ") ");

  calls.clear();
  EXPECT_EQ(CrtClose(50), -1);  // a failed close touches no console
  EXPECT_EQ(calls, "");
}

TEST_F(Routes, EntryPointsFindTheConsoleByHandle) {
  FillSlots();
  EXPECT_EQ(hooks::SetConsoleTitle(0, "Text Console"), 7);
  EXPECT_EQ(calls, "find(0) title(standardIo,Text Console) ");
  calls.clear();
  // With no console for handle 9 the title slot is not called.
  EXPECT_EQ(hooks::SetConsoleTitle(9, "nobody"), 0);
  EXPECT_EQ(calls, "find(9) ");
  EXPECT_EQ(hooks::MarkDeleteOnClose(0), 0) << "its slot is empty";
}

}  // namespace
