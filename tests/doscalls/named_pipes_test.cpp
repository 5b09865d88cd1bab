// Named pipes on FIFOs: where they live and what is refused, one live server
// per name, the states a client moves a pipe through, nothing lost when a
// client closes, one client at a time, and a listening pipe that sleeps.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "doscalls/idle_wait.h"
#include "os2.h"

namespace {

const ULONG kOpenMode = NP_ACCESS_INBOUND | NP_NOINHERIT;
const ULONG kPipeMode = NP_NOWAIT | NP_TYPE_BYTE | NP_READMODE_BYTE | 1;

class NamedPipes : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    std::string dirTemplate = testing::TempDir() + "vellix-pipes-XXXXXX";
    char* dir = dirTemplate.data();
    base = mkdtemp(dir);
    pipeDir = base + "/pipe";
    setenv("OS2_PIPE_DIR", pipeDir.c_str(), 1);
    fifo = pipeDir + "/VELLIX";
    const char* mechanism = getenv("OS2_PIPE");
    savedMechanism = mechanism ? mechanism : "";
  }
  void TearDown() override {
    if (pipe) DosClose(pipe);
    unsetenv("OS2_PIPE_DIR");
    // Each test's folder goes with it (a pipe file still mounted there stays).
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
    if (savedMechanism.empty())
      unsetenv("OS2_PIPE");
    else
      setenv("OS2_PIPE", savedMechanism.c_str(), 1);
  }

  // For what only the FIFO does (the pipe file has tests of its own); the
  // tests without it run with either, as the environment chooses.
  void UseFifo() { setenv("OS2_PIPE", "fifo", 1); }

  APIRET Create(HPIPE* into) { return DosCreateNPipe("\\PIPE\\VELLIX", into, kOpenMode, kPipeMode, 81, 81, 0); }

  ULONG Peek(ULONG* available = nullptr, std::string* peeked = nullptr) {
    char buffer[81] = {};
    ULONG n = 0, state = 0;
    AVAILDATA avail = {};
    DosPeekNPipe(pipe, buffer, sizeof buffer, &n, &avail, &state);
    if (available) *available = avail.cbpipe;
    if (peeked) peeked->assign(buffer, n);
    return state;
  }

  // Peeks until the state comes (the peeks sleep in between while nothing
  // happens); a deadline keeps a fault from hanging the test.
  bool WaitFor(ULONG wanted, int millis = 5000) {
    const int64_t limit = IdleNowMillis() + millis;
    const int deadline = IdleAddDeadline(limit);
    bool reached = false;
    while (!(reached = Peek() == wanted) && IdleNowMillis() < limit) {
    }
    IdleRemoveDeadline(deadline);
    return reached;
  }

  // Reads what the client sends until it has closed and nothing is left.
  std::string Serve(int millis = 5000) {
    std::string text;
    const int64_t limit = IdleNowMillis() + millis;
    const int deadline = IdleAddDeadline(limit);
    while (Peek() != NP_STATE_CLOSING && IdleNowMillis() < limit) text += ReadAll();
    IdleRemoveDeadline(deadline);
    return text + ReadAll();
  }

  std::string ReadAll() {
    std::string text;
    char buffer[80];
    ULONG n = 0;
    while (DosRead(pipe, buffer, sizeof buffer, &n) == NO_ERROR && n > 0) text.append(buffer, n);
    return text;
  }

  std::string base, pipeDir, fifo, savedMechanism;
  HPIPE pipe = 0;
};

TEST_F(NamedPipes, PathFollowsTheEnvironmentAndTheNameRules) {
  char path[512];
  ASSERT_EQ(DosQueryNPipePath("\\pipe\\Vellix", path, sizeof path), NO_ERROR);
  EXPECT_EQ(std::string(path), fifo);
  // Each setting in turn, the ones before it unset; the last place (no home)
  // is the only one where another user could make the directory first.
  struct Case {
    const char* runtime;
    const char* state;
    const char* home;
    std::string expected;
  };
  const std::string tmp = "/tmp/pipe-" + std::to_string(geteuid()) + "/VELLIX";
  const Case cases[] = {
      {"/run/user/77", "/s", "/h", "/run/user/77/pipe/VELLIX"},
      {nullptr, "/s/", "/h", "/s/os2/pipe/VELLIX"},
      {nullptr, "relative", "/h", "/h/.local/state/os2/pipe/VELLIX"},
      {nullptr, nullptr, "/h", "/h/.local/state/os2/pipe/VELLIX"},
      {nullptr, nullptr, "/", tmp},
  };
  unsetenv("OS2_PIPE_DIR");
  const char* savedHome = getenv("HOME");
  const std::string home = savedHome ? savedHome : "";
  auto put = [](const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); };
  for (const Case& c : cases) {
    put("XDG_RUNTIME_DIR", c.runtime);
    put("XDG_STATE_HOME", c.state);
    put("HOME", c.home);
    ASSERT_EQ(DosQueryNPipePath("\\PIPE\\VELLIX", path, sizeof path), NO_ERROR);
    EXPECT_EQ(std::string(path), c.expected);
  }
  unsetenv("XDG_RUNTIME_DIR");
  unsetenv("XDG_STATE_HOME");
  put("HOME", savedHome ? home.c_str() : nullptr);
  EXPECT_EQ(DosQueryNPipePath("\\PIPE\\VELLIX", path, 10), ERROR_BUFFER_OVERFLOW);
  for (const char* bad : {"\\PIPE\\", "\\PIPEX", "PIPE\\A", "\\PIPE\\a/b", "\\PIPE\\a\\b", "\\PIPE\\.."})
    EXPECT_EQ(DosQueryNPipePath(bad, path, sizeof path), ERROR_INVALID_NAME) << bad;
}

// Without a pipe directory set, the place is below the home: made 0700 with
// the parents it needs, so no other user can make it first.
TEST_F(NamedPipes, FallbackDirectoryIsMadeBelowTheHome) {
  UseFifo();
  unsetenv("OS2_PIPE_DIR");
  unsetenv("XDG_RUNTIME_DIR");
  unsetenv("XDG_STATE_HOME");
  const char* savedHome = getenv("HOME");
  const std::string home = savedHome ? savedHome : "";
  setenv("HOME", base.c_str(), 1);
  const APIRET rc = Create(&pipe);
  setenv("HOME", home.c_str(), 1);
  ASSERT_EQ(rc, NO_ERROR);
  struct stat st;
  for (const char* dir : {"/.local", "/.local/state", "/.local/state/os2", "/.local/state/os2/pipe"}) {
    ASSERT_EQ(lstat((base + dir).c_str(), &st), 0) << dir;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << dir;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
  }
  ASSERT_EQ(lstat((base + "/.local/state/os2/pipe/VELLIX").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A pipe directory of ours that others may read or enter is made private.
TEST_F(NamedPipes, OwnDirectoryOpenToOthersIsTightened) {
  for (mode_t mode : {0755, 0750, 0711}) {
    std::string dirTemplate = testing::TempDir() + "vellix-tighten-XXXXXX";
    char* dir = dirTemplate.data();
    const std::string d = std::string(mkdtemp(dir)) + "/pipe";
    ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
    chmod(d.c_str(), mode);
    setenv("OS2_PIPE_DIR", d.c_str(), 1);
    HPIPE h = 0;
    ASSERT_EQ(Create(&h), NO_ERROR) << std::oct << mode;
    struct stat st;
    ASSERT_EQ(lstat(d.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << std::oct << mode;
    DosClose(h);
  }
}

TEST_F(NamedPipes, CreateMakesAPrivateDirectoryAndFifo) {
  UseFifo();
  ASSERT_EQ(Create(&pipe), NO_ERROR);
  struct stat st;
  ASSERT_EQ(lstat(pipeDir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Peek(), static_cast<ULONG>(NP_STATE_DISCONNECTED));

  HPIPE other = 0;
  EXPECT_EQ(DosCreateNPipe("\\PIPE\\OTHER", &other, NP_ACCESS_DUPLEX, kPipeMode, 81, 81, 0), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DosCreateNPipe("\\PIPE\\OTHER", &other, kOpenMode, NP_WAIT | 1, 81, 81, 0), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DosCreateNPipe("\\PIPE\\OTHER", &other, kOpenMode, NP_NOWAIT | 2, 81, 81, 0), ERROR_INVALID_PARAMETER);
}

TEST_F(NamedPipes, UnsafeDirectoriesAndPathsAreRefused) {
  UseFifo();
  struct Case {
    const char* name;
    void (*prepare)(const std::string& base, const std::string& pipeDir);
  };
  const Case cases[] = {
      {"symbolic link",
       [](const std::string& b, const std::string& d) {
         mkdir((b + "/real").c_str(), 0700);
         symlink((b + "/real").c_str(), d.c_str());
       }},
      {"writable by others",
       [](const std::string&, const std::string& d) {
         mkdir(d.c_str(), 0700);
         chmod(d.c_str(), 0777);
       }},
      {"not a directory",
       [](const std::string&, const std::string& d) { close(open(d.c_str(), O_CREAT | O_WRONLY, 0600)); }},
      {"regular file at the pipe's path",
       [](const std::string&, const std::string& d) {
         mkdir(d.c_str(), 0700);
         close(open((d + "/VELLIX").c_str(), O_CREAT | O_WRONLY, 0600));
       }},
      {"another user's directory",
       [](const std::string&, const std::string& d) {
         mkdir(d.c_str(), 0700);
         if (chown(d.c_str(), 65534, 65534) != 0) rmdir(d.c_str());
       }},
  };
  for (const Case& c : cases) {
    std::string dirTemplate = testing::TempDir() + "vellix-refuse-XXXXXX";
    char* dir = dirTemplate.data();
    const std::string b = mkdtemp(dir);
    const std::string d = b + "/pipe";
    c.prepare(b, d);
    struct stat st;
    if (lstat(d.c_str(), &st) != 0) {
      std::printf("skipped \"%s\": it needs root to set up\n", c.name);
      continue;
    }
    setenv("OS2_PIPE_DIR", d.c_str(), 1);
    HPIPE refused = 0;
    EXPECT_EQ(Create(&refused), ERROR_ACCESS_DENIED) << c.name;
    EXPECT_NE(stat((b + "/real/VELLIX").c_str(), &st), 0) << c.name << ": nothing made through the link";
  }
}

TEST_F(NamedPipes, OneLiveServerPerNameAndTheFifoOutlivesIt) {
  UseFifo();
  ASSERT_EQ(Create(&pipe), NO_ERROR);
  HPIPE second = 0;
  EXPECT_EQ(Create(&second), ERROR_PIPE_BUSY);
  ChildResult other = RunInChild([this] {
    HPIPE h = 0;
    Mark(std::to_string(Create(&h)));
  });
  EXPECT_EQ(other.err, std::to_string(ERROR_PIPE_BUSY)) << "another process is refused too";

  struct stat before, after;
  ASSERT_EQ(stat(fifo.c_str(), &before), 0);
  ASSERT_EQ(DosClose(pipe), NO_ERROR);
  pipe = 0;
  ASSERT_EQ(stat(fifo.c_str(), &after), 0) << "the FIFO stays after the server";

  // A client started while no server runs waits in its open of the stale
  // FIFO, and the next server lets it in.
  std::atomic<int> client{-1};
  std::thread waiting([&] { client = open(fifo.c_str(), O_WRONLY); });
  usleep(50 * 1000);
  EXPECT_EQ(client.load(), -1);
  ASSERT_EQ(Create(&pipe), NO_ERROR);
  DosConnectNPipe(pipe);
  waiting.join();
  ASSERT_GE(client.load(), 0);
  EXPECT_EQ(write(client, "late", 4), 4);
  close(client);
  EXPECT_EQ(Serve(), "late");
  EXPECT_EQ(Peek(), static_cast<ULONG>(NP_STATE_CLOSING));
}

TEST_F(NamedPipes, ClientMovesThePipeThroughItsStates) {
  ASSERT_EQ(Create(&pipe), NO_ERROR);
  EXPECT_EQ(Peek(), static_cast<ULONG>(NP_STATE_DISCONNECTED));
  EXPECT_EQ(DosConnectNPipe(pipe), ERROR_PIPE_NOT_CONNECTED);  // no client yet, in no-wait mode
  EXPECT_EQ(Peek(), static_cast<ULONG>(NP_STATE_LISTENING));
  char buffer[80];
  ULONG n = 7;
  EXPECT_EQ(DosRead(pipe, buffer, sizeof buffer, &n), NO_ERROR);  // nothing: returns at once
  EXPECT_EQ(n, 0u);

  const int client = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(client, 0);
  EXPECT_TRUE(WaitFor(NP_STATE_CONNECTED));
  ASSERT_EQ(write(client, "abc", 3), 3);
  ULONG available = 0;
  std::string peeked;
  EXPECT_TRUE(WaitFor(NP_STATE_CONNECTED));
  EXPECT_EQ(Peek(&available, &peeked), static_cast<ULONG>(NP_STATE_CONNECTED));
  EXPECT_EQ(available, 3u);
  EXPECT_EQ(peeked, "abc");
  ASSERT_EQ(DosRead(pipe, buffer, 2, &n), NO_ERROR);
  EXPECT_EQ(std::string(buffer, n), "ab");
  ASSERT_EQ(DosRead(pipe, buffer, sizeof buffer, &n), NO_ERROR);
  EXPECT_EQ(std::string(buffer, n), "c");
  EXPECT_EQ(DosRead(pipe, buffer, sizeof buffer, &n), ERROR_NO_DATA);
  EXPECT_EQ(Peek(), static_cast<ULONG>(NP_STATE_CONNECTED));

  close(client);
  EXPECT_TRUE(WaitFor(NP_STATE_CLOSING));
  EXPECT_EQ(DosRead(pipe, buffer, sizeof buffer, &n), NO_ERROR);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(DosDisConnectNPipe(pipe), NO_ERROR);
  EXPECT_EQ(Peek(), static_cast<ULONG>(NP_STATE_DISCONNECTED));
  EXPECT_EQ(DosRead(pipe, buffer, sizeof buffer, &n), ERROR_PIPE_NOT_CONNECTED);

  // A client gone with bytes still in the pipe: closing, and they are all
  // still there to be read.
  DosConnectNPipe(pipe);
  const int leaving = open(fifo.c_str(), O_WRONLY);
  ASSERT_TRUE(WaitFor(NP_STATE_CONNECTED));  // until then its first write would wait
  ASSERT_EQ(write(leaving, "last words", 10), 10);
  close(leaving);
  EXPECT_TRUE(WaitFor(NP_STATE_CLOSING));
  EXPECT_EQ(ReadAll(), "last words");
  EXPECT_EQ(Peek(), static_cast<ULONG>(NP_STATE_CLOSING));
  DosDisConnectNPipe(pipe);

  // A client that opens and closes without writing: straight to closing.
  DosConnectNPipe(pipe);
  close(open(fifo.c_str(), O_WRONLY));
  EXPECT_TRUE(WaitFor(NP_STATE_CLOSING));
  EXPECT_EQ(ReadAll(), "");
  DosDisConnectNPipe(pipe);
}

TEST_F(NamedPipes, EverythingWrittenBeforeTheCloseIsRead) {
  ASSERT_EQ(Create(&pipe), NO_ERROR);
  DosConnectNPipe(pipe);
  std::string sent(1 << 20, '\0');
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 + i / 251);
  std::thread client([&] {
    const int fd = open(fifo.c_str(), O_WRONLY);
    for (size_t at = 0; at < sent.size();) {
      const ssize_t n = write(fd, sent.data() + at, sent.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    close(fd);
  });
  std::string received;
  char buffer[80];
  const int64_t limit = IdleNowMillis() + 10000;
  const int deadline = IdleAddDeadline(limit);
  for (ULONG state = 0; state != NP_STATE_CLOSING && IdleNowMillis() < limit;) {
    state = Peek();
    ULONG n = 0;
    if (DosRead(pipe, buffer, sizeof buffer, &n) == NO_ERROR) received.append(buffer, n);
  }
  IdleRemoveDeadline(deadline);
  received += ReadAll();
  DosDisConnectNPipe(pipe);  // a client still writing (a fault) gets a broken pipe
  client.join();
  EXPECT_EQ(received.size(), sent.size());
  EXPECT_TRUE(received == sent);
}

// The inode of the FIFO at the path: it changes when the server has seen a
// client's open and put a fresh FIFO there.
ino_t InodeAt(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(NamedPipes, SecondClientWaitsInItsFirstWriteForTheFirstToBeServed) {
  ASSERT_EQ(Create(&pipe), NO_ERROR);
  DosConnectNPipe(pipe);
  const int first = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(first, 0);
  ASSERT_TRUE(WaitFor(NP_STATE_CONNECTED));

  std::atomic<bool> opened{false}, written{false};
  std::thread second([&] {
    const int fd = open(fifo.c_str(), O_WRONLY);
    opened = fd >= 0;
    written = write(fd, "two", 3) == 3;
    close(fd);
  });
  for (int i = 0; i < 500 && !opened; ++i) usleep(10 * 1000);
  EXPECT_TRUE(opened) << "a client's open should succeed at once";
  for (int i = 0; i < 20; ++i) Peek();  // the server sees its open meanwhile
  usleep(100 * 1000);
  EXPECT_FALSE(written) << "the second client wrote while the first was served";
  ASSERT_EQ(write(first, "one", 3), 3);
  close(first);
  EXPECT_EQ(Serve(), "one");
  EXPECT_EQ(Peek(), static_cast<ULONG>(NP_STATE_CLOSING));
  DosDisConnectNPipe(pipe);
  DosConnectNPipe(pipe);
  EXPECT_EQ(Serve(), "two");
  EXPECT_EQ(Peek(), static_cast<ULONG>(NP_STATE_CLOSING));
  second.join();
  EXPECT_TRUE(written);
}

// Clients that come while one is served, and while only the idle wait runs
// (a loop that does not serve the pipe, such as a modal box's), each get a
// FIFO of their own: each arrives whole, in the order of their opens, and
// ends with its own closing.
TEST_F(NamedPipes, WaitingClientsAreServedOneByOneInTheOrderOfTheirOpens) {
  UseFifo();  // it orders the opens by the FIFO moving on at the path
  ASSERT_EQ(Create(&pipe), NO_ERROR);
  DosConnectNPipe(pipe);
  const int first = open(fifo.c_str(), O_WRONLY);
  ASSERT_TRUE(WaitFor(NP_STATE_CONNECTED));
  ASSERT_EQ(write(first, "held", 4), 4);

  std::vector<std::string> texts;
  std::vector<std::thread> clients;
  for (char c : {'a', 'b', 'c'}) texts.push_back(std::string(1 << 20, c));
  for (const std::string& text : texts) {
    const ino_t before = InodeAt(fifo);
    clients.emplace_back([this, &text] {
      const int fd = open(fifo.c_str(), O_WRONLY);
      for (size_t at = 0; at < text.size();) {
        const ssize_t n = write(fd, text.data() + at, text.size() - at);
        if (n <= 0) break;
        at += static_cast<size_t>(n);
      }
      close(fd);
    });
    for (int i = 0; i < 500 && InodeAt(fifo) == before; ++i) IdleSleep(10);
    ASSERT_NE(InodeAt(fifo), before) << "the open was not seen";
  }
  close(first);
  EXPECT_EQ(Serve(), "held");
  for (const std::string& text : texts) {
    EXPECT_EQ(Peek(), static_cast<ULONG>(NP_STATE_CLOSING));
    DosDisConnectNPipe(pipe);
    DosConnectNPipe(pipe);
    const std::string got = Serve(20000);
    EXPECT_EQ(got.size(), text.size());
    EXPECT_TRUE(got == text) << "client '" << text[0] << "' did not arrive whole and alone";
  }
  EXPECT_EQ(Peek(), static_cast<ULONG>(NP_STATE_CLOSING));
  for (std::thread& t : clients) t.join();
}

double CpuSeconds() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A served client of the FIFO may write only a little ahead of what the
// program has taken (the FIFO's capacity and the layer's read-ahead): a line written into
// a flood waits behind all of that before it can be shown.
TEST_F(NamedPipes, AServedClientWritesOnlyALittleAhead) {
  UseFifo();  // the pipe file's queue has a bound of its own
  ASSERT_EQ(Create(&pipe), NO_ERROR);
  DosConnectNPipe(pipe);
  const int client = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(client, 0);
  ASSERT_TRUE(WaitFor(NP_STATE_CONNECTED));
  const std::string page(4096, 'w');
  auto fill = [&] {
    size_t taken = 0;
    for (ssize_t n; (n = write(client, page.data(), page.size())) > 0;) taken += static_cast<size_t>(n);
    return taken;
  };
  size_t ahead = fill();
  EXPECT_GE(ahead, page.size()) << "the served FIFO does not take a page";
  char buffer[80];
  ULONG read = 0;
  ASSERT_EQ(DosRead(pipe, buffer, sizeof buffer, &read), NO_ERROR);
  EXPECT_EQ(read, sizeof buffer);
  ahead += fill() - read;  // the read took the layer's read-ahead out of the FIFO
  EXPECT_LE(ahead, size_t{128} << 10) << "bytes written and not taken";
  close(client);
}

TEST_F(NamedPipes, ListeningPipeSleepsAndWakesForData) {
  ASSERT_EQ(Create(&pipe), NO_ERROR);
  DosConnectNPipe(pipe);
  const int client = open(fifo.c_str(), O_WRONLY);
  ASSERT_TRUE(WaitFor(NP_STATE_CONNECTED));
  const uint64_t sleepsBefore = IdleSleepCount();
  const double cpuBefore = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  std::thread writer([&] {
    usleep(300 * 1000);
    [[maybe_unused]] ssize_t n = write(client, "x", 1);
  });
  ULONG available = 0;
  const int deadline = IdleAddDeadline(IdleNowMillis() + 5000);
  while (Peek(&available) == NP_STATE_CONNECTED && available == 0 &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
  }
  IdleRemoveDeadline(deadline);
  const auto waited = std::chrono::steady_clock::now() - start;
  writer.join();
  EXPECT_EQ(available, 1u);
  EXPECT_GT(IdleSleepCount(), sleepsBefore);
  EXPECT_LT(CpuSeconds() - cpuBefore, 0.1) << "the 300 ms wait spun instead of sleeping";
  EXPECT_LT(waited, std::chrono::milliseconds(1000));
  close(client);
}

// A loop that does not serve the pipe (a modal box's) sleeps even though the
// pipe holds unread data, instead of waking again and again for it.
TEST_F(NamedPipes, DataNobodyReadsDoesNotKeepWakingTheWait) {
  ASSERT_EQ(Create(&pipe), NO_ERROR);
  DosConnectNPipe(pipe);
  const int client = open(fifo.c_str(), O_WRONLY);
  ASSERT_TRUE(WaitFor(NP_STATE_CONNECTED));
  ASSERT_EQ(write(client, "unread", 6), 6);
  int wakes = 0;
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300)) {
    IdleSleep(100);
    ++wakes;
  }
  EXPECT_LE(wakes, 10);
  EXPECT_EQ(Peek(), static_cast<ULONG>(NP_STATE_CONNECTED));
  EXPECT_EQ(ReadAll(), "unread");
  close(client);
}

// A peek that would find the FIFO as empty as the last look found it, and
// then sleep, sleeps first and lets the wait's poll be its look: what the
// client writes while it sleeps is what that same peek reports.
TEST_F(NamedPipes, APeekThatSleepsReportsWhatCameWhileItSlept) {
  UseFifo();
  ASSERT_EQ(Create(&pipe), NO_ERROR);
  DosConnectNPipe(pipe);
  const int client = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(client, 0);
  ASSERT_TRUE(WaitFor(NP_STATE_CONNECTED));
  const std::string stat = "/proc/self/task/" + std::to_string(gettid()) + "/stat";
  std::thread writer([&] {
    // Once this thread sleeps in the wait's poll.
    for (int i = 0; i < 5000; ++i) {
      std::ifstream in(stat);
      std::string line;
      std::getline(in, line);
      const size_t close = line.rfind(')');
      if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S') break;
      usleep(1000);
    }
    [[maybe_unused]] ssize_t n = write(client, "x", 1);
  });
  const int deadline = IdleAddDeadline(IdleNowMillis() + 5000);
  ULONG available = 0;
  bool sleptInIt = false;
  for (int peeks = 0; available == 0 && peeks < 1000000; ++peeks) {
    const uint64_t sleeps = IdleSleepCount();
    Peek(&available);
    sleptInIt = IdleSleepCount() != sleeps;
  }
  IdleRemoveDeadline(deadline);
  writer.join();
  EXPECT_EQ(available, 1u);
  EXPECT_TRUE(sleptInIt) << "the byte came while a peek slept, and only the next peek told of it";
  close(client);
}

}  // namespace
