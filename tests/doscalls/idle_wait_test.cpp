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
