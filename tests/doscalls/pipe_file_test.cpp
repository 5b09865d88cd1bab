// The pipe file: what is refused, one client per open in the order of the
// opens whatever their flags, a write answered only at its turn, the limit
// of waiting clients, the second server refused, what a client meets while
// no server runs, and the requests answered while the program's thread is
// away (blocked on the mount itself, or busy) but no wake-up while all is
// quiet. Skipped, saying why, where FUSE cannot be used.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "doscalls/idle_wait.h"
#include "doscalls/pipe_file_system.h"
#include "os2.h"

namespace {

const ULONG kOpenMode = NP_ACCESS_INBOUND | NP_NOINHERIT;
const ULONG kPipeMode = NP_NOWAIT | NP_TYPE_BYTE | NP_READMODE_BYTE | 1;
constexpr long kFuseMagic = 0x65735546;

class PipeFile : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    std::string dirTemplate = testing::TempDir() + "vellix-pipe-file-XXXXXX";
    base = mkdtemp(dirTemplate.data());
    dir = base + "/pipe";
    path = dir + "/VELLIX";
    setenv("OS2_PIPE_DIR", dir.c_str(), 1);
    const char* mechanism = getenv("OS2_PIPE");
    saved = mechanism ? mechanism : "";
    unsetenv("OS2_PIPE");
    ASSERT_EQ(Create(&pipe), NO_ERROR);
    struct statfs fs;
    if (statfs(dir.c_str(), &fs) != 0 || fs.f_type != kFuseMagic)
      GTEST_SKIP() << "FUSE cannot be used here (the pipe fell back to a FIFO): " << dir;
  }
  void TearDown() override {
    if (pipe) DosClose(pipe);
    unsetenv("OS2_PIPE_DIR");
    if (!saved.empty()) setenv("OS2_PIPE", saved.c_str(), 1);
  }

  APIRET Create(HPIPE* into) { return DosCreateNPipe("\\PIPE\\VELLIX", into, kOpenMode, kPipeMode, 81, 81, 0); }

  ULONG Peek() {
    char buffer[81];
    ULONG n = 0, state = 0;
    AVAILDATA avail = {};
    DosPeekNPipe(pipe, buffer, sizeof buffer, &n, &avail, &state);
    return state;
  }

  // Serves clients as the relay does until `clients` have left, each
  // client's text followed by "|"; a deadline keeps a fault from hanging.
  std::string Serve(int clients, int millis = 10000) {
    std::string text;
    const int64_t limit = IdleNowMillis() + millis;
    const int deadline = IdleAddDeadline(limit);
    char buffer[80];
    while (clients > 0 && IdleNowMillis() < limit) {
      const ULONG state = Peek();
      ULONG n = 0;
      if (state == NP_STATE_DISCONNECTED) DosConnectNPipe(pipe);
      if (state == NP_STATE_CONNECTED && DosRead(pipe, buffer, sizeof buffer, &n) == NO_ERROR) text.append(buffer, n);
      if (state == NP_STATE_CLOSING) {
        DosRead(pipe, buffer, sizeof buffer, &n);
        text.append(buffer, n);
        if (n == 0) {
          text += "|";
          DosDisConnectNPipe(pipe);
          --clients;
        }
      }
    }
    IdleRemoveDeadline(deadline);
    return text;
  }

  std::string base, dir, path, saved;
  HPIPE pipe = 0;
};

// Context switches of the pipe file's standby thread (-1: none found): a
// thread asleep in poll makes none.
long StandbySwitches() {
  long total = -1;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return -1;
  while (const dirent* entry = readdir(tasks)) {
    const std::string task = std::string("/proc/self/task/") + entry->d_name;
    std::string name;
    if (entry->d_name[0] == '.' || !std::getline(std::ifstream(task + "/comm"), name) || name != "pipe standby")
      continue;
    std::ifstream status(task + "/status");
    std::string key;
    long count = 0;
    total = 0;
    while (status >> key)
      if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") {
        status >> count;
        total += count;
      }
  }
  closedir(tasks);
  return total;
}

long MillisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(PipeFile, RefusesWhatIsNotAClientAndShowsTheOneFile) {
  struct Case {
    const char* what;
    int (*attempt)(const std::string& dir, const std::string& path);
    int error;
  };
  const Case cases[] = {
      {"open for reading", [](const std::string&, const std::string& p) { return open(p.c_str(), O_RDONLY); }, EACCES},
      {"another name", [](const std::string& d, const std::string&) { return open((d + "/OTHER").c_str(), O_WRONLY); },
       ENOENT},
      {"a new file",
       [](const std::string& d, const std::string&) { return open((d + "/NEW").c_str(), O_WRONLY | O_CREAT, 0600); },
       EPERM},
      {"mkdir", [](const std::string& d, const std::string&) { return mkdir((d + "/sub").c_str(), 0700); }, EPERM},
      {"unlink", [](const std::string&, const std::string& p) { return unlink(p.c_str()); }, EPERM},
      {"rename", [](const std::string& d, const std::string& p) { return rename(p.c_str(), (d + "/X").c_str()); },
       EPERM},
  };
  for (const Case& c : cases) {
    errno = 0;
    const int result = c.attempt(dir, path);
    EXPECT_EQ(result, -1) << c.what;
    EXPECT_EQ(errno, c.error) << c.what << ": " << strerror(errno);
    if (result >= 0) close(result);
  }
  std::vector<std::string> names;
  DIR* listing = opendir(dir.c_str());
  ASSERT_NE(listing, nullptr);
  while (const dirent* entry = readdir(listing))
    if (entry->d_name[0] != '.') names.push_back(entry->d_name);
  closedir(listing);
  EXPECT_EQ(names, std::vector<std::string>{"VELLIX"});
  // Each lookup is a file of its own.
  struct stat first, second;
  ASSERT_EQ(stat(path.c_str(), &first), 0);
  ASSERT_EQ(stat(path.c_str(), &second), 0);
  EXPECT_NE(first.st_ino, second.st_ino);
  EXPECT_TRUE(S_ISREG(first.st_mode));
  EXPECT_EQ(first.st_uid, geteuid());
}

// Opened together, and each writing in two pieces with a pause between:
// every client's text comes whole, in the order of the opens, whatever its
// flags; a reader-and-writer reads the end of the file.
TEST_F(PipeFile, ClientsOpenedTogetherComeWholeInTheOrderOfTheirOpens) {
  const int flags[] = {O_WRONLY, O_WRONLY | O_NONBLOCK, O_WRONLY | O_APPEND, O_RDWR, O_WRONLY | O_TRUNC};
  std::vector<int> fds;
  for (int f : flags) {
    fds.push_back(open(path.c_str(), f));
    ASSERT_GE(fds.back(), 0) << strerror(errno);
  }
  char probe;
  EXPECT_EQ(read(fds[3], &probe, 1), 0) << "the reader-and-writer reads the end";
  std::vector<std::thread> writers;
  std::atomic<int> failed{0};
  for (size_t i = 0; i < fds.size(); ++i) {
    writers.emplace_back([fd = fds[i], i, &failed] {
      const std::string a = "client " + std::to_string(i) + " first ", b = "second\n";
      if (write(fd, a.data(), a.size()) != static_cast<ssize_t>(a.size())) ++failed;
      usleep(10 * 1000);
      if (write(fd, b.data(), b.size()) != static_cast<ssize_t>(b.size())) ++failed;
      close(fd);
    });
  }
  const std::string text = Serve(static_cast<int>(fds.size()));
  for (auto& w : writers) w.join();
  EXPECT_EQ(failed.load(), 0) << "a write failed (EAGAIN for the non-blocking one?)";
  EXPECT_EQ(text,
            "client 0 first second\n|client 1 first second\n|client 2 first second\n|"
            "client 3 first second\n|client 4 first second\n|");
}

// A waiting client's write is held until its turn; a signal ends the wait
// without taking a byte (a killed client does not hang in the kernel).
TEST_F(PipeFile, AWaitingWriteIsHeldUntilItsTurnAndASignalEndsIt) {
  DosConnectNPipe(pipe);
  const int served = open(path.c_str(), O_WRONLY);
  const int waiting = open(path.c_str(), O_WRONLY);
  ASSERT_GE(served, 0);
  ASSERT_GE(waiting, 0);
  ASSERT_EQ(Peek(), static_cast<ULONG>(NP_STATE_CONNECTED));  // the first one's turn
  struct sigaction action = {};
  action.sa_handler = [](int) {};
  sigaction(SIGUSR1, &action, nullptr);
  std::atomic<ssize_t> result{-2};
  std::atomic<int> error{0};
  std::thread writer([&] {
    result = write(waiting, "late", 4);
    error = errno;
  });
  usleep(100 * 1000);
  EXPECT_EQ(result.load(), -2) << "the waiting client's write returned before its turn";
  pthread_kill(writer.native_handle(), SIGUSR1);
  writer.join();
  EXPECT_EQ(result.load(), -1);
  EXPECT_EQ(error.load(), EINTR);
  ASSERT_EQ(write(served, "first", 5), 5);
  close(served);
  std::thread retry([&] {
    result = write(waiting, "again", 5);
    close(waiting);
  });
  EXPECT_EQ(Serve(2), "first|again|");
  retry.join();
  EXPECT_EQ(result.load(), 5);
}

// Past the bound of waiting clients an open fails with EBUSY, never a
// shared client; every one let in is served, with its line break.
TEST_F(PipeFile, WaitingClientsPastTheBoundAreRefusedWithEbusy) {
  rlimit files;
  getrlimit(RLIMIT_NOFILE, &files);
  const rlimit saved = files;
  files.rlim_cur = files.rlim_max;
  if (setrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur < doscalls::kPipeFileWaitingBound + 64)
    GTEST_SKIP() << "not enough descriptors for the waiting clients";
  std::vector<int> fds;
  int refused = -1, error = 0;
  for (size_t i = 0; i < doscalls::kPipeFileWaitingBound + 2; ++i) {
    const int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0) {
      refused = static_cast<int>(i);
      error = errno;
      break;
    }
    fds.push_back(fd);
  }
  EXPECT_EQ(refused, static_cast<int>(doscalls::kPipeFileWaitingBound));
  EXPECT_EQ(error, EBUSY) << strerror(error);
  for (int fd : fds) close(fd);
  const std::string text = Serve(static_cast<int>(fds.size()), 30000);
  EXPECT_EQ(text, std::string(fds.size(), '|'));
  setrlimit(RLIMIT_NOFILE, &saved);
}

TEST_F(PipeFile, ASecondServerIsRefusedInAnyProcess) {
  HPIPE second = 0;
  EXPECT_EQ(Create(&second), ERROR_PIPE_BUSY);
  ChildResult other = RunInChild([this] {
    HPIPE h = 0;
    Mark(std::to_string(Create(&h)));
  });
  EXPECT_EQ(other.err, std::to_string(ERROR_PIPE_BUSY));
  struct statfs fs;
  ASSERT_EQ(statfs(dir.c_str(), &fs), 0);
  EXPECT_EQ(fs.f_type, kFuseMagic) << "the second server mounted nothing over the first";
}

// With the address space all but used up, making the pipe file fails with
// ERROR_NOT_ENOUGH_MEMORY, and a pipe can be made once memory is back.
TEST_F(PipeFile, WithoutMemoryThePipeIsRefusedNotTheProcessEnded) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under an address-space limit";
#endif
  ASSERT_EQ(DosClose(pipe), NO_ERROR);
  pipe = 0;
  ChildResult child = RunInChild([this] {
    const rlimit limit{static_cast<rlim_t>(AddressSpaceBytes() + (64 << 10)), RLIM_INFINITY};
    setrlimit(RLIMIT_AS, &limit);
    HPIPE h = 0;
    const APIRET rc = Create(&h);
    const rlimit open{RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_AS, &open);
    Mark(std::to_string(rc));
  });
  EXPECT_TRUE(child.exited) << "ended by signal " << child.signal;
  EXPECT_EQ(child.err, std::to_string(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(Create(&pipe), NO_ERROR);
}

// While no server runs, an open fails at once, even one that would make
// the file; a file written there all the same comes first at the next
// start, and is gone then.
TEST_F(PipeFile, WhileNoServerRunsAnOpenFailsAndALeftFileComesFirst) {
  ASSERT_EQ(DosClose(pipe), NO_ERROR);
  pipe = 0;
  errno = 0;
  EXPECT_EQ(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), -1);
  EXPECT_EQ(errno, ENOENT) << strerror(errno);
  ASSERT_EQ(unlink(path.c_str()), 0);  // what a user without the link would have
  const int left = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(left, 0);
  ASSERT_EQ(write(left, "written while down\n", 19), 19);
  close(left);

  ASSERT_EQ(Create(&pipe), NO_ERROR);
  const int next = open(path.c_str(), O_WRONLY);
  ASSERT_GE(next, 0);
  std::thread writer([next] {
    [[maybe_unused]] ssize_t n = write(next, "next\n", 5);
    close(next);
  });
  EXPECT_EQ(Serve(2), "written while down\n|next\n|");
  writer.join();
  ASSERT_EQ(DosClose(pipe), NO_ERROR);
  pipe = 0;
  char target[256] = {};
  EXPECT_GT(readlink(path.c_str(), target, sizeof target - 1), 0) << "the left file is gone, the link is back";
}

// The program's thread blocked in a call on the mount itself, where no
// idle wait runs: a look at the file, a listing of the directory and a
// client's open complete all the same, soon. In a child of its own with a
// mount of its own, so that a hang ends in a kill, not a stuck test.
TEST_F(PipeFile, CallsOnTheMountFromTheProgramsThreadComplete) {
  ASSERT_EQ(DosClose(pipe), NO_ERROR);
  pipe = 0;
  ChildResult child = RunInChild(
      [this] {
        HPIPE h = 0;
        if (Create(&h) != NO_ERROR) return Mark("no pipe");
        struct Call {
          const char* what;
          bool (*run)(const std::string& dir, const std::string& path);
        } calls[] = {
            {"stat",
             [](const std::string&, const std::string& p) {
               struct stat st;
               return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
             }},
            {"listing",
             [](const std::string& d, const std::string&) {
               DIR* listing = opendir(d.c_str());
               bool found = false;
               while (const dirent* entry = listing ? readdir(listing) : nullptr)
                 found |= std::string(entry->d_name) == "VELLIX";
               if (listing) closedir(listing);
               return found;
             }},
            {"open",
             [](const std::string&, const std::string& p) {
               const int fd = open(p.c_str(), O_WRONLY);
               if (fd >= 0) close(fd);
               return fd >= 0;
             }},
        };
        for (const Call& call : calls) {
          const auto start = std::chrono::steady_clock::now();
          const bool done = call.run(dir, path);
          Mark(std::string(call.what) + (done ? " " : " failed ") + std::to_string(MillisSince(start)) + "\n");
        }
        DosClose(h);
      },
      5);
  ASSERT_TRUE(child.exited) << "the calls hung (killed by signal " << child.signal << "): " << child.err;
  std::istringstream marks(child.err);
  std::string what, millis;
  int calls = 0;
  while (marks >> what >> millis) {
    ++calls;
    ASSERT_NE(millis, "failed") << what;
    EXPECT_LT(std::stol(millis), 1000) << what << " took " << millis << " ms";
  }
  EXPECT_EQ(calls, 3) << child.err;
}

// One client writing lines while the program's thread takes turns serving
// and being away (blocked on the mount, then busy while the client goes on
// writing): every byte comes once, in order, whichever thread took it.
TEST_F(PipeFile, AClientsBytesKeepTheirOrderAcrossBothThreads) {
  DosConnectNPipe(pipe);
  constexpr int kLines = 4000;
  std::string expected;
  for (int i = 0; i < kLines; ++i) expected += std::to_string(i) + std::string(i % 97, '.') + "\n";
  std::atomic<int> written{0};
  std::atomic<bool> failed{false};
  std::thread writer([&] {
    const int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0) {
      failed = true;
      return;
    }
    size_t at = 0;
    for (int i = 0; i < kLines; ++i) {
      const size_t end = expected.find('\n', at) + 1;
      if (write(fd, expected.data() + at, end - at) != static_cast<ssize_t>(end - at)) failed = true;
      at = end;
      ++written;
    }
    close(fd);
  });
  std::string text;
  char buffer[80];
  int turns = 0, awayWrites = 0;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool ended = false;
  while (!ended && !failed && std::chrono::steady_clock::now() < limit) {
    // Serving: until a few more lines have come.
    const size_t want = text.size() + 20000;
    while (text.size() < want && !ended && std::chrono::steady_clock::now() < limit) {
      const ULONG state = Peek();
      ULONG n = 0;
      if (state != NP_STATE_CONNECTED && state != NP_STATE_CLOSING) continue;
      if (DosRead(pipe, buffer, sizeof buffer, &n) == NO_ERROR) text.append(buffer, n);
      ended = state == NP_STATE_CLOSING && n == 0;
    }
    if (ended || written.load() == kLines) continue;
    // Away: blocked on the mount, then busy until the client has written
    // more (only the standby can have taken those writes).
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    const int before = written.load();
    while (written.load() < before + 20 && written.load() < kLines && std::chrono::steady_clock::now() < limit) {
    }
    awayWrites += written.load() - before;
    ++turns;
  }
  writer.join();
  ASSERT_FALSE(failed.load());
  EXPECT_TRUE(ended) << "the client's end never came";
  EXPECT_GE(turns, 3);
  EXPECT_GE(awayWrites, 3 * 20) << "the writes while away were not taken";
  const auto differ = std::mismatch(text.begin(), text.end(), expected.begin(), expected.end());
  EXPECT_TRUE(text == expected) << text.size() << " bytes read of " << expected.size() << ", the first wrong at "
                                << (differ.first - text.begin()) << ": \""
                                << text.substr(differ.first - text.begin(), 40) << "\"";
}

// Once quiet, nothing wakes: with no client, and with a client connected
// that writes nothing (after its first second), the program's idle wait
// sleeps through a whole second once and the standby not at all.
TEST_F(PipeFile, QuietMeansNoWakeUps) {
  DosConnectNPipe(pipe);
  const auto sleepsOver = [this](int millis, long* standby) {
    const int64_t until = IdleNowMillis() + millis;
    const int deadline = IdleAddDeadline(until);
    const long switchesBefore = StandbySwitches();
    const uint64_t sleepsBefore = IdleSleepCount();
    while (IdleNowMillis() < until) Peek();
    *standby = switchesBefore < 0 ? -1 : StandbySwitches() - switchesBefore;
    IdleRemoveDeadline(deadline);
    return IdleSleepCount() - sleepsBefore;
  };
  long standby = -1;
  sleepsOver(1500, &standby);  // the first second after the mount's requests
  EXPECT_EQ(sleepsOver(1000, &standby), 1u) << "with no client";
  EXPECT_EQ(standby, 0) << "with no client";

  int fd = -1;
  std::thread client([&] { fd = open(path.c_str(), O_WRONLY); });
  while (Peek() != NP_STATE_CONNECTED) {
  }
  client.join();
  ASSERT_GE(fd, 0);
  sleepsOver(1500, &standby);  // its first second
  EXPECT_EQ(sleepsOver(1000, &standby), 1u) << "with a quiet client";
  EXPECT_EQ(standby, 0) << "with a quiet client";
  close(fd);
}

}  // namespace
