// The file dialog's logic on a real scratch directory: patterns, listing,
// paths and what a typed name means.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "os2def.h"
#include "pmctls/file_dialog_logic.h"

namespace {

// Checks the rules behind the file dialog without opening a window. Pattern matching and path
// joining are tested on plain strings. Listing and typed names run against a directory tree that
// the fixture builds afresh for each test and removes afterwards. The expected lists are compared
// whole, order included, so an entry added to the tree in SetUp changes what the listing tests
// must expect.
class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so it needs a writable buffer; root copies the
    // name only once the directory exists.
    std::string patternTemplate = testing::TempDir() + "vellix-fdlg-XXXXXX";
    char* pattern = patternTemplate.data();
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    ASSERT_EQ(mkdir((root + "/sub").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((root + "/Beta").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((root + "/.hiddendir").c_str(), 0700), 0);
    // Must follow the mkdir of sub, since ofstream creates no directories. The mixed case shows
    // the sort order: by bytes B.TXT would come before a.txt.
    for (const char* name : {"a.txt", "B.TXT", "notes", "c.log", ".profile", "sub/inner.txt"})
      std::ofstream(root + "/" + name) << "x";
  }
  void TearDown() override { std::system(("rm -rf '" + root + "'").c_str()); }
  std::string root;
};

}  // namespace

TEST(FileDialogLogic, PatternsMatchLikeTheUserExpects) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // "*.*" takes names without a dot too, and letter case is ignored. A pattern must cover the
  // whole name: "*a*b" fails on "xxaxxbxxa" because an "a" follows the last "b". Semicolons
  // separate alternatives, with blanks allowed after them, and an empty pattern matches nothing.
  const Case cases[] = {
      {"*.*", "notes", true},       {"*.*", "a.txt", true},         {"*", "notes", true},
      {"*.txt", "a.txt", true},     {"*.txt", "A.TXT", true},       {"*.txt", "a.txt.bak", false},
      {"a?c", "abc", true},         {"a?c", "ac", false},           {"*a*b*", "xxaxxbxx", true},
      {"*a*b", "xxaxxbxxa", false}, {"*.txt;*.log", "c.log", true}, {"*.txt; *.log", "c.log", true},
      {"", "anything", false},      {"notes", "notes", true},       {"note", "notes", false},
  };
  for (const Case& c : cases) EXPECT_EQ(FileNameMatches(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
}

TEST(FileDialogLogic, PathsNormalizeLexically) {
  EXPECT_EQ(NormalizePath("/a/./b//c/"), "/a/b/c");
  // Two ".." use up a and b; the third has nothing left to remove and stays at the root.
  EXPECT_EQ(NormalizePath("/a/b/../../.."), "/");
  EXPECT_EQ(JoinPath("/home/u", "x.txt"), "/home/u/x.txt");
  EXPECT_EQ(JoinPath("/home/u", "../v/x.txt"), "/home/v/x.txt");
  // An absolute name replaces the base directory instead of being appended to it.
  EXPECT_EQ(JoinPath("/home/u", "/etc/x"), "/etc/x");
  EXPECT_EQ(ParentDirectory("/home/u"), "/home");
  EXPECT_EQ(ParentDirectory("/"), "/");
}

TEST_F(ScratchDir, ListingSplitsDirectoriesAndFilteredFiles) {
  DirectoryListing all = ListDirectory(root, "*.*");
  ASSERT_TRUE(all.ok) << all.error;
  // ".." leads, and .hiddendir is left out.
  EXPECT_EQ(all.dirs, (std::vector<std::string>{"..", "Beta", "sub"}));
  EXPECT_EQ(all.files, (std::vector<std::string>{"a.txt", "B.TXT", "c.log", "notes"}));

  DirectoryListing txt = ListDirectory(root, "*.txt");
  EXPECT_EQ(txt.files, (std::vector<std::string>{"a.txt", "B.TXT"}));
  EXPECT_EQ(txt.dirs.size(), 3u);  // directories are always listed

  // Hidden files appear only when the pattern itself asks for the dot; "*.*" above left .profile
  // out.
  EXPECT_EQ(ListDirectory(root, ".*").files, (std::vector<std::string>{".profile"}));
  std::vector<std::string> rootDirs = ListDirectory("/", "*.*").dirs;
  // The root has no parent to offer. The empty check comes first because front() on an empty
  // vector is undefined.
  EXPECT_TRUE(rootDirs.empty() || rootDirs.front() != "..");

  DirectoryListing missing = ListDirectory(root + "/nope", "*.*");
  EXPECT_FALSE(missing.ok);
  EXPECT_FALSE(missing.error.empty());
}

// Only regular files are offered as files: a pipe, a socket or a device is
// nothing text can be saved into. A link counts as what it leads to.
TEST_F(ScratchDir, ListingShowsNoPipeSocketOrDeviceAsAFile) {
  ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0600), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s/socket", root.c_str());
  // bind creates the socket's entry in the directory; it stays there after close until TearDown
  // removes the tree.
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(symlink("/dev/null", (root + "/to-device").c_str()), 0);
  // A relative target is resolved from the directory holding the link, so this reaches the pipe
  // made above.
  ASSERT_EQ(symlink("fifo", (root + "/to-fifo").c_str()), 0);
  ASSERT_EQ(symlink("a.txt", (root + "/to-file").c_str()), 0);
  ASSERT_EQ(symlink("sub", (root + "/to-dir").c_str()), 0);
  DirectoryListing all = ListDirectory(root, "*.*");
  // Closed ahead of the checks on the listing, as a failing ASSERT returns at once.
  close(sock);
  ASSERT_TRUE(all.ok) << all.error;
  EXPECT_EQ(all.files, (std::vector<std::string>{"a.txt", "B.TXT", "c.log", "notes", "to-file"}));
  EXPECT_EQ(all.dirs, (std::vector<std::string>{"..", "Beta", "sub", "to-dir"}));
}

TEST_F(ScratchDir, TypedNamesAreInterpreted) {
  // Blanks around the name are dropped, and a name that does not exist yet is still a File, with
  // exists false.
  FileEntry e = InterpretFileEntry(root, "  new.txt ", CCHMAXPATH);
  EXPECT_EQ(e.kind, FileEntryKind::File);
  EXPECT_EQ(e.path, root + "/new.txt");
  EXPECT_FALSE(e.exists);

  e = InterpretFileEntry(root, "a.txt", CCHMAXPATH);
  EXPECT_EQ(e.kind, FileEntryKind::File);
  EXPECT_TRUE(e.exists);

  e = InterpretFileEntry(root, "sub/../sub/new", CCHMAXPATH);
  EXPECT_EQ(e.kind, FileEntryKind::File);
  EXPECT_EQ(e.path, root + "/sub/new");

  e = InterpretFileEntry(root, "sub", CCHMAXPATH);
  EXPECT_EQ(e.kind, FileEntryKind::Directory);
  EXPECT_EQ(e.directory, root + "/sub");

  // Wildcards in the last part make it a pattern, and the part before it becomes the directory to
  // list.
  e = InterpretFileEntry(root, "sub/*.txt", CCHMAXPATH);
  EXPECT_EQ(e.kind, FileEntryKind::Pattern);
  EXPECT_EQ(e.directory, root + "/sub");
  EXPECT_EQ(e.pattern, "*.txt");

  EXPECT_EQ(InterpretFileEntry(root, "*.*", CCHMAXPATH).kind, FileEntryKind::Pattern);
  EXPECT_EQ(InterpretFileEntry(root, "   ", CCHMAXPATH).kind, FileEntryKind::Empty);
  // The directory in front must exist, for a name as for a pattern. A trailing slash asks for a
  // directory, so a missing one is no new file name.
  EXPECT_EQ(InterpretFileEntry(root, "nodir/x.txt", CCHMAXPATH).kind, FileEntryKind::BadName);
  EXPECT_EQ(InterpretFileEntry(root, "nodir/*.txt", CCHMAXPATH).kind, FileEntryKind::BadName);
  EXPECT_EQ(InterpretFileEntry(root, "newdir/", CCHMAXPATH).kind, FileEntryKind::BadName);
}

TEST_F(ScratchDir, NamesThatDoNotFitTheRecordAreTooLong) {
  // The buffer holds the name and its NUL: a name of capacity - 1 characters
  // fits, one more does not.
  const std::string dir = root + "/";
  const size_t capacity = 64;
  // With a root of 23 characters, dir has 24, so 63 - 24 = 39 letters fill the path to 63. The
  // subtraction is unsigned, so dir must not be longer than 63.
  std::string fits(capacity - 1 - dir.size(), 'f');
  std::string over = fits + "g";
  EXPECT_EQ(InterpretFileEntry(root, fits, capacity).kind, FileEntryKind::File);
  FileEntry e = InterpretFileEntry(root, over, capacity);
  EXPECT_EQ(e.kind, FileEntryKind::TooLong);
  // The path comes back uncut even when refused: 64 characters, one more than fits.
  EXPECT_EQ(e.path.size(), capacity);
}
