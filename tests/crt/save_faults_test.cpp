// Saving a file under real faults: a close request (a real signal) while a
// slow save is under way (every write slowed by strace), a file size limit
// set from outside (prlimit), a directory the saving user may not write and a
// file with several names (written in place, room reserved first, on a real
// full tmpfs too), and other users' links in a sticky shared directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "crt/crt_internal.h"
#include "doscalls/idle_wait.h"
#include "os2.h"

namespace {

constexpr uid_t kNobody = 65534;

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

void Put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Opens a replacement, reserves room for the text, writes it in pieces of
// `piece` bytes and closes: the close's result, -2 when it could not be
// opened, -3 when no room could be reserved.
int Save(const std::string& name, const std::string& text, size_t piece = 4096) {
  CrtStream* stream = CrtOpenReplacement(name.c_str(), nullptr);
  if (!stream) return -2;
  if (CrtReserveReplacement(stream, text.size()) != 0) {
    CrtCloseStream(stream);
    return -3;
  }
  for (size_t at = 0; at < text.size(); at += piece)
    CrtWriteStream(text.data() + at, 1, std::min(piece, text.size() - at), stream);
  return CrtCloseStream(stream);
}

// A child that runs the run-time's start-up (its signal handling with it)
// and, once told to go, saves `text` into `target`; then it polls, as the
// program does, so that a close request that waited for the save ends it.
struct SavingChild {
  pid_t pid = -1;
  int go = -1;  // write a byte to start the save
  std::string errPath;
};

std::string childTarget, childText;
long childBoundMillis;
int childGo;

int SavingMain(int, char**) {
  if (childBoundMillis) crt::SetSaveBoundMillis(childBoundMillis);
  char byte;
  if (read(childGo, &byte, 1) != 1) return 3;
  const int result = Save(childTarget, childText);
  Mark(result == 0 ? "saved\n" : "failed " + std::to_string(result) + "\n");
  for (;;) IdleSleep(1000);
}

SavingChild StartSavingChild(const std::string& target, const std::string& text, long boundMillis = 0) {
  SavingChild child;
  int fds[2];
  if (pipe(fds) != 0) return child;
  std::string errTemplate = testing::TempDir() + "vellix-save-err-XXXXXX";
  const int err = mkstemp(errTemplate.data());
  child.errPath = errTemplate;
  std::fflush(nullptr);
  child.pid = fork();
  if (child.pid == 0) {
    close(fds[1]);
    dup2(err, 2);
    childTarget = target;
    childText = text;
    childBoundMillis = boundMillis;
    childGo = fds[0];
    char name[] = "saving-child";
    char* argv[] = {name, nullptr};
    CrtStart(1, argv, SavingMain);
  }
  close(err);
  close(fds[0]);
  child.go = fds[1];
  return child;
}

// Waits for the child's end (killing it after `seconds`): its status.
int WaitForChild(pid_t pid, int seconds, std::chrono::milliseconds* took = nullptr) {
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(seconds)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (took) *took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  return status;
}

template <typename Condition>
bool WaitUntil(int seconds, Condition condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool Traced(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key)
    if (key == "TracerPid:") {
      long tracer = 0;
      status >> tracer;
      return tracer != 0;
    }
  return false;
}

// strace slows each write of the child by `delayMillis`, as a slow or
// network disk would; its process id, or -1.
pid_t SlowDownWrites(pid_t pid, int delayMillis) {
  const std::string inject = "inject=write:delay_enter=" + std::to_string(delayMillis) + "ms";
  const std::string target = std::to_string(pid);
  const pid_t tracer = fork();
  if (tracer == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execlp("strace", "strace", "-qq", "-o", "/dev/null", "-e", "trace=write", "-e", inject.c_str(), "-p",
           target.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (!WaitUntil(10, [&] { return Traced(pid); })) {
    kill(tracer, SIGKILL);
    waitpid(tracer, nullptr, 0);
    return -1;
  }
  return tracer;
}

bool HaveStrace() { return std::system("strace -V >/dev/null 2>&1") == 0; }

off_t SizeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// The temporary file beside the target, once it exists.
std::string TemporaryIn(const std::string& dir, const std::string& target) {
  for (const std::string& name : Names(dir))
    if (name != target) return dir + "/" + name;
  return "";
}

class SaveFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string patternTemplate = testing::TempDir() + "vellix-save-XXXXXX";
    ASSERT_NE(mkdtemp(patternTemplate.data()), nullptr);
    root = patternTemplate;
    chmod(root.c_str(), 0755);  // another user may look in (the cases with one need it)
    dir = root + "/dir";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  }
  void TearDown() override {
    for (const std::string& m : mounts) umount2(m.c_str(), MNT_DETACH);
    std::filesystem::remove_all(root);
  }
  bool Mount(const std::string& at, const char* options) {
    if (mkdir(at.c_str(), 0755) != 0 || mount("tmpfs", at.c_str(), "tmpfs", 0, options) != 0) return false;
    mounts.push_back(at);
    return true;
  }
  std::string root, dir;
  std::vector<std::string> mounts;
};

}  // namespace

// A close request while the save is half done: the save is finished first
// and the program then ends with status 0, the new text in place and nothing
// beside it. Past the bound the save is given up: the temporary file goes,
// the old file stays, and the status (1) says that a save was lost.
TEST_F(SaveFaults, ACloseRequestWaitsForTheSaveInProgress) {
  if (!HaveStrace()) GTEST_SKIP() << "strace missing";
  const std::string target = dir + "/log.txt";
  const std::string old = "the old text\n";
  const std::string text(600 * 1024, 'n');  // 150 writes of 4096 bytes: 3 s at 20 ms each
  const struct {
    int signal;
    long boundMillis;
    int delayMillis;
    int status;
  } cases[] = {
      {SIGTERM, 0, 20, 0},
      {SIGINT, 0, 20, 0},
      {SIGHUP, 0, 20, 0},
      {SIGTERM, 1000, 50, 1},  // 7.5 s of writes against a 1 s bound
  };
  for (const auto& c : cases) {
    const std::string what = std::string(strsignal(c.signal)) + (c.boundMillis ? ", past the bound" : "");
    Put(target, old);
    SavingChild child = StartSavingChild(target, text, c.boundMillis);
    ASSERT_GT(child.pid, 0);
    const pid_t tracer = SlowDownWrites(child.pid, c.delayMillis);
    ASSERT_GT(tracer, 0) << "strace could not attach";
    ASSERT_EQ(write(child.go, "g", 1), 1);
    // Half a second of writes done: well past the old 0.9 s watchdog by the end.
    std::string temporary;
    ASSERT_TRUE(WaitUntil(20,
                          [&] {
                            temporary = TemporaryIn(dir, "log.txt");
                            return !temporary.empty() && SizeOf(temporary) >= 25 * 4096;
                          }))
        << what << ": the save never got going";
    kill(child.pid, c.signal);
    std::chrono::milliseconds took{};
    const int status = WaitForChild(child.pid, 30, &took);
    waitpid(tracer, nullptr, 0);
    close(child.go);
    const std::string said = ReadWholeFile(child.errPath);
    unlink(child.errPath.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << what << ": ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), c.status) << what << "; the child said: " << said;
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"log.txt"})) << what << ": something left beside the file";
    if (c.status == 0) {
      EXPECT_EQ(said, "saved\n") << what;
      EXPECT_TRUE(ReadWholeFile(target) == text) << what << ": " << SizeOf(target) << " bytes saved";
    } else {
      EXPECT_EQ(ReadWholeFile(target), old) << what;
      EXPECT_GE(took.count(), c.boundMillis) << what << ": gave up before the bound";
      EXPECT_LT(took.count(), c.boundMillis + 2000) << what << ": not ended soon after the bound";
    }
  }
}

// A file size limit set from outside does not end the program: the write
// fails, the save is reported as failed, the old file stays, nothing is left.
TEST_F(SaveFaults, AFileSizeLimitFailsTheSaveAndNothingElse) {
  if (std::system("prlimit -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "prlimit missing";
  const std::string target = dir + "/big.txt";
  const std::string old = "the old text\n";
  Put(target, old);
  SavingChild child = StartSavingChild(target, std::string(3000000, 'b'));
  ASSERT_GT(child.pid, 0);
  const std::string limit = "prlimit --fsize=1000000 --pid " + std::to_string(child.pid);
  ASSERT_EQ(std::system(limit.c_str()), 0);
  ASSERT_EQ(write(child.go, "g", 1), 1);
  int status = 0;
  bool ended = false;
  ASSERT_TRUE(WaitUntil(20, [&] {
    ended = waitpid(child.pid, &status, WNOHANG) == child.pid;
    return ended || !ReadWholeFile(child.errPath).empty();
  })) << "the save never ended";
  if (!ended) {
    kill(child.pid, SIGTERM);
    status = WaitForChild(child.pid, 10);
  }
  close(child.go);
  const std::string said = ReadWholeFile(child.errPath);
  unlink(child.errPath.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(said, "failed -1\n");
  EXPECT_EQ(ReadWholeFile(target), old);
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"big.txt"}));
}

// Where a rename cannot put the text in place, the file itself is written:
// every name of a file with several gets the new text; in a directory the
// saving user may not write (another user, a real change of user) the file
// they may write is saved; a longer old text is cut to the new one's length.
// On a full disk the room is found missing before a byte changes.
TEST_F(SaveFaults, AFileARenameCannotReplaceIsWrittenInPlace) {
  const std::string old(20000, 'o'), text = "the new, shorter text\n";
  const std::string file = dir + "/report", other = dir + "/other-name";
  Put(file, old);
  ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
  struct stat before;
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  EXPECT_EQ(Save(file, text), 0);
  EXPECT_EQ(ReadWholeFile(file), text);
  EXPECT_TRUE(ReadWholeFile(other) == text) << "the other name has " << SizeOf(other) << " bytes, not the new text";
  struct stat after;
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"other-name", "report"}));

  if (geteuid() != 0) {
    std::printf("not root: the other user's and the full disk's cases are left out\n");
    return;
  }
  const std::string shared = dir + "/theirs.txt";
  Put(shared, old);
  ASSERT_EQ(chmod(shared.c_str(), 0666), 0);  // dir stays root's, 0755
  ChildResult asNobody = RunInChild([&] {
    if (setresgid(kNobody, kNobody, kNobody) != 0 || setresuid(kNobody, kNobody, kNobody) != 0) _exit(3);
    _exit(Save(shared, text) == 0 ? 0 : 1);
  });
  EXPECT_TRUE(asNobody.exited && asNobody.exitCode == 0) << "another user's save: " << asNobody.exitCode;
  EXPECT_TRUE(ReadWholeFile(shared) == text) << "their file has " << SizeOf(shared) << " bytes, not the new text";
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"other-name", "report", "theirs.txt"}));

  const std::string disk = root + "/disk";
  if (!Mount(disk, "size=64k")) {
    std::printf("no mounting here: the full disk case is left out\n");
    return;
  }
  const std::string small(2000, 's');
  Put(disk + "/report", small);
  ASSERT_EQ(link((disk + "/report").c_str(), (disk + "/other-name").c_str()), 0);
  {
    std::ofstream filler(disk + "/filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), block.size())) {
    }
  }
  EXPECT_EQ(Save(disk + "/report", std::string(40000, 'n')), -3);
  EXPECT_EQ(ReadWholeFile(disk + "/report"), small);
  EXPECT_EQ(SizeOf(disk + "/other-name"), 2000);
  EXPECT_EQ(Names(disk), (std::vector<std::string>{"filler", "other-name", "report"}));
}

// In a sticky directory everyone may write to, a link is followed only when
// it is ours or the directory owner's; another user's is refused with a
// reason and the file it points at is left alone. Elsewhere links are
// followed as before.
TEST_F(SaveFaults, OtherUsersLinksInAStickySharedDirectoryAreNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to plant links as another user";
  if (std::system("setpriv --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "setpriv missing";
  const std::string victim = root + "/victim";
  ASSERT_EQ(mkdir(victim.c_str(), 0700), 0);
  const struct {
    const char* name;
    mode_t mode;  // of the shared directory
    uid_t dirOwner;
    bool linkOfNobody;  // planted by nobody (else made by us)
    bool followed;
  } cases[] = {
      {"sticky, another user's link", 01777, 0, true, false},
      {"sticky, our own link", 01777, 0, false, true},
      {"sticky, the directory owner's link", 01777, kNobody, true, true},
      {"not sticky", 0777, 0, true, true},
      {"sticky but not writable by all", 01775, 0, true, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string shared = root + "/shared" + std::to_string(n);
    const std::string config = victim + "/config" + std::to_string(n++);
    Put(config, "secret settings\n");
    ASSERT_EQ(chmod(config.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(chown(shared.c_str(), c.dirOwner, c.dirOwner), 0);
    ASSERT_EQ(chmod(shared.c_str(), c.mode), 0);
    const std::string link = shared + "/log.txt";
    if (c.linkOfNobody) {
      // nobody may write the directory in every case but the last, where it
      // is let in by the group.
      if (!(c.mode & S_IWOTH)) {
        ASSERT_EQ(chown(shared.c_str(), c.dirOwner, kNobody), 0);
      }
      ASSERT_EQ(chmod(shared.c_str(), c.mode), 0);
      const std::string plant =
          "setpriv --reuid=65534 --regid=65534 --clear-groups ln -s '" + config + "' '" + link + "'";
      ASSERT_EQ(std::system(plant.c_str()), 0) << c.name;
    } else {
      ASSERT_EQ(symlink(config.c_str(), link.c_str()), 0);
    }
    const char* refused = nullptr;
    errno = 0;
    CrtStream* stream = CrtOpenReplacement(link.c_str(), nullptr, &refused);
    if (c.followed) {
      ASSERT_NE(stream, nullptr) << c.name;
      EXPECT_EQ(refused, nullptr) << c.name;
      CrtWriteStream("saved\n", 1, 6, stream);
      EXPECT_EQ(CrtCloseStream(stream), 0) << c.name;
      EXPECT_EQ(ReadWholeFile(config), "saved\n") << c.name;
    } else {
      EXPECT_EQ(stream, nullptr) << c.name;
      EXPECT_EQ(errno, EACCES) << c.name;
      ASSERT_NE(refused, nullptr) << c.name;
      EXPECT_NE(std::string(refused).find("another user"), std::string::npos) << refused;
      EXPECT_EQ(ReadWholeFile(config), "secret settings\n") << c.name;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << c.name;
    EXPECT_EQ(Names(victim).size(), static_cast<size_t>(n)) << c.name << ": something left beside the file";
  }
}
