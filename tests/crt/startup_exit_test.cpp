// Start-up and exit order, abort, exit codes, the routes of open and close,
// the run-time's own signals and close requests from outside. Everything
// that ends a process runs in a child.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "child_process.h"
#include "doscalls/idle_wait.h"
#include "os2.h"

namespace {

// Checks how the C run-time starts a program, ends it and passes signals to it. Cases that end a
// process run in a child, where callbacks leave short words with Mark; the parent compares those
// words, in order, with the child's exit code and standard output. Routes and handlers are plain
// functions, so they report through globals such as closedHandle, raisedWith and closeAsked. The
// close-request cases also use a pipe, made before the child starts, to hold back the signal until
// the program is polling.
std::string StdoutSize() {
  struct stat st;
  fstat(1, &st);
  return std::to_string(st.st_size);
}

int Init10() {
  Mark("init10 ");
  return 1;
}
int Init32a() {
  Mark("init32a ");
  return 0;
}  // a failing initialiser does not stop start-up
int Init32b() {
  Mark("init32b ");
  return 1;
}
int Init40() {
  Mark("init40 ");
  return 1;
}
void Fin10() { Mark("fin10 "); }
// The size of handle 1 shows whether buffered output has been flushed yet: 0 bytes before the
// stream shutdown, 6 after it for "text\r\n".
void Fin32() { Mark("fin32(out=" + StdoutSize() + ") "); }
void Fin50() { Mark("fin50(out=" + StdoutSize() + ") "); }
void EndOfProgramRoute() { Mark("end "); }

// Reads argv[1], so it needs at least one argument after the program name.
int MainPrintingAndReturning(int argc, char** argv) {
  Mark("main(" + std::to_string(argc) + "," + argv[1] + ") ");
  CrtPrintf("text\n");
  return 300;  // only the low 8 bits reach the parent: 44
}

TEST(StartupExit, RunsEverythingInItsOrder) {
  ChildResult r = RunInChild([] {
    // Finalisers run from the highest level down: 50, 32, 10. Initialisers are registered as 40,
    // 32, 10, 32 but run upwards as 10, 32, 32, 40, and the two at level 32 keep their order of
    // registration, so init32a comes before init32b.
    CrtRegisterFinalizer(10, Fin10);
    CrtRegisterFinalizer(32, Fin32);
    CrtRegisterFinalizer(50, Fin50);
    CrtRegisterInitializer(40, Init40);
    CrtRegisterInitializer(32, Init32a);
    CrtRegisterInitializer(10, Init10);
    CrtRegisterInitializer(32, Init32b);
    CrtConsoleRoutes routes{};
    routes.endOfProgram = EndOfProgramRoute;
    CrtSetConsoleRoutes(&routes);
    char program[] = "vellix", argument[] = "x";
    char* argv[] = {program, argument, nullptr};
    CrtStart(2, argv, MainPrintingAndReturning);
  });
  ASSERT_TRUE(r.exited);
  // 300 - 256 = 44.
  EXPECT_EQ(r.exitCode, 44);
  // The stream shutdown runs between the finalisers above 32 and those at 32.
  EXPECT_EQ(r.err, "init10 init32a init32b init40 main(2,x) end fin50(out=0) fin32(out=6) fin10 ");
  EXPECT_EQ(r.out, "text\r\n");
}

void ExitAgainFromEndOfProgram() {
  Mark("end ");
  CrtExit(7);  // as a pump that takes the quit message inside the wait
}

// The name messages and the window system use: the setting wins, else the
// name the process runs under (each case in a fresh child: it is read once).
TEST(StartupExit, ProgramNameIsTheSettingElseTheProcessName) {
  ChildResult named = RunInChild([] {
    setenv("OS2_APPNAME", "Logs", 1);
    Mark(CrtProgramName());
  });
  EXPECT_EQ(named.err, "Logs");
  ChildResult plain = RunInChild([] {
    unsetenv("OS2_APPNAME");
    Mark(CrtProgramName());
  });
  // glibc sets this to the part of argv[0] after the last slash, and the child runs under the same
  // name as the parent.
  EXPECT_EQ(plain.err, program_invocation_short_name);
}

TEST(StartupExit, NestedExitGoesOnWithTheRemainingFinalisers) {
  ChildResult r = RunInChild([] {
    CrtRegisterFinalizer(10, Fin10);
    CrtConsoleRoutes routes{};
    routes.endOfProgram = ExitAgainFromEndOfProgram;
    CrtSetConsoleRoutes(&routes);
    CrtPrintf("kept");
    // The code -1 would reach the parent as 255. The nested CrtExit(7) replaces it, does not call
    // the end-of-program route a second time, and still flushes "kept".
    CrtExit(-1);
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 7);
  EXPECT_EQ(r.err, "end fin10 ");
  EXPECT_EQ(r.out, "kept");
}

// Reports each write as handled in full but puts the bytes nowhere, so whatever still shows up on
// handle 1 went round the route.
int TakeEverything(int, const void*, unsigned count, int* written) {
  *written = static_cast<int>(count);
  return 1;
}

TEST(StartupExit, AbortWritesStraightToHandleOneAndEndsWith255) {
  ChildResult r = RunInChild([] {
    CrtRegisterFinalizer(32, Fin10);
    CrtConsoleRoutes routes{};
    routes.write = TakeEverything;  // a console owning handle 1 never sees the text
    routes.endOfProgram = EndOfProgramRoute;
    CrtSetConsoleRoutes(&routes);
    CrtPrintf("pending");
    CrtAbort();
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.out, "ABNORMAL TERMINATION\r\n");
  EXPECT_EQ(r.err, "fin10 ");  // finalisers run, the end-of-program wait does not
}

// -1 means the route was not called, since no open handle is negative.
int closedHandle = -1;
std::string openedName;
void Opened(const char* name, int handle) { openedName = std::string(name) + "@" + std::to_string(handle); }
void Closed(int handle) { closedHandle = handle; }

TEST(StartupExit, ShutdownClosesOpenedStreamsAndKeepsThePredefinedHandles) {
  // mkdtemp overwrites the X characters in place, so the template has to be a writable string that
  // outlives the call.
  std::string dirTemplate = testing::TempDir() + "vellix-crt-XXXXXX";
  char* dir = dirTemplate.data();
  const std::string path = std::string(mkdtemp(dir)) + "/kept";
  ChildResult r = RunInChild([&] {
    CrtStream* s = CrtOpenStream(path.c_str(), "w");
    CrtPuts("abc\n", s);
    CrtConsoleRoutes routes{};
    routes.closed = [](int handle) { Mark("closed " + std::to_string(handle) + " "); };
    CrtSetConsoleRoutes(&routes);
    // Level 10 runs after the stream shutdown, so this finaliser sees which handles the shutdown
    // left open.
    CrtRegisterFinalizer(10, [] {
      for (int h = 0; h <= 2; ++h)
        if (fcntl(h, F_GETFD) < 0) Mark("handle " + std::to_string(h) + " was closed ");
      Mark("done");
    });
    Mark("stream " + std::to_string(CrtStreamHandle(s)) + " ");
    CrtExit(0);
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 0);
  // "stream " is 7 characters long, so the number starts at index 7 and ends at the next blank:
  // "stream 5 closed 5 done" gives "5".
  const std::string handle = r.err.substr(7, r.err.find(' ', 7) - 7);
  EXPECT_EQ(r.err, "stream " + handle + " closed " + handle + " done");
  EXPECT_EQ(ReadWholeFile(path), "abc\r\n");
}

TEST(Routes, OpenAndCloseTellTheConsoleRouteOnlyOnSuccess) {
  std::string dirTemplate = testing::TempDir() + "vellix-crt-XXXXXX";
  char* dir = dirTemplate.data();
  const std::string path = std::string(mkdtemp(dir)) + "/f";
  CrtConsoleRoutes routes{};
  routes.opened = Opened;
  routes.closed = Closed;
  CrtSetConsoleRoutes(&routes);
  openedName.clear();
  closedHandle = -1;

  const int h = CrtOpen(("  \t" + path).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(h, 0);
  EXPECT_EQ(openedName, path + "@" + std::to_string(h));  // the name after its blanks
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(CrtWrite(h, "xy", 2), 2);  // no write route: the system writes
  EXPECT_EQ(CrtClose(h), 0);
  EXPECT_EQ(closedHandle, h);
  EXPECT_EQ(ReadWholeFile(path), "xy");

  // Both records are reset so that a call made by the failing open or the second close would show.
  openedName.clear();
  closedHandle = -1;
  EXPECT_EQ(CrtOpen((path + "-missing").c_str(), O_RDONLY, 0), -1);
  EXPECT_EQ(openedName, "");
  EXPECT_EQ(CrtClose(h), -1);  // already closed
  EXPECT_EQ(closedHandle, -1);

  const int a = CrtOpen(path.c_str(), O_WRONLY | O_APPEND, 0);
  ASSERT_GE(a, 0);
  EXPECT_EQ(CrtWrite(a, "z", 1), 1);
  CrtClose(a);
  EXPECT_EQ(ReadWholeFile(path), "xyz");
  // This test runs in the test process itself, so the routes must not stay set for the tests after
  // it.
  CrtSetConsoleRoutes(nullptr);
}

// Indexed by signal number, so a signal given CountRaise must be below 8.
int raisedWith[8];
void CountRaise(int signal) { ++raisedWith[signal]; }

TEST(Signals, TheRuntimesOwnSignalsAreIgnoredUntilHandled) {
  for (int signal : {CRT_SIGINT, CRT_SIGBREAK}) {
    raisedWith[signal] = 0;
    EXPECT_EQ(CrtRaise(signal), 0) << "ignored by default";
    // CrtSignal returns the handler it replaces, which is how the default, and later CountRaise,
    // are seen to have been installed.
    EXPECT_EQ(CrtSignal(signal, CountRaise), CRT_SIG_DFL);
    EXPECT_EQ(CrtRaise(signal), 0);
    EXPECT_EQ(CrtRaise(signal), 0);
    EXPECT_EQ(raisedWith[signal], 2) << "the handler stays installed";
    EXPECT_EQ(CrtSignal(signal, CRT_SIG_IGN), CountRaise);
    EXPECT_EQ(CrtRaise(signal), 0);
    EXPECT_EQ(raisedWith[signal], 2);
    CrtSignal(signal, CRT_SIG_DFL);
  }
  // 2 is the system's SIGINT on Linux; the run-time accepts only its own numbers here.
  EXPECT_EQ(CrtSignal(2, CountRaise), CRT_SIG_ERR);
  EXPECT_EQ(CrtRaise(2), -1);
}

// A program that polls until something ends it, as the relay does.
int readyPipe[2];
// Volatile makes the polling loop read it afresh on each pass.
volatile bool closeAsked = false;
int PollingMain(int, char**) {
  CrtPrintf("hello\n");
  // Sent after the print, so the signal can only come once "hello" has been handed to the stream.
  [[maybe_unused]] ssize_t n = write(readyPipe[1], "r", 1);
  while (!closeAsked) IdleEmptyPoll();
  // Differs from the 0 of a close request, so the exit code tells which way the program ended.
  return 3;
}

TEST(Signals, CloseRequestFromOutsideExitsWithCodeZeroAndFlushes) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // PollingMain is passed as a plain function and cannot capture, so it finds the pipe through
    // the global.
    readyPipe[0] = ready[0];
    readyPipe[1] = ready[1];
    ChildResult r = RunInChild([signal] {
      // Taken before the fork, because getpid in the helper would name the helper itself.
      const pid_t self = getpid();
      if (fork() == 0) {
        char c;
        if (read(readyPipe[0], &c, 1) == 1) {
          usleep(100 * 1000);  // well into its sleep by now
          kill(self, signal);
        }
        // _exit skips the exit handlers and stream flushing the helper inherited, which could
        // otherwise add output of their own.
        _exit(0);
      }
      char program[] = "vellix";
      char* argv[] = {program, nullptr};
      CrtStart(1, argv, PollingMain);
    });
    close(ready[0]);
    close(ready[1]);
    EXPECT_TRUE(r.exited) << signal;
    EXPECT_EQ(r.exitCode, 0) << signal;
    EXPECT_EQ(r.out, "hello\r\n") << signal;
  }
}

// Returning true takes the request over: the run-time does not exit, and the loop ends because
// closeAsked is now set.
bool TakeCloseRequest() {
  Mark("asked ");
  closeAsked = true;
  return true;
}

TEST(Signals, CloseRequestGoesToTheRegisteredHandler) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  readyPipe[0] = ready[0];
  readyPipe[1] = ready[1];
  ChildResult r = RunInChild([] {
    CrtSetCloseRequestHandler(TakeCloseRequest);
    const pid_t self = getpid();
    if (fork() == 0) {
      char c;
      if (read(readyPipe[0], &c, 1) == 1) {
        usleep(100 * 1000);
        kill(self, SIGTERM);
      }
      _exit(0);
    }
    char program[] = "vellix";
    char* argv[] = {program, nullptr};
    CrtStart(1, argv, PollingMain);
  });
  close(ready[0]);
  close(ready[1]);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 3);  // the program went on and ended by itself
  EXPECT_EQ(r.err, "asked ");
  EXPECT_EQ(r.out, "hello\r\n");
}

}  // namespace
