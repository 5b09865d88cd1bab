// A trickle sleeps: a loop shaped like the relay's (pump the queue, peek the
// pipe, read what is there, scroll a window per line as the console does)
// serving a client that writes a line now and then goes to sleep as soon as
// a line is taken and shown, instead of polling on until a run of empty polls
// or a tick of the coarse clock is over. Counted in passes of the loop, not
// in time, so a loaded machine does not change the verdict.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include "doscalls/idle_wait.h"
#include "pm_fixture.h"

namespace {

class TrickleWait : public PmTest {
 protected:
  void SetUp() override {
    PmTest::SetUp();
    signal(SIGPIPE, SIG_IGN);
    std::string dirTemplate = testing::TempDir() + "vellix-trickle-XXXXXX";
    char* dir = dirTemplate.data();
    ASSERT_TRUE(mkdtemp(dir));
    setenv("OS2_PIPE_DIR", (std::string(dir) + "/pipe").c_str(), 1);
    fifo = std::string(dir) + "/pipe/VELLIX";
    ASSERT_EQ(DosCreateNPipe("\\PIPE\\VELLIX", &pipe, NP_ACCESS_INBOUND | NP_NOINHERIT,
                             NP_NOWAIT | NP_TYPE_BYTE | NP_READMODE_BYTE | 1, 81, 81, 0),
              NO_ERROR);
    ASSERT_TRUE(WinRegisterClass(hab, "TRICKLE", WinDefWindowProc, 0, 0));
    window = WinCreateWindow(HWND_DESKTOP, "TRICKLE", "", WS_VISIBLE, 10, 10, 300, 200, 0, HWND_TOP, 1, 0, 0);
    ASSERT_TRUE(window);
    Pump();
  }
  void TearDown() override {
    if (pipe) DosClose(pipe);
    unsetenv("OS2_PIPE_DIR");
    PmTest::TearDown();
  }
  // The program's pump: dispatches what is waiting and never means to wait
  // (the fixture's Pump stands for a program gone idle instead).
  void ProgramPump() {
    QMSG m;
    while (WinPeekMsg(hab, &m, 0, 0, 0, PM_NOREMOVE)) {
      if (!WinGetMsg(hab, &m, 0, 0, 0)) break;
      WinDispatchMsg(hab, &m);
    }
  }
  struct Served ServeTrickle(int lines, bool scrollPerLine);
  std::string fifo;
  HPIPE pipe = 0;
  HWND window = 0;
};

// Read system calls this thread has made (the kernel's count).
uint64_t ReadCalls() {
  std::ifstream io("/proc/thread-self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "syscr:") return value;
  return 0;
}

// What serving a client that writes `lines` lines 3 ms apart cost the loop;
// with `scrollPerLine` the window scrolls at each line, else its drawing waits
// for the frame, as the console's does.
struct Served {
  bool done = false;
  std::string received;
  long passes = 0;
  uint64_t sleeps = 0;
  uint64_t reads = 0;
};

Served TrickleWait::ServeTrickle(int lines, bool scrollPerLine) {
  Served served;
  std::atomic<bool> done{false};
  std::thread client([&] {
    const int fd = open(fifo.c_str(), O_WRONLY);
    for (int i = 0; i < lines && fd >= 0; ++i) {
      usleep(3000);
      const std::string line = "line " + std::to_string(i) + "\n";
      [[maybe_unused]] ssize_t n = write(fd, line.data(), line.size());
    }
    usleep(3000);
    done = true;
    if (fd >= 0) close(fd);
  });
  // A fault must fail the test, not hang it.
  const int deadline = IdleAddDeadline(IdleNowMillis() + 20000);
  const int64_t limit = IdleNowMillis() + 20000;
  DosConnectNPipe(pipe);
  const uint64_t sleepsBefore = IdleSleepCount();
  const uint64_t readsBefore = ReadCalls();
  ULONG state = NP_STATE_LISTENING;
  while (state != NP_STATE_CLOSING && IdleNowMillis() < limit) {
    ++served.passes;
    ProgramPump();
    char buffer[81] = {};
    ULONG peeked = 0;
    AVAILDATA available = {};
    DosPeekNPipe(pipe, buffer, sizeof buffer, &peeked, &available, &state);
    if (state != NP_STATE_CONNECTED && state != NP_STATE_CLOSING) continue;
    ULONG read = 0;
    DosRead(pipe, buffer, 80, &read);
    for (ULONG i = 0; i < read && scrollPerLine; ++i)
      if (buffer[i] == '\n')  // a line committed: the view scrolls by a row
        WinScrollWindow(window, 0, 16, nullptr, nullptr, NULLHANDLE, nullptr, SW_INVALIDATERGN);
    served.received.append(buffer, read);
  }
  served.reads = ReadCalls() - readsBefore;
  IdleRemoveDeadline(deadline);
  client.join();
  served.sleeps = IdleSleepCount() - sleepsBefore;
  served.done = done.load();
  return served;
}

TEST_F(TrickleWait, EachLineCostsAFewPassesAndAtMostAFewSleeps) {
  constexpr int kLines = 40;
  const Served served = ServeTrickle(kLines, true);
  const long passes = served.passes;
  const uint64_t sleeps = served.sleeps;
  ASSERT_TRUE(served.done);
  EXPECT_EQ(served.received.substr(0, 7), "line 0\n");
  EXPECT_NE(served.received.find("line 39\n"), std::string::npos);
  // A line: the pass that reads it, the pass that finds the pipe empty and
  // sleeps, perhaps a pass for the frame it is shown in. Polling on for a run
  // of empty polls took 30 and more.
  EXPECT_LE(passes, kLines * 8) << passes << " passes for " << kLines << " lines";
  // The line's own wake-up and the frame's; a wait that cannot sleep makes none.
  EXPECT_GE(sleeps, static_cast<uint64_t>(kLines / 2));
  EXPECT_LE(sleeps, static_cast<uint64_t>(kLines * 4));
}

// The same over a FIFO: a line costs the read that takes it. The peek that
// finds the FIFO empty lets the wait's poll be its look, and nothing asks
// inotify or the FIFO again while the poll has seen them empty.
class TrickleWaitFifo : public TrickleWait {
 protected:
  void SetUp() override {
    setenv("OS2_PIPE", "fifo", 1);
    TrickleWait::SetUp();
  }
  void TearDown() override {
    TrickleWait::TearDown();
    unsetenv("OS2_PIPE");
  }
};

TEST_F(TrickleWaitFifo, EachLineCostsAboutOneRead) {
  constexpr int kLines = 40;
  const Served served = ServeTrickle(kLines, false);
  ASSERT_TRUE(served.done);
  EXPECT_NE(served.received.find("line 39\n"), std::string::npos);
  EXPECT_EQ(std::count(served.received.begin(), served.received.end(), '\n'), kLines);
  EXPECT_LE(served.reads, static_cast<uint64_t>(kLines * 3 / 2)) << served.reads << " reads for " << kLines << " lines";
}

}  // namespace
