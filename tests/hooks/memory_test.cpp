// The console layer's memory with its out-of-memory stop and the failure
// switch. Here rather than beside the console tests: the stop reports through
// the window (the box, the wait for the main window to close), which runs on
// the real window layer here.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "child_process.h"
#include "console/memory.h"
#include "hooks/console_hooks.h"
#include "hooks/routes.h"
#include "pm/main_frame.h"
#include "pm/pump.h"
#include "pm_session.h"

namespace {

void LogAtTheEnd() { Mark(session.log); }

// With the main window: the console layer started, and the user closes the
// window once the box is answered. Without: the window layer alone, and the
// report pm installs when it starts the layer.
void PrepareChild(bool mainWindow) {
  if (mainWindow) {
    if (!StartLayer()) _exit(98);
    session.closeAfterBox = true;
  } else {
    StartWindowing();
    InstallConsoleWindow(ConsoleWindowOps{.ReportOutOfMemory = ReportOutOfMemory});
  }
  CrtRegisterFinalizer(10, LogAtTheEnd);
}

const std::string BOX_WITH_MAIN = "box(main,Out Of Memory!,SYSTEM ERROR) ";
const std::string BOX_WITHOUT_MAIN = "box(none,Out Of Memory!,SYSTEM ERROR) ";

TEST(Memory, BlocksAreZeroedAndResizingKeepsTheContents) {
  auto* block = static_cast<unsigned char*>(ConsoleAlloc(1000));
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(block[i], 0);
  std::memcpy(block, "kept", 5);
  block = static_cast<unsigned char*>(ConsoleResize(block, 100000));
  EXPECT_STREQ(reinterpret_cast<char*>(block), "kept");
  block = static_cast<unsigned char*>(ConsoleResize(block, 3));
  EXPECT_EQ(std::memcmp(block, "kep", 3), 0);
  ConsoleFree(block);
  void* fresh = ConsoleResize(nullptr, 16);
  ASSERT_NE(fresh, nullptr);
  ConsoleFree(fresh);
}

TEST(Memory, OutOfMemoryShowsTheBoxAndEndsOnceTheWindowIsClosed) {
  struct Case {
    const char* name;
    void (*fail)();
  };
  for (const Case& c :
       {Case{"zero-byte alloc", [] { ConsoleAlloc(0); }}, Case{"zero-byte resize", [] { ConsoleResize(nullptr, 0); }},
        Case{"switch", [] {
               ConsoleFailAllocationAfter(3);
               ConsoleAlloc(8);
               ConsoleResize(nullptr, 8);
               Mark("two fine ");
               ConsoleAlloc(8);
             }}}) {
    ChildResult r = RunInChild([&c] {
      PrepareChild(true);
      c.fail();
      Mark("returned ");
    });
    ASSERT_TRUE(r.exited) << c.name;
    EXPECT_EQ(r.exitCode, 1) << c.name << ": the stop is a failure a script must see";
    const std::string before = std::string(c.name) == "switch" ? "two fine " : "";
    EXPECT_EQ(r.err, before + BOX_WITH_MAIN + "close ") << c.name;
  }
}

TEST(Memory, OutOfMemoryBeforeTheMainWindowEndsAtOnce) {
  ChildResult r = RunInChild([] {
    PrepareChild(false);
    ConsoleAlloc(0);
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, BOX_WITHOUT_MAIN);
}

// Whatever ends the program during the stop's wait (here an exit asked for
// with 0, as a close request from outside would), it ends with status 1.
TEST(Memory, AnyExitDuringTheOutOfMemoryWaitGivesOne) {
  ChildResult r = RunInChild([] {
    PrepareChild(true);
    session.closeAfterBox = false;
    PostToWindow(WM_USER);
    session.onDispatch = [](ULONG) {
      Mark("exit(0) ");
      CloseMainWindowSoon();  // ends the end-of-program wait that exit runs
      CrtExit(0);
    };
    ConsoleAlloc(0);
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "exit(0) " + BOX_WITH_MAIN + "dispatch(" + std::to_string(WM_USER) + ") close ");
}

// The heap running out in an allocation outside the layer (a real limit on
// the address space) does not end the program with an uncaught bad_alloc:
// that allocation goes through, and the layer's next one makes the stop.
TEST(Memory, TheHeapExhaustedOutsideTheLayerReachesTheStop) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs terabytes of address space: a limit on it says nothing";
#endif
  ChildResult r = RunInChild([] {
    PrepareChild(true);
    ConsoleFree(ConsoleAlloc(8));
    std::vector<std::unique_ptr<char[]>> held;
    try {
      rlimit limit{static_cast<rlim_t>(AddressSpaceBytes() + (8 << 20)), RLIM_INFINITY};
      setrlimit(RLIMIT_AS, &limit);
      for (int i = 0; i < 100000; ++i) {
        held.push_back(std::make_unique<char[]>(64 * 1024));
        ConsoleFree(ConsoleAlloc(8));
      }
      Mark("no limit reached ");
    } catch (const std::bad_alloc&) {
      Mark("bad_alloc ");
    }
    _exit(3);
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, BOX_WITH_MAIN + "close ");
}

// The switch read from the environment needs a process that has not
// allocated yet: the test runs itself again, fresh.
TEST(Memory, FailureSwitchFromTheEnvironment) {
  if (std::getenv("VELLIX_HOOKS_TEST_CHILD")) {
    PrepareChild(false);
    ConsoleAlloc(1);
    Mark("first ");
    ConsoleAlloc(1);
    Mark("second ");
    return;
  }
  ChildResult r = RunInChild([] {
    setenv("VELLIX_HOOKS_TEST_CHILD", "1", 1);
    setenv("VELLIX_FAIL_ALLOC_AFTER", "2", 1);
    execl("/proc/self/exe", "test_hooks", "--gtest_filter=Memory.FailureSwitchFromTheEnvironment", nullptr);
    _exit(99);
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "first " + BOX_WITHOUT_MAIN);
}

}  // namespace
