// The message pump, the console write's pump, the end-of-program wait and
// the three ways the program ends.
#include <gtest/gtest.h>

#include <string>

#include "child_process.h"
#include "hooks/console_hooks.h"
#include "hooks/routes.h"
#include "pm/pump.h"
#include "pm_stand_ins.h"

namespace {

constexpr ULONG WM_USER_A = 0x1001;
constexpr ULONG WM_USER_B = 0x1002;

ConsoleRecord standardIo{};
ConsoleRecord* FindStandardIo(LONG handle) { return handle >= 0 && handle <= 2 ? &standardIo : nullptr; }

// Prints the log when the process ends, after everything else.
void LogAtTheEnd() { Mark(fakePm.log); }

void InstallForChild() {
  ResetFakePm();
  ConsoleHooks.FindConsole = FindStandardIo;
  ConsoleHooks.WriteConsole = WriteConsole;
  ConsoleHooks.EndOfProgram = EndOfProgram;
  ConsoleHooks.Yield = Yield;
  JoinConsoleRoutes();
  standardIo.flags = CRF_ACTIVE;
  CrtRegisterFinalizer(10, LogAtTheEnd);
}

class Pump : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConsoleHooks();
    ResetFakePm();
  }
  void TearDown() override { ResetConsoleHooks(); }
};

TEST_F(Pump, DispatchesWhatIsWaitingAndNeverWaits) {
  EXPECT_EQ(PumpMessages(1), 1);
  EXPECT_EQ(fakePm.log, "");
  PostFake(WM_USER_A);
  PostFake(WM_USER_B);
  EXPECT_EQ(PumpMessages(1), 1);
  EXPECT_EQ(fakePm.log, "get(4097) dispatch(4097) get(4098) dispatch(4098) ");
  EXPECT_TRUE(fakePm.queue.empty());
  EXPECT_EQ(Yield(), 1);
}

TEST_F(Pump, QuitWithoutExitOnQuitIsReportedAndLeavesTheRestQueued) {
  ConsoleHooks.EndOfProgram = EndOfProgram;
  PostFake(WM_USER_A);
  PostFake(WM_QUIT);
  PostFake(WM_USER_B);
  EXPECT_EQ(PumpMessages(0), 0);
  EXPECT_EQ(fakePm.log, "get(4097) dispatch(4097) get(42) ");
  EXPECT_EQ(fakePm.queue.size(), 1u);
  EXPECT_EQ(ConsoleHooks.EndOfProgram, &EndOfProgram) << "only an exit empties the slot";
}

TEST_F(Pump, QuitDuringAConsoleWriteEndsAfterTheTextIsStored) {
  ChildResult r = RunInChild([] {
    InstallForChild();
    PostFake(WM_USER_A);
    PostFake(WM_QUIT);
    CrtWrite(1, "shown", 5);
    Mark("returned ");
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 0);
  // No end-of-program wait: the slot was emptied before the exit.
  EXPECT_EQ(r.err, "text(shown) get(4097) dispatch(4097) get(42) ");
}

TEST_F(Pump, PutCharStoresOneByteThenPumps) {
  ConsoleRecord console{};
  PostFake(WM_USER_A);
  EXPECT_EQ(PutChar(&console, 'k'), 1);
  EXPECT_EQ(fakePm.log, "activate text(k) get(4097) dispatch(4097) ");
}

int MainReturningMinusOne(int, char**) {
  CrtPrintf("last words\n");
  fakePm.quitAfterEmptyPeeks = 3;  // the user closes the window a little later
  return -1;
}

TEST_F(Pump, ReturnFromMainFlushesThenWaitsForTheUser) {
  ChildResult r = RunInChild([] {
    InstallForChild();
    char program[] = "vellix";
    char* argv[] = {program, nullptr};
    CrtStart(1, argv, MainReturningMinusOne);
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, "text(last words\r\n) get(42) ");
  EXPECT_EQ(r.out, "") << "the text went to the console, not to the system";
}

TEST_F(Pump, ExitWaitsOnlyOnce) {
  ChildResult r = RunInChild([] {
    InstallForChild();
    fakePm.quitAfterEmptyPeeks = 2;
    EndOfProgram();
    Mark(ConsoleHooks.EndOfProgram != EmptyConsoleHooks.EndOfProgram ? "slot kept " : "slot emptied ");
    CrtExit(3);  // a second exit does not wait for a second quit
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.err, "slot emptied get(42) ");
}

TEST_F(Pump, WindowProcedurePrintingInsideTheWriteDoesNotRepeatText) {
  ChildResult r = RunInChild([] {
    InstallForChild();
    fakePm.onDispatch = [](const QMSG&) { CrtPrintf("nested\n"); };
    PostFake(WM_USER_A);
    CrtPrintf("outer\n");
    CrtFlush(crtStdout);
    CrtFlush(crtStdout);
    fakePm.quitAfterEmptyPeeks = 1;
    CrtExit(0);
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.err, "text(outer\r\n) get(4097) dispatch(4097) text(nested\r\n) get(42) ");
}

}  // namespace
