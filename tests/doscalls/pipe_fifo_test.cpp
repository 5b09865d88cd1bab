// The FIFOs of the fallback: a file renamed onto the name of a fresh FIFO
// between its making and its opening is refused, never filled.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "doscalls/pipe_fifo.h"

namespace {

using doscalls::PipeFailure;
using doscalls::PipeFifo;

// A racing thread keeps renaming fresh regular files onto the spare name
// while FIFOs are made under it. The old code opened whatever stood there
// and filled it with its filler until the disk was full; in a child with a
// small file size limit, that shows as a renamed file with bytes in it.
// Each file keeps a second name to be looked at afterwards: holding a
// descriptor for each of the thousands renamed in a run would use up the
// process's descriptors, after which nothing (the sanitizers' own checks
// included) could open one.
TEST(PipeFifo, FileRenamedOntoTheFreshFifoIsRefusedNotFilled) {
  std::string dirTemplate = testing::TempDir() + "vellix-fifo-race-XXXXXX";
  const std::string dir = mkdtemp(dirTemplate.data());
  ChildResult r = RunInChild(
      [&dir] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit small{1 << 20, 1 << 20};
        setrlimit(RLIMIT_FSIZE, &small);
        const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
        const int inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        std::atomic<bool> done{false};
        std::vector<int> renamed;  // i of each file "kept<i>" that was put at the name
        std::thread racer([&] {
          for (int i = 0; !done; ++i) {
            const std::string kept = "kept" + std::to_string(i);
            const int fd = openat(dirFd, kept.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
            if (fd < 0) continue;
            close(fd);
            if (linkat(dirFd, kept.c_str(), dirFd, "plain", 0) == 0 &&
                renameat(dirFd, "plain", dirFd, "VELLIX.new") == 0)
              renamed.push_back(i);
            unlinkat(dirFd, "plain", 0);  // left there when the rename failed
          }
        });
        int made = 0, refused = 0;
        for (int i = 0; i < 20000 && refused < 20; ++i) {
          PipeFifo fifo;
          PipeFailure why;
          if (doscalls::MakeFilledFifo(dirFd, "VELLIX.new", inotifyFd, &fifo, &why)) {
            ++made;
            doscalls::CloseFifo(inotifyFd, fifo);
            unlinkat(dirFd, "VELLIX.new", 0);
          } else if (why.step == doscalls::PipeStep::kUnsafe) {
            ++refused;
          }
        }
        done = true;
        racer.join();
        long filled = 0;
        for (int i : renamed) {
          struct stat st;
          if (fstatat(dirFd, ("kept" + std::to_string(i)).c_str(), &st, 0) == 0 && st.st_size > 0) ++filled;
        }
        std::fprintf(stderr, "made %d refused %d filled %ld\n", made, refused, filled);
      },
      120);
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(r.exited) << r.err;
  int made = 0, refused = 0;
  long filled = -1;
  ASSERT_EQ(std::sscanf(r.err.c_str(), "made %d refused %d filled %ld", &made, &refused, &filled), 3) << r.err;
  EXPECT_EQ(filled, 0) << "regular files filled with the FIFO's filler (" << r.err << ")";
  if (refused == 0) GTEST_SKIP() << "the race was never hit in this run (" << r.err << ")";
}

}  // namespace
