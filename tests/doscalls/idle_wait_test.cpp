// The idle wait: a run of empty polls before sleeping, and a sleep that ends
// at once for a source, a deadline or a signal, and not at all when a source
// says work is pending.
#include "doscalls/idle_wait.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int64_t MillisSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(IdleWait, EmptyPollsSleepOnlyAfterARun) {
  IdleActivity();
  const uint64_t before = IdleSleepCount();
  IdleEmptyPoll(1);
  IdleEmptyPoll(1);
  EXPECT_EQ(IdleSleepCount(), before) << "slept on the first empty polls";
  for (int i = 0; i < 1000 && IdleSleepCount() == before; ++i) IdleEmptyPoll(1);
  EXPECT_GT(IdleSleepCount(), before) << "never slept";
  // Work found starts the run again.
  IdleActivity();
  const uint64_t after = IdleSleepCount();
  IdleEmptyPoll(1);
  EXPECT_EQ(IdleSleepCount(), after);
}

// The round: polls of two kinds that both find nothing since the last work
// sleep at once; polls of one kind sleep only after the run.
TEST(IdleWait, ARoundOfEmptyPollsOfTwoKindsSleepsAtOnce) {
  struct Case {
    const char* name;
    std::vector<unsigned> kinds;  // 0: work found (IdleActivity)
    bool sleeps;                  // on the last poll
  };
  const Case cases[] = {
      {"queue then pipe", {kIdlePollQueue, kIdlePollPipe}, true},
      {"pipe then queue", {kIdlePollPipe, kIdlePollQueue}, true},
      {"the queue twice", {kIdlePollQueue, kIdlePollQueue}, false},
      {"the pipe twice", {kIdlePollPipe, kIdlePollPipe}, false},
      {"work between the two", {kIdlePollQueue, 0, kIdlePollPipe}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IdleActivity();
    uint64_t before = IdleSleepCount();
    for (size_t i = 0; i < c.kinds.size(); ++i) {
      const unsigned kind = c.kinds[i];
      before = IdleSleepCount();
      if (!kind) {
        IdleActivity();
        continue;
      }
      EXPECT_EQ(IdleWouldSleep(kind), c.sleeps && i + 1 == c.kinds.size());
      IdleEmptyPoll(1, kind);
    }
    EXPECT_EQ(IdleSleepCount() > before, c.sleeps);
  }
}

TEST(IdleWait, SourceEndsTheSleepAtOnce) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  IdleSource source;
  source.fd = fds[0];
  source.events = POLLIN;
  const int id = IdleAddSource(source);
  std::thread writer([&] {
    usleep(50 * 1000);
    [[maybe_unused]] ssize_t n = write(fds[1], "x", 1);
  });
  const auto start = Clock::now();
  IdleSleep(5000);
  const int64_t waited = MillisSince(start);
  writer.join();
  EXPECT_GE(waited, 40);
  EXPECT_LT(waited, 1000);
  IdleRemoveSource(id);
  close(fds[0]);
  close(fds[1]);
}

TEST(IdleWait, DeadlineEndsTheSleepOnce) {
  auto start = Clock::now();
  IdleAddDeadline(IdleNowMillis() + 60);
  IdleSleep(-1);
  int64_t waited = MillisSince(start);
  EXPECT_GE(waited, 55);
  EXPECT_LT(waited, 2000);
  // Passed deadlines are gone: the next sleep runs its full limit.
  start = Clock::now();
  IdleSleep(60);
  EXPECT_GE(MillisSince(start), 55);
  const int removed = IdleAddDeadline(IdleNowMillis() + 10);
  IdleRemoveDeadline(removed);
  start = Clock::now();
  IdleSleep(80);
  EXPECT_GE(MillisSince(start), 75);
}

int wakes = 0;
pthread_t wokenOn;
void CountWake() {
  ++wakes;
  wokenOn = pthread_self();
}
void WakeFromHandler(int) { IdleWakeFromSignal(); }

TEST(IdleWait, SignalWakesTheSleepAndTheHandlerRunsOutsideIt) {
  IdleSetWakeHandler(CountWake);
  struct sigaction action = {};
  action.sa_handler = WakeFromHandler;
  action.sa_flags = SA_RESTART;
  sigaction(SIGUSR1, &action, nullptr);
  wakes = 0;
  const pthread_t self = pthread_self();
  std::thread signaller([self] {
    usleep(50 * 1000);
    pthread_kill(self, SIGUSR1);
  });
  const auto start = Clock::now();
  IdleSleep(5000);
  const int64_t waited = MillisSince(start);
  signaller.join();
  EXPECT_LT(waited, 1000);
  EXPECT_EQ(wakes, 1);
  EXPECT_TRUE(pthread_equal(wokenOn, self));
  // A wake that comes between polls is not lost: the next polling call acts.
  IdleWakeFromSignal();
  IdleActivity();
  EXPECT_EQ(wakes, 2);
  signal(SIGUSR1, SIG_DFL);
  IdleSetWakeHandler(nullptr);
}

int beforeSleepCalls = 0;
bool pending = false;

TEST(IdleWait, PendingWorkKeepsTheWaitAwake) {
  IdleSource source;
  source.beforeSleep = [](void*) { ++beforeSleepCalls; };
  source.hasPending = [](void*) { return pending; };
  const int id = IdleAddSource(source);
  pending = true;
  beforeSleepCalls = 0;
  const uint64_t before = IdleSleepCount();
  const auto start = Clock::now();
  IdleSleep(2000);
  EXPECT_LT(MillisSince(start), 500);
  EXPECT_EQ(IdleSleepCount(), before);
  EXPECT_EQ(beforeSleepCalls, 1);
  pending = false;
  IdleSleep(10);
  EXPECT_EQ(IdleSleepCount(), before + 1);
  IdleRemoveSource(id);
}

}  // namespace

namespace {

int64_t CoarseTickNow() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Runs `scenario` until one run falls within a single tick of the coarse
// clock (a drained descriptor is asked again at every tick, by design).
template <typename Scenario>
void WithinOneTick(Scenario scenario) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    const int64_t tick = CoarseTickNow();
    if (scenario(/*check=*/false), CoarseTickNow() != tick) continue;
    scenario(/*check=*/true);
    return;
  }
  ADD_FAILURE() << "the coarse clock ticked during every attempt";
}

}  // namespace

// A descriptor a read found empty is not asked again until the wait's poll
// reports it, the poll leaves it out, or the coarse clock ticks; what the
// latest poll saw of each descriptor is there for a call that slept in it.
TEST(IdleWait, ADrainedDescriptorWaitsForThePollToReportIt) {
  int quiet[2], busy[2], unwatched[2];
  ASSERT_EQ(pipe(quiet), 0);
  ASSERT_EQ(pipe(busy), 0);
  ASSERT_EQ(pipe(unwatched), 0);
  IdleSource source;
  source.events = POLLIN;
  source.fd = quiet[0];
  const int quietId = IdleAddSource(source);
  source.fd = busy[0];
  const int busyId = IdleAddSource(source);
  char sink[8];
  WithinOneTick([&](bool check) {
    for (int fd : {quiet[0], busy[0], unwatched[0]}) IdleDrained(fd);
    const bool quietBefore = IdleMayBeReady(quiet[0]);
    ASSERT_EQ(write(busy[1], "x", 1), 1);
    const uint64_t sleeps = IdleSleepCount();
    IdleSleep(1000);
    short revents = -1, quietEvents = -1, unwatchedEvents = -1;
    const bool busyPolled = IdlePolledSince(busy[0], sleeps, &revents);
    const bool quietPolled = IdlePolledSince(quiet[0], sleeps, &quietEvents);
    const bool unwatchedPolled = IdlePolledSince(unwatched[0], sleeps, &unwatchedEvents);
    const bool polledLater = IdlePolledSince(busy[0], IdleSleepCount(), &revents);
    const bool busyAfter = IdleMayBeReady(busy[0]), quietAfter = IdleMayBeReady(quiet[0]);
    const bool unwatchedAfter = IdleMayBeReady(unwatched[0]);
    IdleForgetDrained(quiet[0]);
    const bool quietForgotten = IdleMayBeReady(quiet[0]);
    ASSERT_EQ(read(busy[0], sink, sizeof sink), 1);
    if (!check) return;
    EXPECT_FALSE(quietBefore) << "a drained descriptor is asked again at once";
    EXPECT_TRUE(busyPolled);
    EXPECT_TRUE(quietPolled);
    EXPECT_FALSE(unwatchedPolled) << "not a source: the poll did not look at it";
    EXPECT_FALSE(polledLater) << "no poll has come after the latest";
    EXPECT_EQ(quietEvents, 0);
    EXPECT_TRUE(busyAfter) << "the poll reported it ready";
    EXPECT_FALSE(quietAfter) << "the poll saw it empty";
    EXPECT_TRUE(unwatchedAfter) << "the poll did not look at it";
    EXPECT_TRUE(quietForgotten) << "closed: its number may come back for another file";
  });
  // The next tick asks a drained descriptor again, for a loop that never sleeps.
  IdleDrained(quiet[0]);
  const int64_t tick = CoarseTickNow();
  while (CoarseTickNow() == tick) {
  }
  EXPECT_TRUE(IdleMayBeReady(quiet[0]));
  IdleRemoveSource(quietId);
  IdleRemoveSource(busyId);
  for (int* p : {quiet, busy, unwatched}) {
    close(p[0]);
    close(p[1]);
  }
}
