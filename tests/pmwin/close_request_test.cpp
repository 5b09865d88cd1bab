// A close request from outside (SIGTERM, SIGINT, SIGHUP) ends a program with
// a window within about a second, with exit code 0, whatever it is blocked
// in: a message box's modal loop, or an open that never completes (a FIFO no
// one writes to). The program runs in a forked child under the run-time's own
// start-up, on the headless display.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "frame_flags.h"
#include "os2.h"

namespace {

std::string fifoPath;
int readyPipe = -1;

MRESULT EXPENTRY PlainProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

HWND MakeMainWindow(HAB hab) {
  WinRegisterClass(hab, "CLOSEME", PlainProc, 0, 0);
  ULONG fcf = MAIN_FRAME_FCF;
  HWND client = NULLHANDLE;
  HWND frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fcf, "CLOSEME", "main", 0, 0, 0, &client);
  WinSetActiveWindow(HWND_DESKTOP, frame);
  return frame;
}

void SayReady() {
  const char byte = 1;
  [[maybe_unused]] ssize_t n = write(readyPipe, &byte, 1);
}

// After the box ends (the quit message ends its loop) the program's own loop
// takes the quit again, as the relay's pump would.
int InAModalLoop(int, char**) {
  HAB hab = WinInitialize(0);
  WinCreateMsgQueue(hab, 0);
  HWND frame = MakeMainWindow(hab);
  SayReady();
  WinMessageBox(HWND_DESKTOP, frame, "waiting", "modal", 0, MB_OK);
  QMSG message;
  while (WinGetMsg(hab, &message, NULLHANDLE, 0, 0)) WinDispatchMsg(hab, &message);
  return 0;
}

// Opening a FIFO for reading waits for a writer, who never comes.
int InABlockedOpen(int, char**) {
  HAB hab = WinInitialize(0);
  WinCreateMsgQueue(hab, 0);
  MakeMainWindow(hab);
  SayReady();
  HFILE file = 0;
  ULONG action = 0;
  DosOpen(fifoPath.c_str(), &file, &action, 0, FILE_NORMAL, OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
          OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, nullptr);
  return 3;  // the open came back: not what this case is about
}

// Sleeping in poll (x86-64 7, ppoll 271) or in an open (2, openat 257).
bool AsleepIn(pid_t pid, std::initializer_list<int> calls) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string skip, state;
  stat >> skip >> skip >> state;
  if (state != "S") return false;
  std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
  int number = -1;
  syscall >> number;
  for (int call : calls)
    if (number == call) return true;
  return false;
}

}  // namespace

TEST(CloseRequest, EndsAWindowedProgramWhateverItIsBlockedIn) {
  std::string dirTemplate = testing::TempDir() + "vellix-close-XXXXXX";
  char* dir = dirTemplate.data();
  ASSERT_NE(mkdtemp(dir), nullptr);
  fifoPath = std::string(dir) + "/fifo";
  ASSERT_EQ(mkfifo(fifoPath.c_str(), 0600), 0);

  const struct {
    const char* name;
    CrtMainFunction body;
    std::initializer_list<int> blockedIn;
  } cases[] = {{"a modal loop", InAModalLoop, {7, 271}}, {"a blocked open", InABlockedOpen, {2, 257}}};
  for (const auto& c : cases) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
      int ready[2];
      ASSERT_EQ(pipe(ready), 0);
      std::fflush(nullptr);
      const pid_t pid = fork();
      if (pid == 0) {
        close(ready[0]);
        readyPipe = ready[1];
        CrtStart(0, nullptr, c.body);
      }
      close(ready[1]);
      char byte;
      ASSERT_EQ(read(ready[0], &byte, 1), 1) << c.name;
      close(ready[0]);
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!AsleepIn(pid, c.blockedIn) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      EXPECT_TRUE(AsleepIn(pid, c.blockedIn)) << c.name << ": never came to block";

      const auto sent = std::chrono::steady_clock::now();
      kill(pid, signal);
      int status = 0;
      while (waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < sent + std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      const auto took =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count();
      if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << c.name << ", signal " << signal << ": still running 5 s after the signal";
        continue;
      }
      std::printf("%s, signal %d: ended %lld ms after the signal\n", c.name, signal, static_cast<long long>(took));
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << c.name << ", signal " << signal << ": status " << status;
      EXPECT_LE(took, 2000) << c.name << ", signal " << signal;
    }
  }
  unlink(fifoPath.c_str());
  rmdir(dir);
}
