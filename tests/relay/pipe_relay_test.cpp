// The relay's start-up as the console layer sees it through the hook table:
// the titles, the About texts and the pipe error box; and how it tells the
// console which read a line came with. Serving clients is tested end to end
// with the real binary (tests/e2e/relay_*.sh).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "child_process.h"
#include "hooks/console_hooks.h"
#include "hooks/routes.h"
#include "os2.h"
#include "relay/pipe_relay.h"

ULONG WinMessageBox(HWND parent, HWND owner, PCSZ text, PCSZ caption, ULONG id, ULONG style) {
  Mark("box(" + std::to_string(parent) + "," + std::to_string(owner) + "," + text + "," + caption + "," +
       std::to_string(id) + "," + std::to_string(style) + ")\n");
  return MBID_OK;
}

namespace {

ConsoleRecord standardIo{};
int passes = 0;

ConsoleRecord* FindStandardIo(LONG handle) { return handle == 0 ? &standardIo : nullptr; }
int RecordAbout(const char* caption, const char* text) {
  Mark(std::string("about caption: ") + caption + "\nabout text: " + text + "\n");
  return 1;
}
int RecordAppTitle(const char* title) {
  Mark(std::string("app title: ") + title + "\n");
  return 1;
}
int RecordConsoleTitle(ConsoleRecord* console, const char* title) {
  Mark(std::string("console title: ") + (console == &standardIo ? "handle 0" : "?") + " " + title + "\n");
  return 1;
}
// The successful relay goes on serving, so this is how the test gets out: the first four calls
// return 1, and the fifth marks the log and ends the child with status 0.
int CountPasses() {
  if (++passes == 5) {
    Mark("passes\n");
    CrtExit(0);
  }
  return 1;
}

// mkdtemp replaces the X's in place, so it needs a writable buffer. The "/pipe" below the new
// directory is not made here.
void UsePrivatePipeDirectory() {
  std::string dirTemplate = testing::TempDir() + "vellix-relay-XXXXXX";
  char* dir = dirTemplate.data();
  setenv("OS2_PIPE_DIR", (std::string(mkdtemp(dir)) + "/pipe").c_str(), 1);
}

void FillSlots() {
  ConsoleHooks.FindConsole = FindStandardIo;
  ConsoleHooks.SetAboutText = RecordAbout;
  ConsoleHooks.SetAppTitle = RecordAppTitle;
  ConsoleHooks.SetConsoleTitle = RecordConsoleTitle;
  ConsoleHooks.Yield = CountPasses;
}

char program[] = "vellix";
char* argv[] = {program, nullptr};

TEST(PipeRelay, NamesTheApplicationThenServesThePipe) {
  ChildResult r = RunInChild([] {
    UsePrivatePipeDirectory();
    FillSlots();
    PipeRelay(1, argv);
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 0);
  const std::string usage =
      "Usage: 1. Run this application\n"
      "        2. Redirect the output of your text window or screen\n"
      "           to the following path: \\PIPE\\VELLIX\n"
      "\n"
      "Example: MYPROGRAM >\\PIPE\\VELLIX\n"
      "          (type it at an OS/2 prompt)\n"
      "\n";
  const std::string expectedStart = "about caption: The Vellix Interface V1.0\nabout text: " + usage;
  EXPECT_EQ(r.err.substr(0, expectedStart.size()), expectedStart);
  const size_t end = r.err.find("\napp title: ");
  ASSERT_NE(end, std::string::npos);
  // RecordAbout adds one line feed of its own, the one at end. Another just before it would have
  // to come from the usage text.
  EXPECT_NE(r.err[end - 1], '\n') << "the usage text ends without a line feed";
  EXPECT_NE(r.err.find("/pipe/VELLIX"), std::string::npos) << "the closing lines say where the pipe is";
  EXPECT_EQ(r.err.substr(end + 1),
            "app title: The Vellix Interface V1.0\n"
            "console title: handle 0 Text Console\n"
            "passes\n");
  EXPECT_EQ(r.out, "");
}

TEST(PipeRelay, TakenPipeNameShowsTheErrorBoxAndGivesMinusOne) {
  ChildResult r = RunInChild([] {
    UsePrivatePipeDirectory();
    HPIPE taken = 0;
    DosCreateNPipe("\\PIPE\\VELLIX", &taken, NP_ACCESS_INBOUND, NP_NOWAIT | 1, 81, 81, 0);
    FillSlots();
    // Handles 0, 1 and 2 belong to the console, as in the program: what the
    // streams print goes into its window.
    JoinConsoleRoutes();
    ConsoleHooks.FindConsole = [](LONG handle) { return handle <= 2 ? &standardIo : nullptr; };
    ConsoleHooks.WriteConsole = [](ConsoleRecord*, const char* bytes, ULONG count) {
      Mark("console: " + std::string(bytes, count) + "\n");
      return static_cast<int>(count);
    };
    ConsoleHooks.SetAboutText = EmptyConsoleHooks.SetAboutText;
    ConsoleHooks.SetConsoleTitle = EmptyConsoleHooks.SetConsoleTitle;
    Mark("result " + std::to_string(PipeRelay(1, argv)) + "\n");
    Mark(std::string("pipe directory: ") + getenv("OS2_PIPE_DIR") + "\n");
    Mark("pid: " + std::to_string(getpid()) + "\n");
  });
  ASSERT_TRUE(r.exited);
  const size_t dirAt = r.err.find("pipe directory: ");
  const size_t pidAt = r.err.find("pid: ");
  ASSERT_NE(dirAt, std::string::npos);
  ASSERT_NE(pidAt, std::string::npos);
  const std::string dir = r.err.substr(dirAt + 16, pidAt - dirAt - 17);
  const std::string pid = r.err.substr(pidAt + 5, r.err.size() - pidAt - 6);
  // The box as before; the process's own standard error (not the console
  // that owns handle 2) also says where and why, and the lock names the
  // process that holds the pipe.
  EXPECT_EQ(r.err.substr(0, dirAt),
            "app title: The Vellix Interface V1.0\n"
            "vellix: cannot create \\PIPE\\VELLIX: " +
                dir + "/VELLIX: another copy serves it (process " + pid +
                ")\n"
                "box(1,1,Could Not Create Pipe,Error Message,2000,16448)\n"
                "result -1\n");
}

// Each read is printed between BeginArrival and EndArrival, with 1 when it
// goes on with a line the read before left open; the run-time hands the
// console the complete lines of a read in one write, and a line at its end,
// so "thr" comes with the second read.
TEST(PipeRelay, EachReadIsPrintedAsOneArrival) {
  ChildResult r = RunInChild([] {
    UsePrivatePipeDirectory();
    const std::string path = std::string(getenv("OS2_PIPE_DIR")) + "/VELLIX";
    if (fork() == 0) {
      // The client: two writes, apart, so that they are two reads.
      for (int i = 0; i < 500 && access(path.c_str(), W_OK) != 0; ++i) usleep(10000);
      const int fd = open(path.c_str(), O_WRONLY);
      if (fd < 0) _exit(1);
      if (write(fd, "one\ntwo\nthr", 11) != 11) _exit(1);
      usleep(300000);
      if (write(fd, "ee\n", 3) != 3) _exit(1);
      close(fd);
      _exit(0);
    }
    FillSlots();
    JoinConsoleRoutes();
    ConsoleHooks.FindConsole = [](LONG handle) { return handle <= 2 ? &standardIo : nullptr; };
    ConsoleHooks.SetAboutText = EmptyConsoleHooks.SetAboutText;
    ConsoleHooks.SetAppTitle = EmptyConsoleHooks.SetAppTitle;
    ConsoleHooks.SetConsoleTitle = EmptyConsoleHooks.SetConsoleTitle;
    ConsoleHooks.Yield = [] { return 1; };
    ConsoleHooks.WriteConsole = [](ConsoleRecord*, const char* bytes, ULONG count) {
      Mark("write " + std::string(bytes, count - 2) + "\n");  // without its CR LF
      return static_cast<int>(count);
    };
    ConsoleHooks.BeginArrival = [](ConsoleRecord*, int continuesLine) {
      Mark("begin " + std::to_string(continuesLine) + "\n");
      return 1;
    };
    ConsoleHooks.EndArrival = [](ConsoleRecord*) {
      Mark("end\n");
      return 1;
    };
    // The client has gone: its line is ended and its colours reset.
    ConsoleHooks.ResetTextStyle = [](ConsoleRecord*) -> int { CrtExit(0); };
    PipeRelay(1, argv);
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.err,
            "begin 0\nwrite one\r\ntwo\nend\n"
            "begin 1\nwrite three\nend\n"
            "begin 0\nwrite \nend\n");  // the client's end: its line break
}

}  // namespace
