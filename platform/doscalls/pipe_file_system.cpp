// The pipe file's requests and the queue of clients the program serves
// from. The requests are answered on the program's thread, in its idle wait
// and when its reader needs bytes, and on the standby thread while the
// program's is away. Everything the two threads share is under one mutex; a
// reply held for a waiting client is sent by whichever thread ends the wait
// (the program's at the client's turn, the one that takes the interrupt
// when the client is interrupted by a signal).
#include "doscalls/pipe_file_system.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "doscalls/idle_wait.h"
#include "doscalls/pipe_file_mount.h"
#include "doscalls/pipe_file_standby.h"
#include "doscalls/pipe_fuse_library.h"

namespace doscalls {

namespace {

// Large, so that stdio clients write in big pieces; also the most one
// request carries.
constexpr blksize_t kBlockSize = 128 * 1024;
// Requests the program's thread answers in one go before it goes back to
// its loop (a burst of other processes' lookups must not hold the window).
constexpr int kServedInOneGo = 64;

// The standby thread takes no memory through operator new for a write:
// under memory pressure the program's new-handler (its out-of-memory stop)
// would run on that thread. The queue is made once at its full size, and so
// is the room for the served client's one held write, so the client whose
// text the program is taking never fails for want of memory; a waiting
// client's held write comes from malloc, and one that cannot be held gets
// ENOMEM.
struct HeldBytes {
  char* bytes = nullptr;
  size_t size = 0;
  bool own = false;  // malloc'd, else in the served client's room
  void Clear() {
    if (own) std::free(bytes);
    bytes = nullptr;
    size = 0;
    own = false;
  }
};

struct Client {
  bool released = false;           // its last close has come
  bool cutOff = false;             // its turn was ended while it was still open
  fuse_req_t heldWrite = nullptr;  // its one write waiting for its turn, or for room
  HeldBytes held;
};

}  // namespace

struct PipeFileSystem {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
  fuse_session* session = nullptr;
  PipeFileDevice device;
  PipeFileStandby standby;
  int wakeFd = -1;                       // the standby's news for the idle wait
  std::atomic<bool> standbyNews{false};  // set after each write to wakeFd

  // The program's thread's own: its receiving buffer, the idle wait's
  // sources, news of its own requests, and when the device was last found
  // empty: until the idle wait's next sleep, its poll is what tells of a new
  // request.
  fuse_buf buffer = {};
  int deviceSource = 0;
  int wakeSource = 0;
  int leftSource = 0;
  bool news = false;
  uint64_t emptyAtSleep = UINT64_MAX;
  uint64_t emptyAtPass = 0;

  std::mutex mutex;  // guards what follows, up to the program's own part
  fuse_ino_t nextInode = FUSE_ROOT_ID + 1;
  std::unordered_set<fuse_ino_t> inodes;  // the file's inodes the kernel still knows
  uint64_t nextClient = 1;
  std::unordered_map<uint64_t, Client> clients;
  std::deque<uint64_t> waiting;  // in the order of their opens
  uint64_t served = 0;           // 0: none
  std::vector<char> queued;      // the served client's bytes the program has not taken
  std::vector<char> servedRoom;  // the served client's held write
  bool servedGone = false;

  // The program's own part.
  bool listening = false;
  int leftFd = -1;  // a file or FIFO found at the name below the mount: the first client
  bool leftIsFifo = false;
  bool servingLeft = false;
  bool leftEnded = false;
  std::vector<char> taken;  // bytes taken from the queue, read 80 at a time
  size_t start = 0;
};

namespace {

PipeFileSystem& Of(fuse_req_t req) { return *static_cast<PipeFileSystem*>(Fuse().fuse_req_userdata(req)); }

// News for the program (a client, bytes, a release): found directly when
// its own thread took the request; from the standby, through the eventfd
// and then the flag, in that order, so that the flag is never seen cleared
// while the eventfd still holds news.
void Wake(PipeFileSystem& fs) {
  if (!OnPipeFileStandby()) {
    fs.news = true;
    return;
  }
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(fs.wakeFd, &one, sizeof one);
  fs.standbyNews.store(true, std::memory_order_release);
}

struct stat RootAttributes(const PipeFileSystem& fs) {
  struct stat st = {};
  st.st_ino = FUSE_ROOT_ID;
  st.st_mode = S_IFDIR | 0700;
  st.st_nlink = 2;
  st.st_uid = fs.uid;
  st.st_gid = fs.gid;
  return st;
}

struct stat FileAttributes(const PipeFileSystem& fs, fuse_ino_t inode) {
  struct stat st = {};
  st.st_ino = inode;
  st.st_mode = S_IFREG | 0600;
  st.st_nlink = 1;
  st.st_uid = fs.uid;
  st.st_gid = fs.gid;
  st.st_blksize = kBlockSize;
  return st;
}

// Takes the served client's held write into the queue, if there is room.
// Called with the mutex held.
void AcceptHeld(PipeFileSystem& fs) {
  auto found = fs.clients.find(fs.served);
  if (found == fs.clients.end()) return;
  Client& c = found->second;
  if (!c.heldWrite || fs.queued.size() >= kPipeFileQueuedAhead) return;
  fs.queued.insert(fs.queued.end(), c.held.bytes, c.held.bytes + c.held.size);
  Fuse().fuse_reply_write(c.heldWrite, c.held.size);
  c.heldWrite = nullptr;
  c.held.Clear();
}

void OnLookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
  PipeFileSystem& fs = Of(req);
  if (parent != FUSE_ROOT_ID || fs.name != name) {
    Fuse().fuse_reply_err(req, ENOENT);
    return;
  }
  fuse_entry_param entry = {};
  {
    std::lock_guard<std::mutex> hold(fs.mutex);
    entry.ino = fs.nextInode++;
    fs.inodes.insert(entry.ino);
  }
  // No caching: the next lookup of the name asks again and gets a new inode.
  entry.generation = 1;
  entry.attr = FileAttributes(fs, entry.ino);
  Fuse().fuse_reply_entry(req, &entry);
}

void OnForget(fuse_req_t req, fuse_ino_t inode, uint64_t) {
  PipeFileSystem& fs = Of(req);
  {
    std::lock_guard<std::mutex> hold(fs.mutex);
    fs.inodes.erase(inode);
  }
  Fuse().fuse_reply_none(req);
}

void OnGetattr(fuse_req_t req, fuse_ino_t inode, fuse_file_info*) {
  PipeFileSystem& fs = Of(req);
  const struct stat st = inode == FUSE_ROOT_ID ? RootAttributes(fs) : FileAttributes(fs, inode);
  Fuse().fuse_reply_attr(req, &st, 0);
}

// A shell's `>` truncates: there is nothing to truncate, and that is fine.
void OnSetattr(fuse_req_t req, fuse_ino_t inode, struct stat*, int, fuse_file_info*) {
  if (inode == FUSE_ROOT_ID) {
    Fuse().fuse_reply_err(req, EPERM);
    return;
  }
  const struct stat st = FileAttributes(Of(req), inode);
  Fuse().fuse_reply_attr(req, &st, 0);
}

void OnOpen(fuse_req_t req, fuse_ino_t inode, fuse_file_info* fi) {
  PipeFileSystem& fs = Of(req);
  if (inode == FUSE_ROOT_ID || (fi->flags & O_ACCMODE) == O_RDONLY) {
    Fuse().fuse_reply_err(req, EACCES);  // the pipe is written to, never read
    return;
  }
  std::lock_guard<std::mutex> hold(fs.mutex);
  if (fs.waiting.size() >= kPipeFileWaitingBound) {
    Fuse().fuse_reply_err(req, EBUSY);
    return;
  }
  const uint64_t id = fs.nextClient++;
  fs.clients.emplace(id, Client{});
  fs.waiting.push_back(id);
  fi->fh = id;
  fi->direct_io = 1;
  fi->nonseekable = 1;
  fi->keep_cache = 0;
  if (Fuse().fuse_reply_open(req, fi) != 0) {  // the opener was interrupted: no client after all
    fs.clients.erase(id);
    fs.waiting.pop_back();
    return;
  }
  Wake(fs);
}

// An open for reading and writing is a client too; its reads see the end.
void OnRead(fuse_req_t req, fuse_ino_t, size_t, off_t, fuse_file_info*) { Fuse().fuse_reply_buf(req, nullptr, 0); }

void OnInterrupt(fuse_req_t req, void* data) {
  PipeFileSystem& fs = Of(req);
  std::lock_guard<std::mutex> hold(fs.mutex);
  auto found = fs.clients.find(reinterpret_cast<uintptr_t>(data));
  if (found == fs.clients.end() || found->second.heldWrite != req) return;
  found->second.heldWrite = nullptr;
  found->second.held.Clear();
  Fuse().fuse_reply_err(req, EINTR);  // nothing of it was taken
}

void OnWrite(fuse_req_t req, fuse_ino_t, const char* bytes, size_t size, off_t, fuse_file_info* fi) {
  PipeFileSystem& fs = Of(req);
  const uint64_t id = fi->fh;
  // An interrupt taken before the write is held below finds nothing to end;
  // the write then sees it as interrupted (both under the mutex).
  Fuse().fuse_req_interrupt_func(req, OnInterrupt, reinterpret_cast<void*>(static_cast<uintptr_t>(id)));
  std::lock_guard<std::mutex> hold(fs.mutex);
  auto found = fs.clients.find(id);
  if (found == fs.clients.end() || found->second.cutOff) {
    Fuse().fuse_reply_err(req, EPIPE);
    return;
  }
  if (id == fs.served && fs.queued.size() < kPipeFileQueuedAhead) {
    const bool wasEmpty = fs.queued.empty();
    fs.queued.insert(fs.queued.end(), bytes, bytes + size);
    Fuse().fuse_reply_write(req, size);
    if (wasEmpty) Wake(fs);
    return;
  }
  if (Fuse().fuse_req_interrupted(req)) {
    Fuse().fuse_reply_err(req, EINTR);
    return;
  }
  const bool served = id == fs.served && size <= fs.servedRoom.size();
  char* copy = served ? fs.servedRoom.data() : static_cast<char*>(std::malloc(size ? size : 1));
  if (!copy) {
    Fuse().fuse_reply_err(req, ENOMEM);
    return;
  }
  std::memcpy(copy, bytes, size);
  found->second.heldWrite = req;
  found->second.held = {copy, size, !served};
}

void OnFlush(fuse_req_t req, fuse_ino_t, fuse_file_info*) { Fuse().fuse_reply_err(req, 0); }

void OnRelease(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
  PipeFileSystem& fs = Of(req);
  {
    std::lock_guard<std::mutex> hold(fs.mutex);
    auto found = fs.clients.find(fi->fh);
    if (found != fs.clients.end()) {
      if (found->second.cutOff)
        fs.clients.erase(found);
      else
        found->second.released = true;  // a waiting one still gets its turn: its line break
      if (fi->fh == fs.served) Wake(fs);
    }
  }
  Fuse().fuse_reply_err(req, 0);
}

void OnReaddir(fuse_req_t req, fuse_ino_t inode, size_t size, off_t offset, fuse_file_info*) {
  PipeFileSystem& fs = Of(req);
  if (inode != FUSE_ROOT_ID) {
    Fuse().fuse_reply_err(req, ENOTDIR);
    return;
  }
  const struct stat root = RootAttributes(fs), file = FileAttributes(fs, FUSE_ROOT_ID + 1);
  const struct {
    const char* name;
    const struct stat* st;
  } entries[] = {{".", &root}, {"..", &root}, {fs.name.c_str(), &file}};
  std::vector<char> buffer(size);
  size_t used = 0;
  for (off_t at = offset; at < static_cast<off_t>(std::size(entries)); ++at) {
    const size_t need =
        Fuse().fuse_add_direntry(req, buffer.data() + used, size - used, entries[at].name, entries[at].st, at + 1);
    if (need > size - used) break;
    used += need;
  }
  Fuse().fuse_reply_buf(req, buffer.data(), used);
}

void Refuse(fuse_req_t req) { Fuse().fuse_reply_err(req, EPERM); }
void OnMknod(fuse_req_t req, fuse_ino_t, const char*, mode_t, dev_t) { Refuse(req); }
void OnMkdir(fuse_req_t req, fuse_ino_t, const char*, mode_t) { Refuse(req); }
void OnUnlink(fuse_req_t req, fuse_ino_t, const char*) { Refuse(req); }
void OnSymlink(fuse_req_t req, const char*, fuse_ino_t, const char*) { Refuse(req); }
void OnRename(fuse_req_t req, fuse_ino_t, const char*, fuse_ino_t, const char*, unsigned) { Refuse(req); }
void OnLink(fuse_req_t req, fuse_ino_t, fuse_ino_t, const char*) { Refuse(req); }
void OnCreate(fuse_req_t req, fuse_ino_t, const char*, mode_t, fuse_file_info*) { Refuse(req); }

void OnInit(void*, fuse_conn_info* conn) {
  conn->want &= ~(FUSE_CAP_WRITEBACK_CACHE | FUSE_CAP_ASYNC_DIO);
  conn->max_write = kBlockSize;  // what the queue has room for past its bound
}

const fuse_lowlevel_ops& Operations() {
  static const fuse_lowlevel_ops ops = [] {
    fuse_lowlevel_ops o = {};
    o.init = OnInit;
    o.lookup = OnLookup;
    o.forget = OnForget;
    o.getattr = OnGetattr;
    o.setattr = OnSetattr;
    o.mknod = OnMknod;
    o.mkdir = OnMkdir;
    o.unlink = OnUnlink;
    o.rmdir = OnUnlink;
    o.symlink = OnSymlink;
    o.rename = OnRename;
    o.link = OnLink;
    o.open = OnOpen;
    o.read = OnRead;
    o.write = OnWrite;
    o.flush = OnFlush;
    o.release = OnRelease;
    o.readdir = OnReaddir;
    o.create = OnCreate;
    return o;
  }();
  return ops;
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
  if (fs.standbyNews.exchange(false, std::memory_order_acquire)) {
    uint64_t count = 0;
    if (read(fs.wakeFd, &count, sizeof count) == sizeof count && count) fs.news = true;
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
  fs->queued.reserve(kPipeFileQueuedAhead + kBlockSize);
  fs->taken.reserve(kPipeFileQueuedAhead + kBlockSize);
  fs->servedRoom.resize(kBlockSize);
  fs->clients.reserve(kPipeFileWaitingBound + 2);
  fs->uid = geteuid();
  fs->gid = getegid();
  fs->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fs->wakeFd < 0) {
    *why = std::string("cannot make an eventfd: ") + std::strerror(errno);
    return {nullptr, Unmount};
  }
  fs->session = StartPipeFileSession(dir, &Operations(), sizeof(fuse_lowlevel_ops), fs.get(), why);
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
  Client& c = found->second;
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
