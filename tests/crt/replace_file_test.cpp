// Replacing a file whole: the new text takes the old file's place only when
// all of it was written, through links in the directory of the file they lead
// to, with the old file's permission bits; real faults (a full tmpfs, a file
// size limit) leave the old file byte for byte and nothing beside it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "os2.h"

namespace {

// Directory order is unspecified, so the names are sorted to compare with a fixed list. Hidden
// names are listed too, so a leftover temporary file shows up whatever it is called.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

void Put(const std::string& path, const std::string& bytes, mode_t mode) {
  // The unnamed stream is destroyed at the end of this statement, so the bytes are flushed and the
  // file closed before the mode changes; a mode without write permission would work too.
  std::ofstream(path, std::ios::binary) << bytes;
  // Set explicitly because the mode a file is created with is cut by the umask, while chmod's is
  // not.
  chmod(path.c_str(), mode);
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  // stat follows links, so this is the mode of the file led to, without its type bits. A failed
  // stat gives 0, which matches none of the modes expected here.
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Writes `text` through a replacement stream; the close's result.
int Replace(const std::string& name, const std::string& text) {
  const char* notAFile = nullptr;
  CrtStream* stream = CrtOpenReplacement(name.c_str(), &notAFile);
  // Kept apart from the -1 the fault tests expect of a failed close, so a replacement that never
  // opened cannot pass for a failed write.
  if (!stream) return -2;
  // The write's own result is dropped: the tests rely on the close to report a failure from any
  // earlier write.
  CrtWriteStream(text.data(), 1, text.size(), stream);
  return CrtCloseStream(stream);
}

class ReplaceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string patternTemplate = testing::TempDir() + "vellix-replace-XXXXXX";
    // mkdtemp fills in the X's inside the string's own buffer, so the finished name is read back
    // from there.
    char* pattern = patternTemplate.data();
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    ASSERT_EQ(mkdir((root + "/here").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((root + "/there").c_str(), 0700), 0);
  }
  // remove_all deletes links themselves and does not follow them.
  void TearDown() override { std::filesystem::remove_all(root); }
  std::string root;
};

}  // namespace

TEST_F(ReplaceFile, TakesThePlaceOfTheFileTheNameLeadsTo) {
  const std::string here = root + "/here", there = root + "/there";
  Put(here + "/plain", "old plain text", 0640);
  Put(there + "/target", "old target text", 0604);
  // A relative link is resolved from the directory holding it, so link-to-link leads to link, then
  // to here/../there/target.
  ASSERT_EQ(symlink("../there/target", (here + "/link").c_str()), 0);
  ASSERT_EQ(symlink("link", (here + "/link-to-link").c_str()), 0);
  ASSERT_EQ(symlink((there + "/not-yet").c_str(), (here + "/dangling").c_str()), 0);

  EXPECT_EQ(Replace(here + "/plain", "new plain"), 0);
  EXPECT_EQ(ReadWholeFile(here + "/plain"), "new plain");
  EXPECT_EQ(ModeOf(here + "/plain"), 0640u) << "the old file's bits";

  EXPECT_EQ(Replace(here + "/link-to-link", "new target"), 0);
  EXPECT_EQ(ReadWholeFile(there + "/target"), "new target");
  EXPECT_EQ(ModeOf(there + "/target"), 0604u);
  EXPECT_TRUE(std::filesystem::is_symlink(here + "/link")) << "the link stays a link";
  EXPECT_TRUE(std::filesystem::is_symlink(here + "/link-to-link"));

  EXPECT_EQ(Replace(here + "/dangling", "made where the link points"), 0);
  EXPECT_EQ(ReadWholeFile(there + "/not-yet"), "made where the link points");

  // The umask belongs to the whole process, so it is fixed only around this call and then put
  // back; 0666 without 022 is 0644.
  const mode_t mask = umask(022);
  EXPECT_EQ(Replace(here + "/new", ""), 0);
  umask(mask);
  EXPECT_EQ(ModeOf(here + "/new"), 0644u) << "a new file: 0666 under the mask";
  EXPECT_EQ(ReadWholeFile(here + "/new"), "");

  // Exact lists, so a temporary file left in either directory fails the test, as does a link
  // replaced by a file under another name.
  EXPECT_EQ(Names(here), (std::vector<std::string>{"dangling", "link", "link-to-link", "new", "plain"}));
  EXPECT_EQ(Names(there), (std::vector<std::string>{"not-yet", "target"}));
}

// Each fault is real: a tmpfs that is full, and a file size limit (which
// needs no mounting rights). The write that fails may be one at the close.
TEST_F(ReplaceFile, AFailedWriteLeavesTheOldFileAsItWas) {
  const std::string old(20000, 'o');
  // The longer text could not fit on the 64k disk even if it were empty; the 10 bytes fail there
  // only because the filler has taken the room.
  for (size_t bytes : {size_t{10}, size_t{120000}}) {
    const std::string text(bytes, 'n');
    const std::string disk = root + "/disk";
    ASSERT_EQ(mkdir(disk.c_str(), 0700), 0);
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") == 0) {
      Put(disk + "/report", old, 0640);
      {
        // Blocks are written until the stream fails, which leaves the disk full. The scope closes
        // the filler before the replacement starts.
        std::ofstream filler(disk + "/filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), block.size())) {
        }
      }
      EXPECT_EQ(Replace(disk + "/report", text), -1) << "full tmpfs, " << bytes;
      // Comparing inside EXPECT_TRUE keeps a failure from printing 20000 bytes of text.
      EXPECT_TRUE(ReadWholeFile(disk + "/report") == old) << "full tmpfs, " << bytes;
      EXPECT_EQ(ModeOf(disk + "/report"), 0640u);
      EXPECT_EQ(Names(disk), (std::vector<std::string>{"filler", "report"})) << "full tmpfs, " << bytes;
      // The mount has to go before the rmdir below can remove the directory, and the second
      // round's mkdir needs that name free.
      umount2(disk.c_str(), MNT_DETACH);
    } else {
      std::printf("no mounting here: the full tmpfs case is left out\n");
    }
    rmdir(disk.c_str());

    // Old file longer than the limit; the limit stops the new text's writes.
    const std::string path = root + "/here/limited";
    Put(path, old, 0600);
    // The limit and the ignored signal stay with the child, so the test's own process can go on
    // writing files of any length.
    ChildResult child = RunInChild([&] {
      // By default SIGXFSZ would kill the child at the limit; ignored, it lets the write fail with
      // an error that Replace can return.
      signal(SIGXFSZ, SIG_IGN);
      // Half the new text: 5 bytes for the text of 10, 60000 for that of 120000, so neither can be
      // written whole.
      rlimit limit{bytes / 2, bytes / 2};
      setrlimit(RLIMIT_FSIZE, &limit);
      // The child's status carries the verdict: 0 when the close reported -1, 1 for any other
      // result. _exit leaves without running the exit handlers inherited from the test program.
      _exit(Replace(path, text) == -1 ? 0 : 1);
    });
    EXPECT_TRUE(child.exited && child.exitCode == 0) << "size limit, " << bytes << ": " << child.err;
    EXPECT_TRUE(ReadWholeFile(path) == old) << "size limit, " << bytes;
    EXPECT_EQ(Names(root + "/here"), (std::vector<std::string>{"limited"})) << "size limit, " << bytes;
  }
}

// A replacement still being written when the program ends is half a text:
// it never takes the old file's place.
TEST_F(ReplaceFile, AReplacementOpenAtExitIsDropped) {
  const std::string path = root + "/here/report";
  Put(path, "old", 0600);
  ChildResult child = RunInChild([&] {
    CrtStream* stream = CrtOpenReplacement(path.c_str(), nullptr);
    // Status 2 tells a failed open from the expected end with 0.
    if (!stream) _exit(2);
    CrtWriteStream("half", 1, 4, stream);
    // The stream is deliberately still open here; closing it first would put "half" in place.
    // CrtExit rather than _exit, so that the run-time's own ending is what gets tested.
    CrtExit(0);
  });
  EXPECT_TRUE(child.exited && child.exitCode == 0) << child.err;
  EXPECT_EQ(ReadWholeFile(path), "old");
  EXPECT_EQ(Names(root + "/here"), (std::vector<std::string>{"report"}));
}

TEST_F(ReplaceFile, OnlyARegularFileIsReplaced) {
  const std::string here = root + "/here";
  ASSERT_EQ(mkfifo((here + "/fifo").c_str(), 0600), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s/socket", here.c_str());
  // Binding is what creates the socket's name in the directory; it outlives the close below and so
  // is still in the final list.
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The link case expects the pipe's description, so the kind is judged by what the name leads to,
  // not by the link.
  ASSERT_EQ(symlink("fifo", (here + "/to-fifo").c_str()), 0);
  const struct {
    std::string name;
    const char* what;
  } cases[] = {{here + "/fifo", "a named pipe (FIFO)"},
               {here + "/to-fifo", "a named pipe (FIFO)"},
               {here + "/socket", "a socket"},
               {root + "/there", "a directory"},
               {"/dev/null", "a character device"}};
  for (const auto& c : cases) {
    // A starting value that is neither null nor an expected text, so a call that leaves the
    // pointer alone fails the comparison.
    const char* notAFile = "unset";
    EXPECT_EQ(CrtOpenReplacement(c.name.c_str(), &notAFile), nullptr) << c.name;
    EXPECT_STREQ(notAFile, c.what) << c.name;
    EXPECT_STREQ(CrtNotARegularFile(c.name.c_str()), c.what) << c.name;
  }
  close(sock);
  Put(here + "/plain", "x", 0600);
  // Null means nothing stands in the way: a regular file gives it, and so does a missing name,
  // which a replacement may create.
  EXPECT_EQ(CrtNotARegularFile((here + "/plain").c_str()), nullptr);
  EXPECT_EQ(CrtNotARegularFile((here + "/missing").c_str()), nullptr);
  EXPECT_EQ(Names(here), (std::vector<std::string>{"fifo", "plain", "socket", "to-fifo"}));
}
