// The pipe file's mount and its reader: the requests are answered on the
// program's thread, in its idle wait and when its reader needs bytes, and on
// the standby thread while the program's is away. Everything the two threads
// share is under one mutex; a reply held for a waiting client is sent by
// whichever thread ends the wait (the program's at the client's turn, the
// one that takes the interrupt when the client is interrupted by a signal).
#include "doscalls/pipe_file_system.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "doscalls/idle_wait.h"
#include "doscalls/pipe_file_mount.h"
#include "doscalls/pipe_file_state.h"

namespace doscalls {

namespace {

// Requests the program's thread answers in one go before it goes back to
// its loop (a burst of other processes' lookups must not hold the window).
constexpr int kServedInOneGo = 64;

// Takes the served client's held write into the queue, if there is room.
// Called with the mutex held.
void AcceptHeld(PipeFileSystem& fs) {
  auto found = fs.clients.find(fs.served);
  if (found == fs.clients.end()) return;
  PipeFileClient& c = found->second;
  if (!c.heldWrite || fs.queued.size() >= kPipeFileQueuedAhead) return;
  fs.queued.insert(fs.queued.end(), c.held.bytes, c.held.bytes + c.held.size);
  Fuse().fuse_reply_write(c.heldWrite, c.held.size);
  c.heldWrite = nullptr;
  c.held.Clear();
}

// Passes through the idle wait that may end without a poll (work found
// before sleeping) while the device is left alone: more, and it is read
// again, so that a busy loop of other work never leaves a request waiting.
constexpr uint64_t kPassesTrustingEmpty = 4;

bool BytesQueued(void* context) {
  PipeFileSystem& fs = *static_cast<PipeFileSystem*>(context);
  std::lock_guard<std::mutex> hold(fs.mutex);
  return !fs.queued.empty();
}

// Requests answered by the program's thread, until none waits or, for the
// reader, until bytes are queued. Skipped when the device was found empty
// since the idle wait's last sleep: its next poll tells of the next request.
void ServeHere(PipeFileSystem& fs, bool untilBytes) {
  if (fs.device.gone.load(std::memory_order_relaxed)) return;
  if (fs.emptyAtSleep == IdleSleepCount() && IdlePasses() - fs.emptyAtPass < kPassesTrustingEmpty) return;
  fs.device.progress.fetch_add(1, std::memory_order_release);
  const DeviceServed served =
      ServeDevice(fs.device, &fs.buffer, kServedInOneGo, untilBytes ? BytesQueued : nullptr, &fs);
  if (served == DeviceServed::kDrained) {
    fs.emptyAtSleep = IdleSleepCount();
    fs.emptyAtPass = IdlePasses();
  }
  if (served == DeviceServed::kGone) IdleUpdateSource(fs.deviceSource, -1, POLLIN);  // it would poll as broken
}

// Each pass through the idle wait: the standby's news, and what the device
// holds, so that the sleep comes only when nothing waits.
void BeforeSleep(void* context) {
  PipeFileSystem& fs = *static_cast<PipeFileSystem*>(context);
  fs.device.progress.fetch_add(1, std::memory_order_release);
  // A count ahead of what was read: read until it is caught up (a write
  // still to come leaves the eventfd empty, and the poll waits for it).
  if (fs.standbyNews.load(std::memory_order_acquire) != fs.standbyNewsRead) {
    uint64_t count = 0;
    if (read(fs.wakeFd, &count, sizeof count) == sizeof count && count) {
      fs.standbyNewsRead += count;
      fs.news = true;
    }
  }
  ServeHere(fs, false);
}

bool HasPending(void* context) {
  PipeFileSystem& fs = *static_cast<PipeFileSystem*>(context);
  const bool pending = fs.news;
  fs.news = false;
  return pending;
}

void Unmount(PipeFileSystem* fs) {
  if (!fs) return;
  IdleRemoveSource(fs->deviceSource);
  IdleRemoveSource(fs->wakeSource);
  IdleRemoveSource(fs->leftSource);
  StopPipeFileStandby(fs->standby);
  {
    // Clients waiting for their turn get a broken pipe.
    std::lock_guard<std::mutex> hold(fs->mutex);
    for (auto& [id, c] : fs->clients) {
      if (c.heldWrite) Fuse().fuse_reply_err(c.heldWrite, EPIPE);
      c.held.Clear();
    }
    fs->clients.clear();
  }
  if (fs->session) {
    Fuse().fuse_session_unmount(fs->session);
    Fuse().fuse_session_destroy(fs->session);
  }
  std::free(fs->buffer.mem);
  if (fs->leftFd >= 0) close(fs->leftFd);
  if (fs->wakeFd >= 0) close(fs->wakeFd);
  delete fs;
}

// The file or FIFO found at the name below the mount: read straight from it.
void RefillFromLeft(PipeFileSystem& fs) {
  fs.taken.resize(kPipeFileQueuedAhead);  // within its capacity
  ssize_t n;
  do n = read(fs.leftFd, fs.taken.data(), fs.taken.size());
  while (n < 0 && errno == EINTR);
  fs.taken.resize(n > 0 ? static_cast<size_t>(n) : 0);
  fs.start = 0;
  if (n == 0 || (n < 0 && errno != EAGAIN)) fs.leftEnded = true;  // a FIFO: its last writer has gone
}

size_t Ready(const PipeFileSystem& fs) { return fs.taken.size() - fs.start; }

void GoneNow(PipeFileSystem& fs);

// Takes what the served client has queued, and makes room for its next write.
void Refill(PipeFileSystem& fs) {
  if (fs.servingLeft) {
    RefillFromLeft(fs);
    return;
  }
  if (!BytesQueued(&fs)) ServeHere(fs, true);
  std::lock_guard<std::mutex> hold(fs.mutex);
  fs.taken.clear();
  fs.start = 0;
  fs.taken.swap(fs.queued);
  AcceptHeld(fs);
  GoneNow(fs);
}

// With the mutex held: the served client has closed and all it wrote is
// taken (it cannot close with a write still held).
void GoneNow(PipeFileSystem& fs) {
  auto found = fs.clients.find(fs.served);
  fs.servedGone = (found == fs.clients.end() || found->second.released) && fs.queued.empty();
}

void LookWhetherGone(PipeFileSystem& fs) {
  std::lock_guard<std::mutex> hold(fs.mutex);
  GoneNow(fs);
}

bool ClientWaits(PipeFileSystem& fs) {
  std::lock_guard<std::mutex> hold(fs.mutex);
  return !fs.waiting.empty();
}

bool TakeNext(PipeFileSystem& fs) {
  if (fs.leftFd >= 0) {
    fs.servingLeft = true;
    IdleUpdateSource(fs.leftSource, fs.leftIsFifo ? fs.leftFd : -1, POLLIN);
    return true;
  }
  if (!ClientWaits(fs)) ServeHere(fs, false);  // an open may be waiting on the device
  std::lock_guard<std::mutex> hold(fs.mutex);
  if (fs.waiting.empty()) return false;
  fs.served = fs.waiting.front();
  fs.waiting.pop_front();
  fs.servedGone = false;
  AcceptHeld(fs);
  return true;
}

}  // namespace

bool PipeFileWanted() {
  const char* setting = std::getenv("OS2_PIPE");
  return !setting || std::strcmp(setting, "fifo") != 0;
}

std::unique_ptr<PipeFileSystem, void (*)(PipeFileSystem*)> MountPipeFile(const std::string& dir, int dirFd,
                                                                         const std::string& name, std::string* why) {
  std::unique_ptr<PipeFileSystem, void (*)(PipeFileSystem*)> fs(new PipeFileSystem, Unmount);
  fs->name = name;
  // The queue and what the program has taken from it trade places; both
  // hold the bound and one more write without growing.
  fs->queued.reserve(kPipeFileQueuedAhead + kPipeFileBlockSize);
  fs->taken.reserve(kPipeFileQueuedAhead + kPipeFileBlockSize);
  fs->servedRoom.resize(kPipeFileBlockSize);
  fs->clients.reserve(kPipeFileWaitingBound + 2);
  fs->uid = geteuid();
  fs->gid = getegid();
  fs->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fs->wakeFd < 0) {
    *why = std::string("cannot make an eventfd: ") + std::strerror(errno);
    return {nullptr, Unmount};
  }
  fs->session = StartPipeFileSession(dir, &PipeFileOperations(), sizeof(fuse_lowlevel_ops), fs.get(), why);
  if (!fs->session) return {nullptr, Unmount};
  fs->device.session = fs->session;
  fs->device.fd = Fuse().fuse_session_fd(fs->session);
  const int flags = fcntl(fs->device.fd, F_GETFL);
  if (flags < 0 || fcntl(fs->device.fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    *why = std::string("cannot make its device non-blocking: ") + std::strerror(errno);
    return {nullptr, Unmount};
  }
  // The kernel's first request (the connection's start) is there already:
  // answered now, which also makes this thread's receiving buffer.
  ServeHere(*fs, false);
  // No malloc arena of its own for the standby thread (glibc reserves 64 MiB
  // of address space for a thread's arena): a process under an address-space
  // limit must run out of memory where the program stores text, as it does
  // without the thread.
  mallopt(M_ARENA_MAX, 1);
  if (!StartPipeFileStandby(fs->standby, fs->device, why)) return {nullptr, Unmount};
  // Served before any client that opens from now on.
  std::string first;
  TakeLeftAtName(dirFd, name, &fs->leftFd, &fs->leftIsFifo, &first);
  fs->taken.assign(first.begin(), first.end());

  IdleSource requests;
  requests.fd = fs->device.fd;
  requests.events = POLLIN;
  requests.beforeSleep = BeforeSleep;
  requests.hasPending = HasPending;
  requests.context = fs.get();
  fs->deviceSource = IdleAddSource(requests);
  IdleSource news;
  news.fd = fs->wakeFd;
  news.events = POLLIN;
  fs->wakeSource = IdleAddSource(news);
  IdleSource left;
  left.events = POLLIN;
  fs->leftSource = IdleAddSource(left);
  return fs;
}

void PipeFileListen(PipeFileSystem& fs) {
  fs.listening = true;
  if (!PipeFileServing(fs)) TakeNext(fs);
}

bool PipeFileServing(const PipeFileSystem& fs) { return fs.servingLeft || fs.served != 0; }

ULONG PipeFileState(PipeFileSystem& fs, size_t* buffered) {
  *buffered = 0;
  if (!PipeFileServing(fs)) {
    if (!fs.listening) return NP_STATE_DISCONNECTED;
    if (!TakeNext(fs)) return NP_STATE_LISTENING;
  }
  if (!Ready(fs))
    Refill(fs);
  else if (!fs.servingLeft)
    LookWhetherGone(fs);
  *buffered = Ready(fs);
  // Closing as soon as the client has gone, even while its last bytes are
  // still to be read: the reader drains them before it disconnects.
  const bool gone = fs.servingLeft ? fs.leftEnded : fs.servedGone;
  return gone ? NP_STATE_CLOSING : NP_STATE_CONNECTED;
}

size_t PipeFilePeek(PipeFileSystem& fs, void* buffer, size_t count) {
  const size_t n = Ready(fs) < count ? Ready(fs) : count;
  std::memcpy(buffer, fs.taken.data() + fs.start, n);
  return n;
}

APIRET PipeFileRead(PipeFileSystem& fs, void* buffer, size_t count, ULONG* actual) {
  *actual = 0;
  if (!PipeFileServing(fs)) return fs.listening ? NO_ERROR : ERROR_PIPE_NOT_CONNECTED;
  if (!Ready(fs)) Refill(fs);
  if (!Ready(fs)) return (fs.servingLeft ? fs.leftEnded : fs.servedGone) ? NO_ERROR : ERROR_NO_DATA;
  const size_t n = PipeFilePeek(fs, buffer, count);
  fs.start += n;
  *actual = static_cast<ULONG>(n);
  return NO_ERROR;
}

void PipeFileDisconnect(PipeFileSystem& fs) {
  fs.listening = false;
  fs.taken.clear();
  fs.start = 0;
  if (fs.servingLeft) {
    IdleUpdateSource(fs.leftSource, -1, POLLIN);
    close(fs.leftFd);
    fs.leftFd = -1;
    fs.servingLeft = false;
    return;
  }
  std::lock_guard<std::mutex> hold(fs.mutex);
  fs.queued.clear();
  auto found = fs.clients.find(fs.served);
  fs.served = 0;
  if (found == fs.clients.end()) return;
  PipeFileClient& c = found->second;
  if (c.released) {
    fs.clients.erase(found);
    return;
  }
  c.cutOff = true;
  if (c.heldWrite) Fuse().fuse_reply_err(c.heldWrite, EPIPE);
  c.heldWrite = nullptr;
  c.held.Clear();
}

}  // namespace doscalls
