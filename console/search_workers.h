// Counting a search's matches on other threads: the window's thread fills
// chunks from the store (the only thread that reads it) and hands them over;
// a few workers, each on its own chunk, run the matcher over them, and the
// results come back in the order the chunks were given. The chunks are a
// small ring of copies, so the text is never copied whole. Without threads
// (a single processor, or none could be started) nothing is given: the
// window's thread counts each chunk in place (RunCount).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include <pthread.h>

#include "console/line_search.h"

// One chunk to count: matches starting at tailStart or later are in the
// store's last line (SIZE_MAX: the chunk does not hold it).
struct CountJob {
  SearchChunk chunk;
  size_t tailStart = SIZE_MAX;
  uint64_t before = 0, tail = 0;
  bool counted = false;
};

struct CountWorkers {
  SearchMatcher matcher{};
  std::vector<CountJob> slots;
  std::vector<pthread_t> threads;  // started (detached)
  int threadsWanted = 0;
  bool triedThreads = false;
  // Chunks by number: given (filled and handed over), started by a worker,
  // and taken back; slot n % slots.size() holds chunk n.
  uint64_t given = 0, started = 0, taken = 0;
  bool stopping = false;
  // Workers using the matcher or a slot (making their own matcher, or
  // counting a chunk); the owner and the workers still running, the last
  // of whom frees the record.
  int busy = 0;
  int holders = 1;
  std::mutex mutex;
  std::condition_variable work, counted;
};

// The workers a count starts when not told: one fewer than the processors
// this process may run on, at most three.
int CountThreadsAllowed();
// Workers for the matcher, up to `threads` of them (started once the first
// chunk is given); -1: CountThreadsAllowed().
CountWorkers* StartCountWorkers(const SearchMatcher& matcher, int threads);
// Waits for the chunks being counted, drops the rest and lets the threads
// end (the record is theirs until they have); the matcher and its pattern
// are free to go once it returns.
void StopCountWorkers(CountWorkers* workers);
// The slot to fill with the next chunk; null while every slot is in use.
CountJob* FreeCountSlot(CountWorkers* workers);
// Whether there are threads to count on, starting them the first time it
// is asked (a count of the last few lines never asks, and needs none).
bool CountThreadsRunning(CountWorkers* workers);
// Hands over the slot FreeCountSlot gave to the workers.
void GiveCountSlot(CountWorkers* workers);
// The oldest chunk given, once counted, waiting for it until the deadline
// (steady-clock nanoseconds); null when there is none or it is not done yet.
CountJob* OldestCounted(CountWorkers* workers, int64_t deadline);
// Frees the oldest chunk's slot.
void TakeOldest(CountWorkers* workers);
// Chunks given and not taken back yet.
uint64_t ChunksOut(const CountWorkers* workers);
