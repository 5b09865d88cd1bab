// Named pipes. \PIPE\NAME is the file NAME (upper case) in the pipe
// directory; a lock beside it marks the live server. The file is the pipe
// file (pipe_file_system.h) where FUSE can be used; else a FIFO, as follows.
//
// One client at a time, by admission through a full FIFO (pipe_fifo.h): the
// FIFO at the path is always a fresh one of ours, held full. A client's open
// of it (inotify) puts the next fresh FIFO at the path and queues the opened
// one; the client waits in its first write until its turn. The pipe's states
// come from the FIFO being served: none = disconnected or listening, its
// client there = connected, poll's hang-up once it is gone = closing. A
// served FIFO is no longer at the path, so no one can join it and its
// hang-up is final: draining it loses nothing.
//
// What still shares a FIFO: opens within the same instant, before we have
// seen the first; a client that opens and closes without writing (the next
// one may open the path before we have moved it on); the clients that waited
// in the open of a FIFO left by an earlier server; and, while no fresh FIFO
// can be made (no inodes, no descriptors) or past kWaitingBound clients
// waiting, whoever opens the path meanwhile.
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "doscalls/doscalls_internal.h"
#include "doscalls/idle_wait.h"
#include "doscalls/pipe_directory.h"
#include "doscalls/pipe_fifo.h"
#include "doscalls/pipe_file_system.h"
#include "doscalls/pipe_notice.h"
#include "doscalls/program_name.h"
#include "doscalls/trace.h"

using namespace doscalls;

namespace {

// Our read-ahead: the program reads 80 bytes at a time, the system gives us
// as much as the FIFO holds in one call.
constexpr size_t kReadAhead = 64 * 1024;
// Clients waiting with a FIFO each; past this the last one is shared.
constexpr size_t kWaitingBound = 64;
constexpr int64_t kRetryMillis = 1000;
// What happens at the pipe's path and to its directory that we must see.
constexpr uint32_t kPlaceEvents =
    IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Something that went wrong and is tried again each second until it works:
// said once each time it starts, in a line and (with a window) in a box.
struct Trouble {
  bool on = false;
  int64_t retryAt = 0;
  int deadline = 0;
};

struct NamedPipe {
  std::string name;   // the FIFO's file name
  std::string spare;  // where the next fresh FIFO is made
  int dirFd = -1;
  int lockFd = -1;
  int inotifyFd = -1;
  int placeWatch = -1;
  int inotifySource = 0;
  int readSource = 0;
  int freshSource = 0;
  int readArmed = -1;  // the descriptors those two sources wait on now
  int freshArmed = -1;
  // The FIFO at the path (readFd -1: none of ours yet, or it is served).
  PipeFifo fresh;
  bool freshTaken = false;       // a client opened it; it stays until one can take its place
  std::deque<PipeFifo> waiting;  // FIFOs with a client, in the order of their opens
  PipeFifo served;               // the connected client's
  bool servedAtPath = false;     // no fresh FIFO could take its place: its hang-up may not be final
  bool listening = false;
  bool hungUp = false;
  ULONG lastState = NP_STATE_DISCONNECTED;
  bool placeChanged = false;
  Trouble placeTrouble;  // the directory or the FIFO at the path cannot be made again
  Trouble fifoTrouble;   // no fresh FIFO can be made
  // The program has been given the current readiness of the served FIFO (a
  // peek reported it, or a sleep was cut short for it), or of a client
  // waiting for its turn: they then stop waking sleeps until a peek looks
  // again, so a loop that does not serve the pipe (a modal box) does not spin.
  bool told = false;
  bool queueTold = false;
  bool wakePending = false;
  // How much a look at the descriptors may take from what the idle wait
  // knows (a read or its poll found them empty): nothing in a call the
  // program makes (it sees what was written before it), all of it right
  // before the wait polls them anyway, and after a sleep of this same peek
  // what that sleep's poll saw.
  enum class Look { kAsk, kBeforeSleep, kAfterSleep } look = Look::kAsk;
  uint64_t sleepsBefore = 0;  // for kAfterSleep: the wait's sleeps before this peek's own
  std::unique_ptr<char[]> buffer{new char[kReadAhead]};
  size_t start = 0, end = 0;  // buffered bytes: buffer[start, end)
  // The pipe file, when the pipe is one (none of the above is used then).
  std::unique_ptr<PipeFileSystem, void (*)(PipeFileSystem*)> file{nullptr, nullptr};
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

std::string Where(const NamedPipe& p) { return PipeDirectoryPath() + "/" + p.name; }
std::string Label(const NamedPipe& p) { return "\\PIPE\\" + p.name + ": "; }

// The served FIFO wakes the idle wait while the program has not been told
// of what is there; an empty fresh FIFO (no inotify, or none could be made)
// wakes it for a client's first bytes or hang-up.
void Arm(NamedPipe& p) {
  const int read = !p.told && p.served.readFd >= 0 ? p.served.readFd : -1;
  const bool freshEmpty = p.fresh.readFd >= 0 && p.fresh.writeFd < 0 && !p.freshTaken;
  const int fresh = freshEmpty ? p.fresh.readFd : -1;
  if (read != p.readArmed) IdleUpdateSource(p.readSource, p.readArmed = read, POLLIN);
  if (fresh != p.freshArmed) IdleUpdateSource(p.freshSource, p.freshArmed = fresh, POLLIN);
}

void Tell(NamedPipe& p, bool somethingThere) {
  p.told = somethingThere;
  Arm(p);
}

// Starts or ends a spell of trouble; true when it has just started (say it).
bool TroubleStarts(Trouble& t) {
  IdleRemoveDeadline(t.deadline);
  t.retryAt = IdleNowMillis() + kRetryMillis;
  t.deadline = IdleAddDeadline(t.retryAt);
  const bool starts = !t.on;
  t.on = true;
  return starts;
}

bool TroubleEnds(Trouble& t) {
  IdleRemoveDeadline(t.deadline);
  t.deadline = 0;
  const bool ended = t.on;
  t.on = false;
  return ended;
}

bool RetryDue(const Trouble& t) { return !t.on || IdleNowMillis() >= t.retryAt; }

void SayTrouble(const std::string& line) {
  PipeSay(line);
  QueuePipeNotice(line);
}

short PollNow(int fd) {
  pollfd probe{fd, POLLIN, 0};
  return poll(&probe, 1, 0) > 0 ? probe.revents : 0;
}

// Whether the descriptor must be asked, or what the idle wait knows of it
// says that nothing is there (see Look).
bool MustAsk(const NamedPipe& p, int fd) {
  short seen = 0;
  switch (p.look) {
    case NamedPipe::Look::kBeforeSleep: return IdleMayBeReady(fd);
    case NamedPipe::Look::kAfterSleep: return !IdlePolledSince(fd, p.sleepsBefore, &seen) || seen;
    case NamedPipe::Look::kAsk: break;
  }
  return true;
}

// The served FIFO's poll events now (0: no bytes, no hang-up).
short ServedNow(const NamedPipe& p) {
  const int fd = p.served.readFd;
  short seen = 0;
  if (p.look == NamedPipe::Look::kAfterSleep && IdlePolledSince(fd, p.sleepsBefore, &seen)) return seen;
  if (!MustAsk(p, fd)) return 0;
  const short events = PollNow(fd);
  if (!events) IdleDrained(fd);
  return events;
}

// Puts a fresh FIFO at the path. The FIFO it replaces keeps its place in the
// queue: the one a client has opened, or one of ours left there by an
// earlier server (or that we could not open before), whose clients waiting
// in its open come in with ours and go first. Something else at the path is
// replaced.
bool PutFreshFifo(NamedPipe& p, PipeFailure* why) {
  PipeFifo left, next;
  const bool made = MakeFilledFifo(p.dirFd, p.spare, p.inotifyFd, &next, why);
  // The fresh FIFO is made first: a left one, once open, lets clients in
  // unchecked until the rename.
  PipeFailure leftWhy;
  if (p.fresh.readFd < 0 && !p.servedAtPath) OpenLeftFifo(p.dirFd, p.name, &left, &leftWhy);
  if (!made || !PutInPlace(p.dirFd, p.spare, p.name, why)) {
    if (next.readFd >= 0) CloseFifo(p.inotifyFd, next);
    if (left.readFd >= 0) p.fresh = left;  // empty: its clients come in unchecked
    Arm(p);
    return false;
  }
  if (left.readFd >= 0) {
    p.waiting.push_back(left);
  } else if (p.fresh.readFd >= 0) {
    // Replaced before a client was seen (an empty one, or at a retry): one
    // may have come all the same, which its turn will tell.
    StopWatching(p.inotifyFd, p.fresh);
    if (!p.freshTaken) p.fresh.uncertain = true;
    p.waiting.push_back(p.fresh);
  }
  p.servedAtPath = false;
  p.fresh = next;
  p.freshTaken = false;
  Arm(p);
  return true;
}

// The path gets a fresh FIFO when it needs one: a client has taken the one
// there, none of ours is open there, or ours there is an empty one (kept
// while no full one could be made). When none can be made, it is said
// once and tried again each second; clients meanwhile share or wait.
void FillPath(NamedPipe& p) {
  const bool full = p.fresh.writeFd >= 0 || p.inotifyFd < 0;  // an empty one only when nothing better works
  if (p.fresh.readFd >= 0 && !p.freshTaken && full) return;
  if (p.freshTaken && p.waiting.size() >= kWaitingBound) return;
  if (p.placeTrouble.on || !RetryDue(p.fifoTrouble)) return;
  PipeFailure why;
  if (!PutFreshFifo(p, &why)) {
    if (TroubleStarts(p.fifoTrouble))
      SayTrouble(Label(p) + "no fresh FIFO can be made at " + Where(p) + " (" + DescribeFailure(why) +
                 "): clients that come meanwhile " + (p.fresh.readFd >= 0 || p.servedAtPath ? "share one" : "wait") +
                 "; trying again every second");
    return;
  }
  if (TroubleEnds(p.fifoTrouble)) PipeSay(Label(p) + "fresh FIFOs can be made at " + Where(p) + " again");
}

// The directory we hold is still the one at the path.
bool DirectoryIntact(const NamedPipe& p) {
  struct stat held, named;
  if (fstat(p.dirFd, &held) != 0 || lstat(PipeDirectoryPath().c_str(), &named) != 0) return false;
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

void WatchPlace(NamedPipe& p) {
  if (p.inotifyFd < 0) return;
  const std::string self = "/proc/self/fd/" + std::to_string(p.dirFd);
  p.placeWatch = inotify_add_watch(p.inotifyFd, self.c_str(), kPlaceEvents);
}

bool AtPath(const NamedPipe& p, bool intact, const PipeFifo& fifo) { return intact && FifoIsAt(p.dirFd, p.name, fifo); }

// The directory made again if it has gone, with its lock, and a fresh FIFO
// put at the path.
APIRET RemakePlace(NamedPipe& p, PipeFailure* why) {
  if (!DirectoryIntact(p)) {
    int dirFd = -1, lockFd = -1;
    const APIRET rc = MakePipePlace(p.name, &dirFd, &lockFd, why);
    if (rc != NO_ERROR) return rc;
    if (p.placeWatch >= 0) inotify_rm_watch(p.inotifyFd, p.placeWatch);
    CloseQuietly(p.lockFd);
    CloseQuietly(p.dirFd);
    p.dirFd = dirFd;
    p.lockFd = lockFd;
    WatchPlace(p);
  }
  return PutFreshFifo(p, why) ? NO_ERROR : ErrorFromErrno(why->error ? why->error : EIO);
}

// Someone removed the pipe directory or the FIFO in it, or put something
// else at the FIFO's name: a client could no longer reach us (and a shell's
// redirection would make a plain file there). The place is made again at
// once and our FIFO put back, saying so; when that fails, it is said once
// each time it goes missing, and tried again each second. Clients that had
// opened a FIFO keep it and their turn.
void EnsurePlace(NamedPipe& p) {
  p.placeChanged = false;
  const bool intact = DirectoryIntact(p);
  if (!p.placeTrouble.on && intact && (AtPath(p, intact, p.fresh) || (p.servedAtPath && AtPath(p, intact, p.served))))
    return;  // our own moves, or a change beside the FIFO
  if (!RetryDue(p.placeTrouble)) return;
  struct stat st;
  const bool replaced = intact && fstatat(p.dirFd, p.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (p.fresh.readFd >= 0 && !AtPath(p, intact, p.fresh)) {
    // No one can reach it any more; a client that opened it just before
    // keeps its turn (whether one did, its turn tells).
    StopWatching(p.inotifyFd, p.fresh);
    if (!p.freshTaken) p.fresh.uncertain = true;
    p.waiting.push_back(p.fresh);
    p.fresh = PipeFifo{};
    p.freshTaken = false;
  }
  if (p.servedAtPath && !AtPath(p, intact, p.served)) p.servedAtPath = false;
  PipeFailure why;
  APIRET rc = NO_ERROR;
  // A removal still under way (the directory emptied before it goes) can
  // fail a step in the directory we hold: look again, so that what is said
  // is what the place has come to.
  for (int attempt = 0; attempt < 3; ++attempt) {
    rc = RemakePlace(p, &why);
    if (rc == NO_ERROR || DirectoryIntact(p)) break;
  }
  const std::string where = Where(p);
  if (rc != NO_ERROR) {
    OS2_TRACE(Pipe, "place of %s tried, refused: %s", p.name.c_str(), DescribeFailure(why).c_str());
    if (TroubleStarts(p.placeTrouble))
      SayTrouble(Label(p) + where + " was " + (replaced ? "replaced" : "removed") +
                 " and cannot be made again (error " + std::to_string(rc) + ", " + DescribeFailure(why) +
                 "); trying again every second");
    return;
  }
  TroubleEnds(p.placeTrouble);
  TroubleEnds(p.fifoTrouble);
  PipeSay(Label(p) + where +
          (replaced ? " was replaced by something else; our FIFO has been put back"
                    : " was removed; it has been made again"));
}

// Reads what inotify saw: a client's open of the fresh FIFO, changes at the
// place. Then the path gets a fresh FIFO if it needs one.
void ProcessEvents(NamedPipe& p) {
  if (p.inotifyFd >= 0 && MustAsk(p, p.inotifyFd)) {
    alignas(inotify_event) char events[4096];
    for (;;) {
      const ssize_t n = read(p.inotifyFd, events, sizeof events);
      if (n < 0 && errno == EAGAIN) IdleDrained(p.inotifyFd);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (event->mask & IN_Q_OVERFLOW) {
          // Events were lost: the fresh FIFO may have a client. Whether it
          // has is looked at when its turn comes.
          if (p.fresh.readFd >= 0 && !p.freshTaken) p.fresh.uncertain = p.freshTaken = true;
          p.placeChanged = true;
        } else if (event->wd == p.fresh.watch && p.fresh.watch >= 0 && (event->mask & IN_OPEN)) {
          p.freshTaken = true;
        } else if (event->wd == p.placeWatch && p.placeWatch >= 0 &&
                   ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) || (event->len && p.name == event->name))) {
          p.placeChanged = true;
        }
      }
    }
  }
  if (p.placeChanged || (p.placeTrouble.on && RetryDue(p.placeTrouble))) EnsurePlace(p);
  FillPath(p);
}

// Fills the read-ahead from the served FIFO: bytes read, 0 at end of file
// (no writer left), -1 when nothing is there yet.
ssize_t Refill(NamedPipe& p) {
  p.start = p.end = 0;
  ssize_t n;
  do n = read(p.served.readFd, p.buffer.get(), kReadAhead);
  while (n < 0 && errno == EINTR);
  if (n > 0) p.end = static_cast<size_t>(n);
  // A pipe read gives all there is up to what it asks: a short one emptied it.
  if ((n > 0 && static_cast<size_t>(n) < kReadAhead) || (n < 0 && errno == EAGAIN)) IdleDrained(p.served.readFd);
  if (n > 0) OS2_TRACE(Pipe, "read %s: %zd bytes", p.name.c_str(), n);
  if (n == 0) OS2_TRACE(Pipe, "read %s: end of file, the client has gone", p.name.c_str());
  return n;
}

// The next client's turn, if one is there: the first FIFO in the queue, or
// the one at the path when no fresh FIFO could take its place.
bool TakeNext(NamedPipe& p) {
  while (!p.waiting.empty()) {
    p.served = p.waiting.front();
    p.waiting.pop_front();
    OpenUp(p.served);
    p.hungUp = false;
    if (!p.served.uncertain) return true;
    // A left FIFO, or one opened while events were lost: a read sees every
    // writer, even one let in but not yet running (end of file: none).
    const ssize_t n = Refill(p);
    if (n > 0 || (n < 0 && errno == EAGAIN)) return true;
    CloseFifo(p.inotifyFd, p.served);
  }
  const bool emptyFresh = p.fresh.readFd >= 0 && p.fresh.writeFd < 0;
  if (p.fresh.readFd < 0 || !(p.freshTaken || (emptyFresh && (PollNow(p.fresh.readFd) & (POLLIN | POLLHUP)))))
    return false;
  p.served = p.fresh;
  p.fresh = PipeFifo{};
  p.freshTaken = false;
  p.servedAtPath = true;
  p.hungUp = false;
  OpenUp(p.served);
  if (emptyFresh && Refill(p) == 0) {
    // No writer is there (one came and went without a byte, or the open was
    // a reader's): nothing to serve; its hang-up is forgotten.
    ReopenReadEnd(p.inotifyFd, p.served);
    p.fresh = p.served;
    p.served = PipeFifo{};
    p.servedAtPath = false;
    Arm(p);
    return false;
  }
  p.fifoTrouble.retryAt = 0;  // a fresh FIFO in its place now, if one can be made
  FillPath(p);
  return true;
}

// Closing as soon as the client has gone, even while its last bytes are still
// to be read: the reader must drain the pipe before it disconnects.
ULONG CurrentState(NamedPipe& p) {
  // While a client's bytes are buffered the program reads 80 at a time:
  // what else happened is looked at when they are gone.
  if (!Buffered(p)) ProcessEvents(p);
  if (p.served.readFd < 0) {
    if (!p.listening) return NP_STATE_DISCONNECTED;
    if (!TakeNext(p)) return NP_STATE_LISTENING;
  }
  if (!Buffered(p) && !p.hungUp) {
    short events = ServedNow(p);
    if ((events & (POLLHUP | POLLERR)) && p.servedAtPath) {
      FillPath(p);  // final, if a fresh FIFO can be put in its place now
      events = PollNow(p.served.readFd);
    }
    p.hungUp = events & (POLLHUP | POLLERR);
    if (events & POLLIN) Refill(p);
  }
  return p.hungUp ? NP_STATE_CLOSING : NP_STATE_CONNECTED;
}

void BeforeSleep(void* context) {
  NamedPipe& p = *static_cast<NamedPipe*>(context);
  // The wait polls the served FIFO and inotify next: what it knows empty is
  // not asked twice.
  const NamedPipe::Look callersLook = p.look;
  p.look = NamedPipe::Look::kBeforeSleep;
  ProcessEvents(p);
  bool look = false;
  if (p.fresh.readFd >= 0 && p.fresh.writeFd < 0 && !p.freshTaken && (PollNow(p.fresh.readFd) & (POLLIN | POLLHUP))) {
    p.freshTaken = true;  // an empty fresh FIFO: the first sign of its client
    Arm(p);
  }
  if (p.listening && p.served.readFd < 0 && (!p.waiting.empty() || p.freshTaken) && !p.queueTold) {
    p.queueTold = true;
    look = true;
  }
  if (p.served.readFd >= 0 && !p.told && ServedNow(p)) {
    Tell(p, true);
    look = true;
  }
  p.look = callersLook;
  if (look) p.wakePending = true;  // something arrived that no peek has reported
}

bool HasPending(void* context) {
  NamedPipe& p = *static_cast<NamedPipe*>(context);
  const bool pending = p.wakePending;
  p.wakePending = false;
  return pending;
}

// A peek that would find nothing new and then sleep: the served FIFO and
// inotify were found empty and no poll has reported them since. Then the
// wait's poll is the peek's look at them, made first; asking each of them
// before would only find what the poll finds.
bool TheWaitMayLook(const NamedPipe& p) {
  return p.served.readFd >= 0 && !Buffered(p) && !p.hungUp && p.lastState == NP_STATE_CONNECTED && !p.placeChanged &&
         !p.placeTrouble.on && !pipeNoticesQueued && IdleWouldSleep(kIdlePollPipe) &&
         !IdleMayBeReady(p.served.readFd) && (p.inotifyFd < 0 || !IdleMayBeReady(p.inotifyFd));
}

void EndServing(NamedPipe& p) {
  if (p.servedAtPath && p.fresh.readFd < 0 && FifoIsAt(p.dirFd, p.name, p.served)) {
    // Still at the path: whoever opened it since stays let in, as the next
    // client; its hang-up is told afresh.
    ReopenReadEnd(p.inotifyFd, p.served);
    p.fresh = p.served;
  } else {
    CloseFifo(p.inotifyFd, p.served);
  }
  p.served = PipeFifo{};
  p.servedAtPath = p.hungUp = false;
  p.start = p.end = 0;
}

}  // namespace

APIRET DosCreateNPipe(PCSZ pszName, PHPIPE pHpipe, ULONG openmode, ULONG pipemode, ULONG cbOutbuf, ULONG cbInbuf,
                      ULONG msec) {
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
  // With memory gone (the window could not be made for want of it) the
  // pipe is refused, not the process ended by an uncaught bad_alloc.
  std::unique_ptr<NamedPipe> pipe;
  try {
    pipe = std::make_unique<NamedPipe>();
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  NamedPipe* p = pipe.get();
  p->name = name;
  p->spare = name + ".new";
  PipeFailure why;
  const std::string dir = PipeDirectoryPath();
  if (PipeFileServedElsewhere(dir, name)) {
    LastPipeFailure() = {PipeStep::kBusy, 0};
    return ERROR_PIPE_BUSY;
  }
  ClearDeadMount(dir);
  const bool fileWanted = PipeFileWanted();
  const APIRET rc = MakePipePlace(name, &p->dirFd, &p->lockFd, &why, !fileWanted);
  if (rc != NO_ERROR) {
    LastPipeFailure() = why;
    return rc;
  }
  if (ChoosePipeDirectory().shared)
    PipeSay(std::string(ProgramName()) + ": no home directory, so the pipe is in " + PipeDirectoryPath() +
            ", where another user could make the directory first once it is removed");
  if (fileWanted) {
    std::string whyNot;
    try {
      p->file = MountPipeFile(dir, p->dirFd, name, &whyNot);
    } catch (const std::bad_alloc&) {
      // Its queues are reserved whole when it is made: with memory gone the
      // pipe is refused, as a FIFO would be a moment later.
      LastPipeFailure() = {PipeStep::kNone, ENOMEM};
      CloseQuietly(p->lockFd);
      CloseQuietly(p->dirFd);
      return ERROR_NOT_ENOUGH_MEMORY;
    }
    if (p->file) {
      auto& pipes = Pipes();
      pipes.push_back(std::move(pipe));
      *pHpipe = kPipeHandleBase + static_cast<HPIPE>(pipes.size() - 1);
      OS2_TRACE(Pipe, "made %s/%s as a pipe file (handle %#x)", PipeDirectoryPath().c_str(), name.c_str(), *pHpipe);
      return NO_ERROR;
    }
    if (const APIRET fifoRc = PlacePipeFifo(p->dirFd, name, &why); fifoRc != NO_ERROR) {
      LastPipeFailure() = why;
      CloseQuietly(p->lockFd);
      CloseQuietly(p->dirFd);
      return fifoRc;
    }
    PipeSay(Label(*p) + "no pipe file (" + whyNot + "), so the pipe is a FIFO: clients that open it at the same " +
            "instant may share one line, and clients that write without waiting (O_NONBLOCK) are not served");
  }

  // Without inotify the pipe still works, only clients that come close
  // together may then share a FIFO.
  p->inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (p->inotifyFd < 0)
    SayTrouble(Label(*p) + "cannot watch " + Where(*p) + " (" + std::strerror(errno) +
               "): clients that come close together may share one line");
  WatchPlace(*p);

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
  p->freshSource = IdleAddSource(reads);
  // The FIFO at the path may be one left by an earlier server, with clients
  // waiting in its open: they come in now and are served first.
  FillPath(*p);

  auto& pipes = Pipes();
  pipes.push_back(std::move(pipe));
  *pHpipe = kPipeHandleBase + static_cast<HPIPE>(pipes.size() - 1);
  OS2_TRACE(Pipe, "made %s/%s (handle %#x)", PipeDirectoryPath().c_str(), name.c_str(), *pHpipe);
  return NO_ERROR;
}

APIRET DosConnectNPipe(HPIPE hpipe) {
  NamedPipe* p = PipeOf(hpipe);
  if (!p) return ERROR_BAD_PIPE;
  if (p->file) {
    if (PipeFileServing(*p->file)) return p->lastState == NP_STATE_CLOSING ? ERROR_BROKEN_PIPE : NO_ERROR;
    PipeFileListen(*p->file);
    return PipeFileServing(*p->file) ? NO_ERROR : ERROR_PIPE_NOT_CONNECTED;
  }
  if (p->served.readFd >= 0) return p->lastState == NP_STATE_CLOSING ? ERROR_BROKEN_PIPE : NO_ERROR;
  p->listening = true;
  p->queueTold = false;
  ProcessEvents(*p);
  const bool taken = TakeNext(*p);
  OS2_TRACE(Pipe, "connect %#x: %s", hpipe, taken ? "a client is there" : "listening");
  Tell(*p, false);
  if (pipeNoticesQueued) ShowPipeNotices();
  return taken ? NO_ERROR : ERROR_PIPE_NOT_CONNECTED;
}

APIRET DosDisConnectNPipe(HPIPE hpipe) {
  NamedPipe* p = PipeOf(hpipe);
  if (!p) return ERROR_BAD_PIPE;
  OS2_TRACE(Pipe, "disconnect %#x%s", hpipe, !p->file && p->served.readFd >= 0 ? ": the client's turn ends" : "");
  if (p->file) {
    PipeFileDisconnect(*p->file);
    return NO_ERROR;
  }
  if (p->served.readFd >= 0) EndServing(*p);
  p->listening = false;
  Tell(*p, false);
  return NO_ERROR;
}

APIRET DosPeekNPipe(HPIPE hpipe, PVOID pBuf, ULONG cbBuf, PULONG pcbActual, PAVAILDATA pAvail, PULONG pState) {
  NamedPipe* p = PipeOf(hpipe);
  if (pcbActual) *pcbActual = 0;
  if (!p) return ERROR_BAD_PIPE;
  size_t buffered = 0;
  const bool waitLooks = !p->file && TheWaitMayLook(*p);
  if (waitLooks) {
    Tell(*p, false);  // the served FIFO is among what the wait polls
    p->sleepsBefore = IdleSleepCount();
    IdleEmptyPoll(-1, kIdlePollPipe);
    p->look = NamedPipe::Look::kAfterSleep;
  }
  const ULONG state = p->file ? PipeFileState(*p->file, &buffered) : CurrentState(*p);
  p->look = NamedPipe::Look::kAsk;
  if (!p->file) buffered = Buffered(*p);
  if (pBuf && cbBuf && buffered) {
    const size_t n = buffered < cbBuf ? buffered : cbBuf;
    if (p->file)
      PipeFilePeek(*p->file, pBuf, n);
    else
      std::memcpy(pBuf, p->buffer.get() + p->start, n);
    if (pcbActual) *pcbActual = static_cast<ULONG>(n);
  }
  if (pAvail) {
    pAvail->cbpipe = static_cast<USHORT>(buffered > 0xFFFF ? 0xFFFF : buffered);
    pAvail->cbmessage = 0;
  }
  if (pState) *pState = state;

  p->queueTold = false;
  if (!p->file && p->served.readFd >= 0) Tell(*p, buffered > 0 || state == NP_STATE_CLOSING);
  const bool changed = state != p->lastState;
  if (changed) {
    static const char* const kStates[] = {"?", "disconnected", "listening", "connected", "closing"};
    OS2_TRACE(Pipe, "state %#x: %s, %zu bytes buffered", hpipe, kStates[state <= NP_STATE_CLOSING ? state : 0],
              buffered);
  }
  p->lastState = state;
  if (pipeNoticesQueued) ShowPipeNotices();
  if (changed || buffered)
    IdleActivity();
  else if (!waitLooks)
    IdleEmptyPoll(-1, kIdlePollPipe);
  return NO_ERROR;
}

APIRET DosQueryNPipePath(PCSZ pszName, PSZ pszPath, ULONG cbPath) {
  std::string name;
  if (!PipeFileName(pszName, &name)) return ERROR_INVALID_NAME;
  if (!pszPath) return ERROR_INVALID_PARAMETER;
  const PipeDirectoryChoice choice = ChoosePipeDirectory();
  if (choice.unprintable) return ERROR_INVALID_NAME;
  const std::string path = choice.path + "/" + name;
  if (path.size() + 1 > cbPath) return ERROR_BUFFER_OVERFLOW;
  std::memcpy(pszPath, path.c_str(), path.size() + 1);
  return NO_ERROR;
}

namespace doscalls {

APIRET PipeRead(HPIPE pipe, PVOID buffer, ULONG count, PULONG actual) {
  NamedPipe* p = PipeOf(pipe);
  if (!p) return ERROR_INVALID_HANDLE;
  if (actual) *actual = 0;
  if (p->file) {
    if (!buffer && count) return ERROR_INVALID_PARAMETER;
    ULONG n = 0;
    const APIRET rc = PipeFileRead(*p->file, buffer, count, &n);
    if (n > 0) OS2_TRACE(Pipe, "read %#x: %lu bytes", pipe, static_cast<unsigned long>(n));
    if (actual) *actual = n;
    return rc;
  }
  if (p->served.readFd < 0) return p->listening ? NO_ERROR : ERROR_PIPE_NOT_CONNECTED;
  if (!buffer && count) return ERROR_INVALID_PARAMETER;
  if (!Buffered(*p)) {
    // End of file here means the client has gone (its hang-up is final).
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
  p->file.reset();  // unmounted: the name below leads nowhere until the next server
  IdleRemoveSource(p->readSource);
  IdleRemoveSource(p->freshSource);
  IdleRemoveSource(p->inotifySource);
  IdleRemoveDeadline(p->placeTrouble.deadline);
  IdleRemoveDeadline(p->fifoTrouble.deadline);
  // Clients waiting for their turn get a broken pipe; the FIFO at the path
  // stays, so that the next client waits in its open for the next server.
  CloseFifo(p->inotifyFd, p->served);
  for (PipeFifo& f : p->waiting) CloseFifo(p->inotifyFd, f);
  CloseFifo(p->inotifyFd, p->fresh);
  IdleForgetDrained(p->inotifyFd);
  CloseQuietly(p->inotifyFd);
  CloseQuietly(p->lockFd);  // the next server may take the name
  CloseQuietly(p->dirFd);
  Pipes()[pipe - kPipeHandleBase].reset();
  return NO_ERROR;
}

void EndPipeFilesAtExit() {
  for (auto& pipe : Pipes())
    if (pipe) pipe->file.reset();
}

}  // namespace doscalls
