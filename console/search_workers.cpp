// The count's workers: plain detached threads with small stacks (the matcher
// keeps its state on the heap) and a lower priority, a ring of chunk slots
// twice as long as there are threads, so that the window's thread fills the
// next chunks while the workers count theirs. A thread that cannot be
// started leaves the count to the window's thread.
#include "console/search_workers.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace {

// The most workers: the window's thread fills chunks two to three times as
// fast as one worker runs a regular expression over them.
constexpr int MOST_THREADS = 3;
constexpr size_t STACK_BYTES = 256 * 1024;
constexpr int WORKER_NICENESS = 10;

void Count(const SearchMatcher& matcher, CountJob* job) {
  job->before = job->tail = 0;
  CountChunkMatches(matcher, job->chunk.text.data(), job->chunk.used, job->tailStart, &job->before, &job->tail);
}

// Drops a hold on the workers' record; the last one frees it.
void Release(CountWorkers* workers, std::unique_lock<std::mutex>& lock) {
  const bool last = --workers->holders == 0;
  lock.unlock();
  if (last) delete workers;
}

void* Work(void* argument) {
  auto* workers = static_cast<CountWorkers*>(argument);
  // Background work: where processors are short, the window's thread (and
  // with it the painting and the pipe) goes first.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), WORKER_NICENESS);
  // A matcher of its own where one would be shared: RE2 guards its shared
  // state with a lock that every match takes, and with matches close
  // together the threads did little but pass it round.
  SearchMatcher matcher = workers->matcher;
  const void* own = matcher.copy ? matcher.copy(matcher.self) : nullptr;
  if (own) matcher.self = own;
  std::unique_lock<std::mutex> lock(workers->mutex);
  --workers->busy;
  workers->counted.notify_all();
  for (;;) {
    workers->work.wait(lock, [&] { return workers->stopping || workers->started < workers->given; });
    if (workers->started == workers->given) break;
    CountJob& job = workers->slots[workers->started++ % workers->slots.size()];
    ++workers->busy;
    lock.unlock();
    Count(matcher, &job);
    lock.lock();
    job.counted = true;
    --workers->busy;
    workers->counted.notify_all();
  }
  Release(workers, lock);
  if (own) matcher.drop(own);
  return nullptr;
}

void StartThreads(CountWorkers* workers) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return;
  pthread_attr_setstacksize(&attributes, STACK_BYTES);
  // Nobody waits for a worker to end, only for it to put down the matcher
  // and the slots (StopCountWorkers).
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  std::lock_guard<std::mutex> lock(workers->mutex);
  for (int i = 0; i < workers->threadsWanted; ++i) {
    ++workers->busy;  // until it has its matcher
    ++workers->holders;
    pthread_t thread;
    if (pthread_create(&thread, &attributes, Work, workers) != 0) {
      --workers->busy;
      --workers->holders;
      break;
    }
    workers->threads.push_back(thread);
  }
  pthread_attr_destroy(&attributes);
}

}  // namespace

int CountThreadsAllowed() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int processors = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  return std::clamp(processors - 1, 0, MOST_THREADS);
}

CountWorkers* StartCountWorkers(const SearchMatcher& matcher, int threads) {
  auto* workers = new CountWorkers;
  workers->matcher = matcher;
  workers->threadsWanted = threads < 0 ? CountThreadsAllowed() : std::min(threads, MOST_THREADS);
  workers->slots.resize(static_cast<size_t>(std::max(1, 2 * workers->threadsWanted)));
  return workers;
}

void StopCountWorkers(CountWorkers* workers) {
  if (!workers) return;
  std::unique_lock<std::mutex> lock(workers->mutex);
  // Chunks no worker has begun are dropped; the others are finished. Idle
  // workers are not waited for: they end on their own.
  workers->given = workers->started;
  workers->stopping = true;
  workers->work.notify_all();
  workers->counted.wait(lock, [&] { return workers->busy == 0; });
  Release(workers, lock);
}

CountJob* FreeCountSlot(CountWorkers* workers) {
  if (workers->given - workers->taken >= workers->slots.size()) return nullptr;
  return &workers->slots[workers->given % workers->slots.size()];
}

bool CountThreadsRunning(CountWorkers* workers) {
  if (workers->threads.empty() && !workers->triedThreads) {
    workers->triedThreads = true;
    StartThreads(workers);
  }
  return !workers->threads.empty();
}

void GiveCountSlot(CountWorkers* workers) {
  workers->slots[workers->given % workers->slots.size()].counted = false;
  {
    std::lock_guard<std::mutex> lock(workers->mutex);
    ++workers->given;
  }
  if (!workers->threads.empty()) workers->work.notify_one();
}

CountJob* OldestCounted(CountWorkers* workers, int64_t deadline) {
  if (workers->taken == workers->given) return nullptr;
  CountJob& job = workers->slots[workers->taken % workers->slots.size()];
  std::unique_lock<std::mutex> lock(workers->mutex);
  const std::chrono::steady_clock::time_point until{std::chrono::nanoseconds(deadline)};
  workers->counted.wait_until(lock, until, [&] { return job.counted; });
  return job.counted ? &job : nullptr;
}

void TakeOldest(CountWorkers* workers) {
  workers->slots[workers->taken % workers->slots.size()].counted = false;
  ++workers->taken;
}

uint64_t ChunksOut(const CountWorkers* workers) { return workers->given - workers->taken; }
