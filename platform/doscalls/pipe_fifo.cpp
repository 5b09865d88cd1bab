// The FIFOs of a named pipe: made full, opened up for their client's turn.
#include "doscalls/pipe_fifo.h"

#include "doscalls/idle_wait.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace doscalls {

namespace {

// Held full at one page, a waiting client's first write blocks at once;
// opened up, the FIFO takes a fast client's output in steps large enough for
// throughput, yet small enough that what the client has written ahead of the
// screen (this and the layer's read-ahead) takes only a few milliseconds to
// show: a line written into a flood waits behind all of it.
constexpr int kWaitingCapacity = 4096;
constexpr int kServedCapacity = 64 << 10;

void CloseQuietly(int& fd) {
  IdleForgetDrained(fd);  // its number may come back for another file
  if (fd >= 0) close(fd);
  fd = -1;
}

// What was opened must be the FIFO we made: something renamed onto its
// name in between (a regular file would be filled until the disk is full)
// is refused.
bool Identify(PipeFifo* fifo) {
  struct stat st;
  if (fstat(fifo->readFd, &st) != 0) return false;
  if (!S_ISFIFO(st.st_mode) || st.st_uid != geteuid()) {
    errno = 0;
    return false;
  }
  fifo->device = st.st_dev;
  fifo->inode = st.st_ino;
  return true;
}

// The watch is put on the FIFO we opened, after our own opens, so that the
// opens it reports are clients'.
void Watch(int inotifyFd, PipeFifo* fifo) {
  if (inotifyFd < 0) return;
  const std::string self = "/proc/self/fd/" + std::to_string(fifo->readFd);
  fifo->watch = inotify_add_watch(inotifyFd, self.c_str(), IN_OPEN);
}

bool Fill(PipeFifo* fifo) {
  fcntl(fifo->writeFd, F_SETPIPE_SZ, kWaitingCapacity);  // else the default size, filled the same
  static const char filler[4096] = {};
  for (;;) {
    const ssize_t n = write(fifo->writeFd, filler, sizeof filler);
    if (n > 0) {
      fifo->filler += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && errno == EAGAIN && fifo->filler > 0;
  }
}

}  // namespace

bool MakeFilledFifo(int dirFd, const std::string& file, int inotifyFd, PipeFifo* fifo, PipeFailure* why) {
  *fifo = PipeFifo{};
  if (mkfifoat(dirFd, file.c_str(), 0600) != 0) {
    bool made = false;
    if (errno == EEXIST) {  // left by a server that died
      unlinkat(dirFd, file.c_str(), 0);
      made = mkfifoat(dirFd, file.c_str(), 0600) == 0;
    }
    if (!made) {
      *why = {PipeStep::kFifo, errno};
      return false;
    }
  }
  fifo->readFd = openat(dirFd, file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fifo->readFd < 0 || !Identify(fifo)) {
    *why = {fifo->readFd >= 0 && errno == 0 ? PipeStep::kUnsafe : PipeStep::kOpen, errno};
  } else if (inotifyFd >= 0 && (fifo->writeFd = open(("/proc/self/fd/" + std::to_string(fifo->readFd)).c_str(),
                                                     O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
    // The write end through the read end, not the name: the name may lead
    // elsewhere by now.
    *why = {PipeStep::kOpen, errno};
  } else if (inotifyFd >= 0 && !Fill(fifo)) {
    *why = {PipeStep::kFill, errno};
  } else {
    Watch(inotifyFd, fifo);
    if (inotifyFd < 0 || fifo->watch >= 0) return true;
    *why = {PipeStep::kWatch, errno};
  }
  const int error = why->error;
  CloseFifo(inotifyFd, *fifo);
  unlinkat(dirFd, file.c_str(), 0);
  why->error = error;
  return false;
}

bool OpenLeftFifo(int dirFd, const std::string& file, PipeFifo* fifo, PipeFailure* why) {
  *fifo = PipeFifo{};
  fifo->readFd = openat(dirFd, file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fifo->readFd < 0) {
    *why = {errno == ELOOP ? PipeStep::kUnsafe : PipeStep::kOpen, errno};
    return false;
  }
  struct stat st;
  if (fstat(fifo->readFd, &st) != 0 || !S_ISFIFO(st.st_mode) || st.st_uid != geteuid()) {
    *why = {PipeStep::kUnsafe, 0};
    CloseQuietly(fifo->readFd);
    return false;
  }
  fifo->device = st.st_dev;
  fifo->inode = st.st_ino;
  fifo->uncertain = true;
  return true;
}

bool PutInPlace(int dirFd, const std::string& from, const std::string& to, PipeFailure* why) {
  if (renameat(dirFd, from.c_str(), dirFd, to.c_str()) == 0) return true;
  *why = {PipeStep::kPutInPlace, errno};
  unlinkat(dirFd, from.c_str(), 0);
  return false;
}

void OpenUp(PipeFifo& fifo) {
  CloseQuietly(fifo.writeFd);
  if (fifo.filler) fcntl(fifo.readFd, F_SETPIPE_SZ, kServedCapacity);
  char sink[4096];
  while (fifo.filler > 0) {
    const ssize_t n = read(fifo.readFd, sink, fifo.filler < sizeof sink ? fifo.filler : sizeof sink);
    if (n > 0)
      fifo.filler -= static_cast<size_t>(n);
    else if (n == 0 || errno != EINTR)
      break;
  }
  fifo.filler = 0;
}

void ReopenReadEnd(int inotifyFd, PipeFifo& fifo) {
  // Our own open is no client's: the watch is put back after it.
  const bool watched = fifo.watch >= 0;
  StopWatching(inotifyFd, fifo);
  const std::string self = "/proc/self/fd/" + std::to_string(fifo.readFd);
  const int fd = open(self.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    IdleForgetDrained(fifo.readFd);
    close(fifo.readFd);
    fifo.readFd = fd;
  }
  if (watched) Watch(inotifyFd, &fifo);
}

void StopWatching(int inotifyFd, PipeFifo& fifo) {
  if (fifo.watch >= 0 && inotifyFd >= 0) inotify_rm_watch(inotifyFd, fifo.watch);
  fifo.watch = -1;
}

void CloseFifo(int inotifyFd, PipeFifo& fifo) {
  StopWatching(inotifyFd, fifo);
  CloseQuietly(fifo.writeFd);
  CloseQuietly(fifo.readFd);
  fifo = PipeFifo{};
}

bool FifoIsAt(int dirFd, const std::string& file, const PipeFifo& fifo) {
  struct stat st;
  return fifo.readFd >= 0 && fstatat(dirFd, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == fifo.device &&
         st.st_ino == fifo.inode;
}

}  // namespace doscalls
