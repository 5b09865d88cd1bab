// The message pump, the console write's pump, the end-of-program wait and
// the three ways the program ends, on the real window layer and console.
#include <gtest/gtest.h>

#include <string>

#include "child_process.h"
#include "console/registry.h"
#include "hooks/console_hooks.h"
#include "hooks/routes.h"
#include "pm/main_frame.h"
#include "pm/pump.h"
#include "pm_session.h"

namespace {

constexpr ULONG WM_USER_A = WM_USER + 1;
constexpr ULONG WM_USER_B = WM_USER + 2;

ConsoleRecord* standardIo = nullptr;

// Logs the line in progress of "Standard IO" as a dispatch sees it.
void LogLineInProgress(ULONG) { session.log += "line(" + LineText(standardIo, standardIo->lineCount) + ") "; }

// Prints the log when the process ends, after everything else.
void LogAtTheEnd() { Mark(session.log); }
void InChild() { CrtRegisterFinalizer(10, LogAtTheEnd); }

class Pump : public ::testing::Test {
 protected:
  void SetUp() override {
    standardIo = StartLayer();
    ASSERT_NE(standardIo, nullptr);
  }
  void TearDown() override { EndSession(); }
};

// Whether a message for the log window is still queued, and which.
ULONG QueuedForLogWindow() {
  QMSG message;
  return WinPeekMsg(hab, &message, session.window, 0, 0, PM_NOREMOVE) ? message.msg : 0;
}

TEST_F(Pump, DispatchesWhatIsWaitingAndNeverWaits) {
  EXPECT_EQ(PumpMessages(1), 1);
  EXPECT_EQ(session.log, "");
  PostToWindow(WM_USER_A);
  PostToWindow(WM_USER_B);
  EXPECT_EQ(PumpMessages(1), 1);
  EXPECT_EQ(session.log, "dispatch(" + std::to_string(WM_USER_A) + ") dispatch(" + std::to_string(WM_USER_B) + ") ");
  EXPECT_EQ(QueuedForLogWindow(), 0u);
  EXPECT_EQ(Yield(), 1);
}

TEST_F(Pump, QuitWithoutExitOnQuitIsReportedAndLeavesTheRestQueued) {
  PostToWindow(WM_USER_A);
  PostQuit();
  PostToWindow(WM_USER_B);
  const auto endOfProgram = ConsoleHooks.EndOfProgram;
  EXPECT_EQ(PumpMessages(0), 0);
  EXPECT_EQ(session.log, "dispatch(" + std::to_string(WM_USER_A) + ") ");
  EXPECT_EQ(QueuedForLogWindow(), WM_USER_B);
  EXPECT_EQ(ConsoleHooks.EndOfProgram, endOfProgram) << "only an exit empties the slot";
}

// The bytes are in the store before the write's pump dispatches anything,
// and a write and a character make their console the active one first.
TEST_F(Pump, WritesStoreTheirBytesThenPump) {
  session.onDispatch = LogLineInProgress;
  const std::string a = std::to_string(WM_USER_A);
  standardIo->flags &= static_cast<UCHAR>(~CRF_ACTIVE);
  PostToWindow(WM_USER_A);
  EXPECT_EQ(PutChar(standardIo, 'k'), 1);
  EXPECT_EQ(session.log, "dispatch(" + a + ") line(k) ");
  EXPECT_TRUE(standardIo->flags & CRF_ACTIVE);

  session.log.clear();
  standardIo->flags &= static_cast<UCHAR>(~CRF_ACTIVE);
  PostToWindow(WM_USER_A);
  EXPECT_EQ(CrtWrite(1, "ey", 2), 2);
  EXPECT_EQ(session.log, "dispatch(" + a + ") line(key) ");
  EXPECT_TRUE(standardIo->flags & CRF_ACTIVE);

  EXPECT_EQ(WriteConsole(nullptr, "lost", 4), 0);
  EXPECT_EQ(PutChar(nullptr, 'q'), 0);
}

TEST_F(Pump, QuitDuringAConsoleWriteEndsAfterTheTextIsStored) {
  ChildResult r = RunInChild([] {
    InChild();
    session.onDispatch = LogLineInProgress;
    PostToWindow(WM_USER_A);
    PostQuit();
    CrtWrite(1, "shown", 5);
    Mark("returned ");
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 0);
  // No end-of-program wait: the slot was emptied before the exit.
  EXPECT_EQ(r.err, "dispatch(" + std::to_string(WM_USER_A) + ") line(shown) ");
}

// The console's first three lines.
void LogLines() {
  session.log +=
      "lines(" + LineText(standardIo, 1) + "|" + LineText(standardIo, 2) + "|" + LineText(standardIo, 3) + ") ";
}

int MainReturningMinusOne(int, char**) {
  CrtPrintf("last words\n");
  LogLines();
  CloseMainWindowSoon();  // the user closes the window a little later
  return -1;
}

TEST_F(Pump, ReturnFromMainFlushesThenWaitsForTheUser) {
  ChildResult r = RunInChild([] {
    InChild();
    char program[] = "vellix";
    char* argv[] = {program, nullptr};
    CrtStart(1, argv, MainReturningMinusOne);
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, "lines(last words||) close ");
  EXPECT_EQ(r.out, "") << "the text went to the console, not to the system";
}

TEST_F(Pump, ExitWaitsOnlyOnce) {
  ChildResult r = RunInChild([] {
    InChild();
    CrtPrintf("before the wait\n");
    CloseMainWindowSoon();
    EndOfProgram();
    LogLines();
    Mark(ConsoleHooks.EndOfProgram != EmptyConsoleHooks.EndOfProgram ? "slot kept " : "slot emptied ");
    CrtExit(3);  // a second exit does not wait for a second close
  });
  ASSERT_TRUE(r.exited) << "a second wait never ends";
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.err, "slot emptied close lines(before the wait||) ");
}

TEST_F(Pump, WindowProcedurePrintingInsideTheWriteDoesNotRepeatText) {
  ChildResult r = RunInChild([] {
    InChild();
    session.onDispatch = [](ULONG) { CrtPrintf("nested\n"); };
    PostToWindow(WM_USER_A);
    CrtPrintf("outer\n");
    CrtFlush(crtStdout);
    CrtFlush(crtStdout);
    session.onDispatch = nullptr;
    LogLines();
    CloseMainWindowSoon();
    CrtExit(0);
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "dispatch(" + std::to_string(WM_USER_A) + ") lines(outer|nested|) close ");
}

}  // namespace
