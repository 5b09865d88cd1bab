// Named pipes on FIFOs. \PIPE\NAME is the FIFO NAME (upper case) in the pipe
// directory; a lock beside it marks the live server. The state comes from
// poll(2) on our read end: none open = disconnected, open = listening, a
// writer seen or data = connected, the writer's hang-up = closing.
//
// One client at a time: a FIFO lets any number of writers in at once, so as
// soon as a client is seen on the FIFO we listen on (inotify on that very
// FIFO: its open, first write or close) a fresh FIFO is renamed over the
// path. The connected client keeps the old one; the next client's open waits
// on the new one until we listen on it after the disconnect. The path is
// swapped at most once per connection (a second swap would strand a client
// waiting on the fresh FIFO), and always before closing is reported: once the
// path leads elsewhere no writer can join the old FIFO, so a hang-up seen
// after the swap is final and draining the pipe loses nothing.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "doscalls/doscalls_internal.h"
#include "doscalls/idle_wait.h"
#include "doscalls/pipe_directory.h"

using namespace doscalls;

namespace {

// Our read-ahead: the program reads 80 bytes at a time, the system gives us
// as much as the FIFO holds in one call.
constexpr size_t kReadAhead = 64 * 1024;
// What a client does to the FIFO we listen on that we can see.
constexpr uint32_t kClientEvents = IN_OPEN | IN_MODIFY | IN_CLOSE_WRITE;
// After a new listen the pipe keeps the idle wait awake this long, until a
// client has come: clients that follow each other closely (a shell loop) open
// the pipe within a few milliseconds, and waking a sleeping process can take
// about as long on a virtual machine, long enough for the next client to get
// into the FIFO of the one before (600 clients one after another: 4 to 8
// merged when sleeping, none when awake). On a machine whose cores are all
// busy, though, a process that keeps polling uses up its share and is then
// kept waiting, while one woken by the client's open runs at once (15 busy
// processes beside: about 40 merged when awake, 4 to 11 when sleeping). So a
// listen that was preempted while awake stops polling, and the pipe sleeps
// right away after each listen for a while.
constexpr int64_t kAwakeAfterListenMillis = 10;
constexpr int64_t kSleepAfterPreemptionMillis = 2000;

long InvoluntarySwitches() {
  rusage usage;
  return getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_nivcsw : 0;
}

struct NamedPipe {
  std::string name;  // the FIFO's file name
  int dirFd = -1;
  int lockFd = -1;
  int inotifyFd = -1;
  int readFd = -1;
  int inotifySource = 0;
  int readSource = 0;
  ULONG lastState = NP_STATE_DISCONNECTED;
  bool writerSeen = false;  // a client opened the FIFO since we listened
  bool writerGone = false;  // the last writer has closed it (poll's hang-up)
  int watch = -1;           // inotify's watch on the FIFO we listen on
  bool swapped = false;     // the path holds a fresh FIFO for the next client
  bool spareReady = false;  // the fresh FIFO for the next swap is made
  int64_t awakeUntil = 0;   // see kAwakeAfterListenMillis
  int64_t sleepUntil = 0;   // no awake listens before this (preempted)
  long switchesAtListen = 0;  // involuntary context switches then
  int placeWatch = -1;      // inotify's watch on the pipe directory
  bool placeChanged = false;  // the directory or the FIFO in it was removed
  int retryDeadline = 0;    // the idle wait's deadline for the next try
  APIRET placeError = NO_ERROR;  // the last failure to make the place again
  // The program has been given the current readiness of the read end (a peek
  // reported it, or a sleep was cut short for it): the read end then stops
  // waking sleeps until a peek finds the pipe empty again, so a loop that
  // does not serve the pipe (a modal box) does not spin on it.
  bool told = false;
  bool wakePending = false;
  std::unique_ptr<char[]> buffer{new char[kReadAhead]};
  size_t start = 0, end = 0;  // buffered bytes: buffer[start, end)
};

std::vector<std::unique_ptr<NamedPipe>>& Pipes() {
  static std::vector<std::unique_ptr<NamedPipe>> pipes;
  return pipes;
}

NamedPipe* PipeOf(HPIPE handle) {
  if (!IsPipeHandle(handle)) return nullptr;
  const size_t index = handle - kPipeHandleBase;
  auto& pipes = Pipes();
  return index < pipes.size() ? pipes[index].get() : nullptr;
}

size_t Buffered(const NamedPipe& p) { return p.end - p.start; }

void CloseQuietly(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

void Arm(NamedPipe& p, bool armed) {
  IdleUpdateSource(p.readSource, armed && p.readFd >= 0 ? p.readFd : -1, POLLIN);
}

void Tell(NamedPipe& p, bool somethingThere) {
  p.told = somethingThere;
  Arm(p, !somethingThere);
}

// The fresh FIFO is made before we listen, so that the swap itself is one
// rename: the sooner the path moves on, the smaller the chance that the next
// client gets into the FIFO of the one before.
bool PrepareSpare(NamedPipe& p) {
  if (p.spareReady) return true;
  const std::string spare = p.name + ".new";
  if (mkfifoat(p.dirFd, spare.c_str(), 0600) != 0) {
    if (errno != EEXIST) return false;
    unlinkat(p.dirFd, spare.c_str(), 0);  // left by a server that died
    if (mkfifoat(p.dirFd, spare.c_str(), 0600) != 0) return false;
  }
  p.spareReady = true;
  return true;
}

// Puts the fresh FIFO at the path; whoever has the old one open keeps it.
bool SwapFifo(NamedPipe& p) {
  if (!PrepareSpare(p)) return false;
  const std::string spare = p.name + ".new";
  p.spareReady = false;
  if (renameat(p.dirFd, spare.c_str(), p.dirFd, p.name.c_str()) == 0) return true;
  unlinkat(p.dirFd, spare.c_str(), 0);
  return false;
}

void Unwatch(NamedPipe& p) {
  if (p.watch >= 0) inotify_rm_watch(p.inotifyFd, p.watch);
  p.watch = -1;
}

void SwapOnce(NamedPipe& p) {
  if (p.swapped) return;
  p.swapped = SwapFifo(p);
  Unwatch(p);  // its only purpose was this swap
}

// Reads what inotify saw on the FIFO we listen on: any sign of a client makes
// the pipe connected and moves the path on to a fresh FIFO. Events of an
// earlier FIFO's watch are dropped.
void ProcessClientEvents(NamedPipe& p) {
  if (p.inotifyFd < 0) return;
  alignas(inotify_event) char events[4096];
  bool clientSeen = false;
  for (;;) {
    const ssize_t n = read(p.inotifyFd, events, sizeof events);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if ((event->mask & IN_Q_OVERFLOW) || (event->wd == p.watch && p.watch >= 0 && (event->mask & kClientEvents)))
        clientSeen = true;
      if (event->wd == p.placeWatch && p.placeWatch >= 0 &&
          ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) || (event->len && p.name == event->name)))
        p.placeChanged = true;
    }
  }
  if (clientSeen && p.readFd >= 0) {
    p.writerSeen = true;
    SwapOnce(p);
  }
}

// Fills the read-ahead from the FIFO: bytes read, 0 at end of file (no writer
// left), -1 when nothing is there yet.
ssize_t Refill(NamedPipe& p) {
  p.start = p.end = 0;
  ssize_t n;
  do n = read(p.readFd, p.buffer.get(), kReadAhead);
  while (n < 0 && errno == EINTR);
  if (n > 0) p.end = static_cast<size_t>(n);
  return n;
}

// A client holds the FIFO although no event of it may have been read yet: a
// client that waited in its open and was let in by ours comes before the
// watch does, and may not write for a while. A read takes the FIFO's lock and
// sees every writer, including one let in but not yet running: with none it
// gives end of file, with one and nothing written EAGAIN.
void LookForClient(NamedPipe& p) {
  if (p.swapped || Buffered(p)) return;
  const ssize_t n = Refill(p);
  if (n > 0 || (n < 0 && errno == EAGAIN)) {
    p.writerSeen = true;
    SwapOnce(p);
  }
}

short PollNow(const NamedPipe& p) {
  pollfd probe{p.readFd, POLLIN, 0};
  return poll(&probe, 1, 0) > 0 ? probe.revents : 0;
}

// Closing as soon as the client has gone, even while its last bytes are still
// to be read: the reader must drain the pipe before it disconnects.
ULONG CurrentState(NamedPipe& p) {
  if (p.readFd < 0) return NP_STATE_DISCONNECTED;
  const bool final = p.writerGone && p.swapped;
  if (!Buffered(p) && !final) {
    ProcessClientEvents(p);
    short events = PollNow(p);
    if ((events & (POLLHUP | POLLERR)) && !p.swapped) {
      // A client came and went before any event of it was read: make sure
      // no one else can still get into this FIFO, then look again.
      p.writerSeen = true;
      SwapOnce(p);
      events = PollNow(p);
    }
    p.writerGone = events & (POLLHUP | POLLERR);
    if (events & POLLIN)
      Refill(p);
    else if (!p.writerGone)
      LookForClient(p);
  }
  if (p.writerGone) return NP_STATE_CLOSING;
  if (Buffered(p)) return NP_STATE_CONNECTED;
  if (!p.writerSeen && p.placeChanged) {
    // Listening on a FIFO that no client can reach any more: the next
    // connect makes the place again.
    CloseQuietly(p.readFd);
    Unwatch(p);
    Tell(p, false);
    return NP_STATE_DISCONNECTED;
  }
  return p.writerSeen ? NP_STATE_CONNECTED : NP_STATE_LISTENING;
}

void BeforeSleep(void* context) {
  NamedPipe& p = *static_cast<NamedPipe*>(context);
  ProcessClientEvents(p);
  if (p.readFd < 0 || p.told) return;
  pollfd probe{p.readFd, POLLIN, 0};
  if (poll(&probe, 1, 0) > 0 && probe.revents) {
    // Something arrived that no peek has reported: let the program look once.
    p.wakePending = true;
    Tell(p, true);
  }
}

bool HasPending(void* context) {
  NamedPipe& p = *static_cast<NamedPipe*>(context);
  const bool pending = p.wakePending;
  p.wakePending = false;
  return pending;
}

// The watch is put on the FIFO we opened (so our own open is not among its
// events). A client that was waiting in its open, let in by ours, may come
// before the watch; its first write or its close is seen instead.
void WatchFifo(NamedPipe& p) {
  p.watch = -1;
  if (p.inotifyFd < 0) return;
  const std::string self = "/proc/self/fd/" + std::to_string(p.readFd);
  p.watch = inotify_add_watch(p.inotifyFd, self.c_str(), kClientEvents);
}

APIRET OpenReadEnd(NamedPipe& p) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = openat(p.dirFd, p.name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
      struct stat st;
      if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) {
        close(fd);
        return ERROR_BAD_PIPE;
      }
      p.readFd = fd;
      WatchFifo(p);
      return NO_ERROR;
    }
    // Someone removed the FIFO: make it again, the directory is still ours.
    if (errno != ENOENT || mkfifoat(p.dirFd, p.name.c_str(), 0600) != 0) return ErrorFromErrno(errno);
  }
  return ERROR_BAD_PIPE;
}


// The pipe's place: the directory, the lock that marks the live server and
// the FIFO. A FIFO left by an earlier server is used as it is: a client may
// already be waiting in its open.
APIRET MakePlace(const std::string& name, int* dirFd, int* lockFd) {
  APIRET rc = OpenPipeDirectory(dirFd);
  if (rc != NO_ERROR) return rc;
  const std::string lockName = name + ".lock";
  *lockFd = openat(*dirFd, lockName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (*lockFd < 0) rc = ErrorFromErrno(errno);
  if (rc == NO_ERROR && flock(*lockFd, LOCK_EX | LOCK_NB) != 0)
    rc = errno == EWOULDBLOCK ? ERROR_PIPE_BUSY : ErrorFromErrno(errno);
  if (rc == NO_ERROR && mkfifoat(*dirFd, name.c_str(), 0600) != 0) {
    struct stat st;
    if (errno != EEXIST || fstatat(*dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      rc = ErrorFromErrno(errno);
    else if (!S_ISFIFO(st.st_mode) || st.st_uid != geteuid())
      rc = ERROR_ACCESS_DENIED;
    else if ((st.st_mode & 0777) != 0600)
      fchmodat(*dirFd, name.c_str(), 0600, 0);
  }
  if (rc != NO_ERROR) {
    CloseQuietly(*lockFd);
    CloseQuietly(*dirFd);
  }
  return rc;
}

// Removals of the directory itself, and of the FIFO in it, wake the wait.
void WatchPlace(NamedPipe& p) {
  if (p.inotifyFd < 0) return;
  const std::string self = "/proc/self/fd/" + std::to_string(p.dirFd);
  p.placeWatch = inotify_add_watch(p.inotifyFd, self.c_str(),
                                   IN_DELETE_SELF | IN_MOVE_SELF | IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR);
}

// The directory we hold is still the one at the path.
bool DirectoryIntact(const NamedPipe& p) {
  struct stat held, named;
  if (fstat(p.dirFd, &held) != 0 || lstat(PipeDirectoryPath().c_str(), &named) != 0) return false;
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

bool FifoThere(const NamedPipe& p) {
  struct stat st;
  return fstatat(p.dirFd, p.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISFIFO(st.st_mode);
}

void Report(const std::string& line) {
  const std::string text = line + "\n";
  ssize_t written = write(STDERR_FILENO, text.data(), text.size());
  (void)written;  // nowhere else to say it
}

// Someone removed the pipe directory, or the FIFO in it, while we served: a
// client could no longer reach us (and a shell's redirection would make a
// plain file in the FIFO's place). Between clients the place is made again,
// as at creation; when that fails, it is said once and tried again each
// second. The client being served when it happened keeps its FIFO.
bool EnsurePlace(NamedPipe& p) {
  if (!p.placeChanged && p.placeError == NO_ERROR) return true;
  p.placeChanged = false;
  const bool directoryIntact = DirectoryIntact(p);
  if (p.placeError == NO_ERROR && directoryIntact && FifoThere(p)) return true;
  IdleRemoveDeadline(p.retryDeadline);
  p.retryDeadline = 0;
  const std::string where = PipeDirectoryPath() + "/" + p.name;
  if (directoryIntact) {  // the FIFO alone was removed; the lock is still ours
    if (mkfifoat(p.dirFd, p.name.c_str(), 0600) == 0 || FifoThere(p)) {
      p.placeError = NO_ERROR;
      Report("\\PIPE\\" + p.name + ": " + where + " was removed; it has been made again");
      return true;
    }
  }
  int dirFd = -1, lockFd = -1;
  const APIRET rc = directoryIntact ? ErrorFromErrno(errno) : MakePlace(p.name, &dirFd, &lockFd);
  if (rc != NO_ERROR) {
    if (p.placeError == NO_ERROR)  // once for each time it goes missing
      Report("\\PIPE\\" + p.name + ": " + where + " was removed and cannot be made again (error " +
             std::to_string(rc) + "); trying again every second");
    p.placeError = rc;
    p.retryDeadline = IdleAddDeadline(IdleNowMillis() + 1000);
    return false;
  }
  if (p.placeWatch >= 0) inotify_rm_watch(p.inotifyFd, p.placeWatch);
  CloseQuietly(p.lockFd);
  CloseQuietly(p.dirFd);
  p.dirFd = dirFd;
  p.lockFd = lockFd;
  p.spareReady = false;
  p.placeError = NO_ERROR;
  WatchPlace(p);
  Report("\\PIPE\\" + p.name + ": " + where + " was removed; it has been made again");
  return true;
}

}  // namespace

APIRET DosCreateNPipe(PCSZ pszName, PHPIPE pHpipe, ULONG openmode, ULONG pipemode, ULONG cbOutbuf,
                      ULONG cbInbuf, ULONG msec) {
  (void)cbOutbuf;
  (void)cbInbuf;
  (void)msec;
  if (!pHpipe) return ERROR_INVALID_PARAMETER;
  // What the layer offers: an inbound byte pipe in no-wait mode, one instance.
  if ((openmode & 0x3) != NP_ACCESS_INBOUND || (openmode & ~(ULONG)(NP_NOINHERIT | NP_NOWRITEBEHIND)))
    return ERROR_INVALID_PARAMETER;
  if (!(pipemode & NP_NOWAIT) || (pipemode & (NP_TYPE_MESSAGE | NP_READMODE_MESSAGE)) || (pipemode & 0xFF) != 1)
    return ERROR_INVALID_PARAMETER;

  std::string name;
  if (!PipeFileName(pszName, &name)) return ERROR_INVALID_NAME;
  auto pipe = std::make_unique<NamedPipe>();
  pipe->name = name;
  const APIRET rc = MakePlace(name, &pipe->dirFd, &pipe->lockFd);
  if (rc != NO_ERROR) return rc;

  // Without inotify the pipe still works, only a second client may then
  // merge into the first.
  pipe->inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  WatchPlace(*pipe);

  NamedPipe* p = pipe.get();
  IdleSource events;
  events.fd = p->inotifyFd;
  events.events = POLLIN;
  events.beforeSleep = BeforeSleep;
  events.hasPending = HasPending;
  events.context = p;
  p->inotifySource = IdleAddSource(events);
  IdleSource reads;
  reads.events = POLLIN;
  p->readSource = IdleAddSource(reads);

  auto& pipes = Pipes();
  pipes.push_back(std::move(pipe));
  *pHpipe = kPipeHandleBase + static_cast<HPIPE>(pipes.size() - 1);
  return NO_ERROR;
}

APIRET DosConnectNPipe(HPIPE hpipe) {
  NamedPipe* p = PipeOf(hpipe);
  if (!p) return ERROR_BAD_PIPE;
  if (p->readFd >= 0) {
    if (p->lastState == NP_STATE_CLOSING) return ERROR_BROKEN_PIPE;
    return p->writerSeen ? NO_ERROR : ERROR_PIPE_NOT_CONNECTED;
  }
  ProcessClientEvents(*p);
  if (!EnsurePlace(*p)) return ERROR_PATH_NOT_FOUND;
  PrepareSpare(*p);
  const APIRET rc = OpenReadEnd(*p);
  if (rc != NO_ERROR) return rc;
  const int64_t now = IdleNowMillis();
  p->awakeUntil = now >= p->sleepUntil ? now + kAwakeAfterListenMillis : 0;
  p->switchesAtListen = InvoluntarySwitches();
  p->writerSeen = p->writerGone = p->swapped = false;
  p->start = p->end = 0;
  Tell(*p, false);
  // A client already waiting in its open is let in by ours: the path must
  // move on before it is done and the next one comes.
  ProcessClientEvents(*p);
  LookForClient(*p);
  return p->writerSeen ? NO_ERROR : ERROR_PIPE_NOT_CONNECTED;
}

APIRET DosDisConnectNPipe(HPIPE hpipe) {
  NamedPipe* p = PipeOf(hpipe);
  if (!p) return ERROR_BAD_PIPE;
  CloseQuietly(p->readFd);
  Unwatch(*p);
  p->writerSeen = p->writerGone = false;
  p->start = p->end = 0;
  Tell(*p, false);
  return NO_ERROR;
}

APIRET DosPeekNPipe(HPIPE hpipe, PVOID pBuf, ULONG cbBuf, PULONG pcbActual, PAVAILDATA pAvail, PULONG pState) {
  NamedPipe* p = PipeOf(hpipe);
  if (pcbActual) *pcbActual = 0;
  if (!p) return ERROR_BAD_PIPE;
  const ULONG state = CurrentState(*p);
  const size_t buffered = Buffered(*p);
  if (pBuf && cbBuf && buffered) {
    const size_t n = buffered < cbBuf ? buffered : cbBuf;
    std::memcpy(pBuf, p->buffer.get() + p->start, n);
    if (pcbActual) *pcbActual = static_cast<ULONG>(n);
  }
  if (pAvail) {
    pAvail->cbpipe = static_cast<USHORT>(buffered > 0xFFFF ? 0xFFFF : buffered);
    pAvail->cbmessage = 0;
  }
  if (pState) *pState = state;

  if (p->readFd >= 0) Tell(*p, buffered > 0 || state == NP_STATE_CLOSING);
  const bool changed = state != p->lastState;
  p->lastState = state;
  bool awake = p->readFd >= 0 && !p->swapped && p->awakeUntil;
  if (awake) {
    const int64_t now = IdleNowMillis();
    if (now >= p->awakeUntil) {
      awake = false;
      p->awakeUntil = 0;
    } else if (InvoluntarySwitches() != p->switchesAtListen) {
      awake = false;
      p->awakeUntil = 0;
      p->sleepUntil = now + kSleepAfterPreemptionMillis;
    }
  }
  if (changed || buffered || awake)
    IdleActivity();
  else
    IdleEmptyPoll();
  return NO_ERROR;
}

APIRET DosQueryNPipePath(PCSZ pszName, PSZ pszPath, ULONG cbPath) {
  std::string name;
  if (!PipeFileName(pszName, &name)) return ERROR_INVALID_NAME;
  if (!pszPath) return ERROR_INVALID_PARAMETER;
  const std::string path = PipeDirectoryPath() + "/" + name;
  if (path.size() + 1 > cbPath) return ERROR_BUFFER_OVERFLOW;
  std::memcpy(pszPath, path.c_str(), path.size() + 1);
  return NO_ERROR;
}

namespace doscalls {

APIRET PipeRead(HPIPE pipe, PVOID buffer, ULONG count, PULONG actual) {
  NamedPipe* p = PipeOf(pipe);
  if (!p) return ERROR_INVALID_HANDLE;
  if (p->readFd < 0) return ERROR_PIPE_NOT_CONNECTED;
  if (!buffer && count) return ERROR_INVALID_PARAMETER;
  if (!Buffered(*p)) {
    // End of file here may also mean no client has come yet: only poll's
    // hang-up tells that a client has gone.
    if (Refill(*p) < 0) return errno == EAGAIN ? ERROR_NO_DATA : ErrorFromErrno(errno);
  }
  const size_t n = Buffered(*p) < count ? Buffered(*p) : count;
  std::memcpy(buffer, p->buffer.get() + p->start, n);
  p->start += n;
  if (actual) *actual = static_cast<ULONG>(n);
  return NO_ERROR;
}

APIRET PipeClose(HPIPE pipe) {
  NamedPipe* p = PipeOf(pipe);
  if (!p) return ERROR_INVALID_HANDLE;
  IdleRemoveSource(p->readSource);
  IdleRemoveSource(p->inotifySource);
  CloseQuietly(p->readFd);
  CloseQuietly(p->inotifyFd);
  if (p->spareReady) unlinkat(p->dirFd, (p->name + ".new").c_str(), 0);
  CloseQuietly(p->lockFd);  // the next server may take the name; the FIFO stays
  CloseQuietly(p->dirFd);
  Pipes()[pipe - kPipeHandleBase].reset();
  return NO_ERROR;
}

}  // namespace doscalls
