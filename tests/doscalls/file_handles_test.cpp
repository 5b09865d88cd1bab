// File handles, process exit and priority, and shared memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "child_process.h"
#include "os2.h"

namespace {

// Makes a new directory for each call, so tests do not meet each other's files. mkdtemp fills in
// the X's in the string's own buffer, and the return value copies the result before that buffer
// goes.
std::string TempDir() {
  std::string dirTemplate = testing::TempDir() + "vellix-dos-XXXXXX";
  char* dir = dirTemplate.data();
  return mkdtemp(dir);
}

// Opens one descriptor of each sort and checks the type reported for it. FIFOs and sockets both
// count as pipes, and the null device counts as a file although the terminal is a device.
TEST(FileHandles, QueryHTypeTellsDevicesPipesAndFiles) {
  const std::string dir = TempDir();
  const int file = open((dir + "/f").c_str(), O_CREAT | O_RDWR, 0600);
  mkfifo((dir + "/p").c_str(), 0600);
  // Without O_NONBLOCK this open would wait for a writer, and none ever comes.
  const int fifo = open((dir + "/p").c_str(), O_RDONLY | O_NONBLOCK);
  int sockets[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, sockets);
  // A pseudoterminal gives the test a real terminal even when it runs without one. The other side
  // can be opened only after the unlock, and O_NOCTTY keeps it from becoming the controlling
  // terminal.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  grantpt(master);
  unlockpt(master);
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  const int null = open("/dev/null", O_WRONLY);

  struct Case {
    const char* name;
    int fd;
    ULONG type;
  };
  for (const Case& c :
       {Case{"file", file, HANDTYPE_FILE}, Case{"fifo", fifo, HANDTYPE_PIPE}, Case{"socket", sockets[0], HANDTYPE_PIPE},
        Case{"terminal", terminal, HANDTYPE_DEVICE}, Case{"null device", null, HANDTYPE_FILE}}) {
    // 99 is none of the expected types, so an output that was left unwritten fails the comparison.
    ULONG type = 99, attributes = 99;
    ASSERT_EQ(DosQueryHType(static_cast<HFILE>(c.fd), &type, &attributes), NO_ERROR) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
  }
  ULONG type = 0, attributes = 0;
  // A number far above the descriptors opened here stands for a handle that is not open.
  EXPECT_EQ(DosQueryHType(9999, &type, &attributes), ERROR_INVALID_HANDLE);
  for (int fd : {file, fifo, sockets[0], sockets[1], terminal, master, null}) close(fd);
}

// The steps build on one file: absent, created with "hello", opened again, then replaced. Each
// expected action depends on what the step before left behind, so their order matters.
TEST(FileHandles, OpenReportsItsActionAndFailsAsAsked) {
  const std::string path = TempDir() + "/file";
  const ULONG createOrOpen = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS;
  const ULONG createOrReplace = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS;
  const ULONG access = OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE;
  HFILE h = 0;
  ULONG action = 0, n = 0;

  // The failed open must not create the file either, or the next step would report FILE_EXISTED
  // instead of FILE_CREATED.
  EXPECT_EQ(DosOpen(path.c_str(), &h, &action, 0, FILE_NORMAL, OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
                    access, nullptr),
            ERROR_OPEN_FAILED);
  ASSERT_EQ(DosOpen(path.c_str(), &h, &action, 0, FILE_NORMAL, createOrOpen, access, nullptr), NO_ERROR);
  EXPECT_EQ(action, static_cast<ULONG>(FILE_CREATED));
  EXPECT_EQ(DosWrite(h, "hello", 5, &n), NO_ERROR);
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(DosClose(h), NO_ERROR);
  // Checked before anything else is opened, since a later open could be given the same number.
  EXPECT_EQ(DosClose(h), ERROR_INVALID_HANDLE);

  ASSERT_EQ(DosOpen(path.c_str(), &h, &action, 0, FILE_NORMAL, createOrOpen, access, nullptr), NO_ERROR);
  EXPECT_EQ(action, static_cast<ULONG>(FILE_EXISTED));
  char text[8] = {};
  // Asks for 8 bytes of a file that holds 5: a short read is no error, and `n` tells the length.
  EXPECT_EQ(DosRead(h, text, sizeof text, &n), NO_ERROR);
  EXPECT_EQ(std::string(text, n), "hello");
  DosClose(h);

  EXPECT_EQ(DosOpen(path.c_str(), &h, &action, 0, FILE_NORMAL, OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_FAIL_IF_EXISTS,
                    access, nullptr),
            ERROR_OPEN_FAILED);
  ASSERT_EQ(DosOpen(path.c_str(), &h, &action, 0, FILE_NORMAL, createOrReplace, access, nullptr), NO_ERROR);
  EXPECT_EQ(action, static_cast<ULONG>(FILE_TRUNCATED));
  DosClose(h);
  // The replacing open alone emptied the file; nothing was written through that handle.
  EXPECT_EQ(ReadWholeFile(path), "");

  // The console device opens the terminal, or the null device without one.
  ASSERT_EQ(
      DosOpen("\\DEV\\Con", &h, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_WRITEONLY, nullptr),
      NO_ERROR);
  // A write of no bytes exercises the handle without putting text on the terminal of whoever runs
  // the tests.
  EXPECT_EQ(DosWrite(h, "", 0, &n), NO_ERROR);
  DosClose(h);
}

// DosExit ends the whole process, so each code runs in a child. 0xFFFFFFFF comes back as 255 and
// 0x1234 as 0x34, which is 52.
TEST(Process, ExitKeepsTheLowEightBitsOfTheCode) {
  for (ULONG code : {0u, 5u, 0xFFFFFFFFu, 0x1234u}) {
    ChildResult r = RunInChild([code] { DosExit(EXIT_PROCESS, code); });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, static_cast<int>(code & 0xFF));
  }
}

TEST(Process, SetPriorityMapsClassesOntoTheThreadsNiceValue) {
  EXPECT_EQ(DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 0, 0), NO_ERROR);
  // An unknown class is refused here, and an unknown scope in the next call.
  EXPECT_EQ(DosSetPriority(PRTYS_THREAD, 9, 0, 0), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DosSetPriority(7, PRTYC_REGULAR, 0, 0), ERROR_INVALID_PARAMETER);
  // Done in a child because an ordinary process may not be able to undo a raised nice value, which
  // would slow the tests that follow. The value read back there returns as the child's error text;
  // 19 is the weakest priority Linux has.
  ChildResult r = RunInChild([] {
    DosSetPriority(PRTYS_PROCESS, PRTYC_IDLETIME, 0, 0);
    Mark(std::to_string(getpriority(PRIO_PROCESS, 0)));
  });
  EXPECT_EQ(r.err, "19");
}

TEST(SharedMemory, GiveableBlocksAreZeroedQueriedAndFreed) {
  PVOID block = nullptr;
  ASSERT_EQ(DosAllocSharedMem(&block, nullptr, 100, PAG_READ | PAG_WRITE | PAG_COMMIT | OBJ_GIVEABLE), NO_ERROR);
  ASSERT_NE(block, nullptr);
  // The last of the 100 bytes asked for, so this also shows that the block reaches that far.
  EXPECT_EQ(static_cast<char*>(block)[99], 0);
  static_cast<char*>(block)[0] = 'x';
  ULONG size = 0, flags = 0;
  ASSERT_EQ(DosQueryMem(block, &size, &flags), NO_ERROR);
  // At least 100, not exactly 100, which leaves room for a size rounded up to whole pages.
  EXPECT_GE(size, 100u);
  // PAG_SHARED is expected although the allocation did not ask for it. Masking leaves any other
  // flags out of the check.
  EXPECT_EQ(flags & (PAG_COMMIT | PAG_WRITE | OBJ_GIVEABLE | PAG_SHARED),
            static_cast<ULONG>(PAG_COMMIT | PAG_WRITE | OBJ_GIVEABLE | PAG_SHARED));
  // Only the block's start address identifies it; one byte further in is refused.
  EXPECT_EQ(DosQueryMem(static_cast<char*>(block) + 1, &size, &flags), ERROR_INVALID_ADDRESS);
  EXPECT_EQ(DosFreeMem(block), NO_ERROR);
  // After the free the address is unknown to both the query and a second free. The pointer is only
  // passed as a value here, not read through.
  EXPECT_EQ(DosQueryMem(block, &size, &flags), ERROR_INVALID_ADDRESS);
  EXPECT_EQ(DosFreeMem(block), ERROR_INVALID_ADDRESS);

  // An empty block is refused, and so is a named one in the next call: these tests cover unnamed
  // memory only.
  EXPECT_EQ(DosAllocSharedMem(&block, nullptr, 0, PAG_WRITE | OBJ_GIVEABLE), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DosAllocSharedMem(&block, "\\SHAREMEM\\X", 10, PAG_WRITE), ERROR_INVALID_NAME);
  // Allocated without write access and not giveable, to show that the query reports what was asked
  // for and not a fixed set of flags.
  ASSERT_EQ(DosAllocSharedMem(&block, nullptr, 10, PAG_READ | PAG_COMMIT), NO_ERROR);
  ASSERT_EQ(DosQueryMem(block, &size, &flags), NO_ERROR);
  EXPECT_EQ(flags & (PAG_WRITE | OBJ_GIVEABLE), 0u);
  DosFreeMem(block);
}

}  // namespace
