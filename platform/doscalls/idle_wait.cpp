// The idle wait: polling calls report whether they found work, and after a
// run of empty polls the wait sleeps in poll(2) on every registered source,
// the self-pipe that signal handlers write to, and the next deadline.
#include "doscalls/idle_wait.h"

#include "doscalls/trace.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <vector>

namespace {

// Empty polls in a row before the wait sleeps when they come from one kind
// of polling call only (a loop that pumps messages while it waits for a key):
// small enough that such a loop spins only microseconds, large enough that a
// few pumps between other work do not each pay a sleep.
constexpr int kEmptyPollsBeforeSleep = 64;

struct SourceEntry {
  int id;
  IdleSource source;
};

// A descriptor found empty, and the tick of the coarse clock when it was
// last known so.
struct DrainedEntry {
  int fd;
  int64_t tick;
};

struct DeadlineEntry {
  int id;
  int64_t when;
};

struct IdleState {
  std::vector<SourceEntry> sources;
  std::vector<DeadlineEntry> deadlines;
  std::vector<DrainedEntry> drained;
  std::vector<pollfd> lastPoll;  // what the latest poll asked and was told
  uint64_t lastPollNumber = 0;   // its number in `sleeps`
  int nextSourceId = 1;
  int nextDeadlineId = 1;
  int emptyRun = 0;
  unsigned emptyKinds = 0;  // the kinds of polling call that found nothing since the last work
  uint64_t sleeps = 0;
  uint64_t passes = 0;
  uint64_t works = 0;
  void (*wakeHandler)() = nullptr;
};

IdleState& State() {
  static IdleState state;
  return state;
}

// Read by signal handlers: plain lock-free atomics only.
std::atomic<int> selfPipeRead{-1};
std::atomic<int> selfPipeWrite{-1};
std::atomic<bool> wakePending{false};
std::atomic<bool> blockingAbandoned{false};

void EnsureSelfPipe() {
  if (selfPipeRead.load() >= 0) return;
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return;
  selfPipeRead.store(fds[0]);
  selfPipeWrite.store(fds[1]);
}

void DrainSelfPipe() {
  const int fd = selfPipeRead.load();
  if (fd < 0) return;
  char sink[64];
  while (read(fd, sink, sizeof sink) > 0) {
  }
}

// Milliseconds until the earliest deadline (-1: none); passed ones go.
int64_t UntilNextDeadline(int64_t now) {
  auto& deadlines = State().deadlines;
  int64_t best = -1;
  bool passed = false;
  for (const auto& d : deadlines) {
    const int64_t left = d.when - now;
    if (left <= 0) passed = true;
    if (best < 0 || left < best) best = left < 0 ? 0 : left;
  }
  if (passed) {
    std::erase_if(deadlines, [now](const DeadlineEntry& d) { return d.when <= now; });
    return 0;
  }
  return best;
}

int64_t CoarseTick() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// After the wait's poll: a descriptor it reported (ready, hung up, in error)
// or did not look at is no longer known empty; one it looked at and passed
// over is known empty as of now.
void RefreshDrained(const std::vector<pollfd>& fds) {
  auto& drained = State().drained;
  if (drained.empty()) return;
  const int64_t tick = CoarseTick();
  std::erase_if(drained, [&](DrainedEntry& d) {
    for (const pollfd& p : fds)
      if (p.fd == d.fd && p.revents == 0) {
        d.tick = tick;
        return false;
      }
    return true;
  });
}

// A round is over when polls of two different kinds have found nothing since
// the last work: the program has been round its loop (the message queue and
// the pipe) and nothing came meanwhile, so it sleeps at once.
bool RoundOver(unsigned kinds) { return (kinds & (kinds - 1)) != 0; }

}  // namespace

int IdleAddSource(const IdleSource& source) {
  auto& state = State();
  const int id = state.nextSourceId++;
  state.sources.push_back(SourceEntry{id, source});
  return id;
}

void IdleUpdateSource(int id, int fd, short events) {
  for (auto& entry : State().sources) {
    if (entry.id == id) {
      entry.source.fd = fd;
      entry.source.events = events;
    }
  }
}

void IdleRemoveSource(int id) {
  std::erase_if(State().sources, [id](const SourceEntry& e) { return e.id == id; });
}

void IdleActivity() {
  auto& state = State();
  ++state.works;
  state.emptyRun = 0;
  state.emptyKinds = 0;
  IdleRunWakeHandler();
}

void IdleEmptyPoll(int maxMillis, unsigned kind) {
  IdleRunWakeHandler();
  auto& state = State();
  state.emptyKinds |= kind;
  if (++state.emptyRun < kEmptyPollsBeforeSleep && !RoundOver(state.emptyKinds)) return;
  IdleSleep(maxMillis);
}

bool IdleWouldSleep(unsigned kind) {
  const auto& state = State();
  return state.emptyRun + 1 >= kEmptyPollsBeforeSleep || RoundOver(state.emptyKinds | kind);
}

void IdleSleep(int maxMillis) {
  auto& state = State();
  EnsureSelfPipe();
  IdleRunWakeHandler();
  state.emptyRun = 0;
  state.emptyKinds = 0;
  ++state.passes;

  // Callbacks may add or remove sources; work on a copy.
  const std::vector<SourceEntry> sources = state.sources;
  for (const auto& entry : sources)
    if (entry.source.beforeSleep) entry.source.beforeSleep(entry.source.context);
  for (const auto& entry : sources)
    if (entry.source.hasPending && entry.source.hasPending(entry.source.context)) return;

  int64_t timeout = UntilNextDeadline(IdleNowMillis());
  if (maxMillis >= 0 && (timeout < 0 || timeout > maxMillis)) timeout = maxMillis;
  if (timeout == 0) return;

  std::vector<pollfd> fds;
  fds.reserve(state.sources.size() + 1);
  fds.push_back(pollfd{selfPipeRead.load(), POLLIN, 0});
  for (const auto& entry : state.sources)
    if (entry.source.fd >= 0) fds.push_back(pollfd{entry.source.fd, entry.source.events, 0});

  ++state.sleeps;
  if (timeout < 0)
    OS2_TRACE(Idle, "sleep on %zu descriptors until one is ready", fds.size());
  else
    OS2_TRACE(Idle, "sleep on %zu descriptors, at most %lld ms", fds.size(), static_cast<long long>(timeout));
  const int ready = poll(fds.data(), fds.size(), timeout > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(timeout));
  OS2_TRACE(Idle, "wake: %d ready%s", ready, fds[0].revents ? ", woken by a signal or another thread" : "");
  if (fds[0].revents) DrainSelfPipe();
  if (ready >= 0) {
    RefreshDrained(fds);
    state.lastPoll = fds;
    state.lastPollNumber = state.sleeps;
  } else {
    state.lastPoll.clear();
  }
  UntilNextDeadline(IdleNowMillis());
  IdleRunWakeHandler();
}

int64_t IdleNowMillis() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int IdleAddDeadline(int64_t monotonicMillis) {
  auto& state = State();
  const int id = state.nextDeadlineId++;
  state.deadlines.push_back(DeadlineEntry{id, monotonicMillis});
  return id;
}

void IdleRemoveDeadline(int id) {
  std::erase_if(State().deadlines, [id](const DeadlineEntry& d) { return d.id == id; });
}

bool IdleDeadlinePassed(int id) {
  const auto& deadlines = State().deadlines;
  return id > 0 && id < State().nextDeadlineId &&
         std::none_of(deadlines.begin(), deadlines.end(), [id](const DeadlineEntry& d) { return d.id == id; });
}

void IdleWakeFromSignal() {
  const int saved = errno;
  wakePending.store(true);
  const int fd = selfPipeWrite.load();
  if (fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t ignored = write(fd, &byte, 1);
  }
  errno = saved;
}

void IdleSetWakeHandler(void (*handler)()) {
  EnsureSelfPipe();
  State().wakeHandler = handler;
}

void IdleRunWakeHandler() {
  if (!wakePending.load(std::memory_order_relaxed)) return;
  if (!wakePending.exchange(false)) return;
  if (State().wakeHandler) State().wakeHandler();
}

void IdleAbandonBlockingCalls() { blockingAbandoned.store(true); }

bool IdleBlockingCallsAbandoned() { return blockingAbandoned.load(); }

void IdleDrained(int fd) {
  if (fd < 0) return;
  auto& drained = State().drained;
  const int64_t tick = CoarseTick();
  for (auto& d : drained)
    if (d.fd == fd) {
      d.tick = tick;
      return;
    }
  drained.push_back(DrainedEntry{fd, tick});
}

bool IdleMayBeReady(int fd) {
  auto& drained = State().drained;
  for (auto it = drained.begin(); it != drained.end(); ++it) {
    if (it->fd != fd) continue;
    if (it->tick == CoarseTick()) return false;
    drained.erase(it);
    return true;
  }
  return true;
}

bool IdlePolledSince(int fd, uint64_t sleeps, short* revents) {
  const auto& state = State();
  if (state.lastPollNumber <= sleeps) return false;
  for (const pollfd& p : state.lastPoll)
    if (p.fd == fd) {
      *revents = p.revents;
      return true;
    }
  return false;
}

void IdleForgetDrained(int fd) {
  std::erase_if(State().drained, [fd](const DrainedEntry& d) { return d.fd == fd; });
}

uint64_t IdleSleepCount() { return State().sleeps; }

uint64_t IdlePasses() { return State().passes; }

uint64_t IdleWorkCount() { return State().works; }
