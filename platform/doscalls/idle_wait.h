// The idle wait shared by every polling call of the layer (WinPeekMsg,
// DosPeekNPipe, ...). The program polls and never blocks; a faithful busy loop
// would hold a core. So polling calls report whether they found work: while
// anything happens they return at once, and once a round of the program's
// loop has found nothing (the message queue and the pipe both polled empty),
// or after a run of empty polls of one kind, the next empty poll sleeps in
// poll(2) on every registered event source (pipe read
// ends, inotify, the X connection, the signal pipe) until one fires or the
// next timer is due. Any event ends the sleep at once, so nothing is missed.
#pragma once

#include <cstdint>

struct IdleSource {
  int fd = -1;
  short events = 0;  // poll(2) events
  // Optional: true when work is ready without the descriptor firing (for
  // buffered connections such as Xlib's queue). Checked before sleeping.
  bool (*hasPending)(void* context) = nullptr;
  // Optional: run right before sleeping (to flush output to the display).
  void (*beforeSleep)(void* context) = nullptr;
  void* context = nullptr;
};

// Registers a source; returns its id (> 0). The fd or events may be changed
// later with IdleUpdateSource (for example when a pipe's read end reopens).
int IdleAddSource(const IdleSource& source);
void IdleUpdateSource(int id, int fd, short events);
void IdleRemoveSource(int id);

// A polling call found work: the run of empty polls starts again.
void IdleActivity();
// The kinds of polling call, for the round: a sleep comes at once when polls
// of two kinds have found nothing since the last work.
constexpr unsigned kIdlePollQueue = 1;  // WinPeekMsg
constexpr unsigned kIdlePollPipe = 2;   // DosPeekNPipe
// A polling call found nothing. Once the round is over, or after a run of
// them, sleeps until a source fires or a deadline passes (never longer than
// maxMillis; -1 = no limit).
void IdleEmptyPoll(int maxMillis = -1, unsigned kind = 0);
// True when the next empty poll of that kind would sleep: work deferred to a
// display frame (paints) is done before that instead.
bool IdleWouldSleep(unsigned kind = 0);
// Sleeps now until a source fires or a deadline passes (used by blocking
// waits such as WinGetMsg).
void IdleSleep(int maxMillis = -1);

// Timers: a deadline on the monotonic clock in milliseconds ends a sleep.
// A deadline is used once: the first sleep that sees it passed removes it
// (removing it again later is harmless).
int64_t IdleNowMillis();
int IdleAddDeadline(int64_t monotonicMillis);  // returns an id
void IdleRemoveDeadline(int id);
// True once the wait has dropped deadline `id` because it had passed by the precise clock. An owner that
// checks its deadline against the coarse clock asks this too: right after a sleep the coarse clock can lag
// by more than its resolution, and a deadline the wait dropped is not there to wake it again.
bool IdleDeadlinePassed(int id);

// Wakes a sleeping or soon-sleeping wait from a signal handler (async-safe).
// The next polling call (or sleep) on the program's thread then runs the wake
// handler, outside the signal handler.
void IdleWakeFromSignal();
// The one wake handler (the run-time's: it acts on close requests).
void IdleSetWakeHandler(void (*handler)());
// Runs the wake handler now if a wake is pending; every polling call does
// this itself, blocking calls that were interrupted call it too.
void IdleRunWakeHandler();
// From a signal handler (async-safe): the process is ending and blocked calls
// must not wait any longer. A file call interrupted after this fails instead
// of trying again.
void IdleAbandonBlockingCalls();
bool IdleBlockingCallsAbandoned();
// What a source's descriptor holds, so that it is read only when it may hold
// something. A read that found it empty (EAGAIN, or a pipe read that returned
// less than it asked) marks it drained; it stays so until the wait's poll
// reports it ready (or polls without it), or the coarse clock ticks: a loop
// that never sleeps still reads it once a tick. A drained descriptor never
// keeps the wait awake: the wait's own poll looks at it. So the checks made
// right before the wait sleeps need not read it, nor need checks that go by
// rounds anyway; a call that must see what was written before it (a peek of
// a pipe) asks the descriptor itself, or sleeps first and takes what the
// wait's poll saw (IdlePolledSince).
void IdleDrained(int fd);
bool IdleMayBeReady(int fd);
// True when the wait's latest poll came after its `sleeps`-th sleep
// (IdleSleepCount) and looked at the descriptor; `revents` is what it saw.
bool IdlePolledSince(int fd, uint64_t sleeps, short* revents);
// The descriptor is closed (its number may come back for another file).
void IdleForgetDrained(int fd);

// Number of times the wait actually slept (for tests and benchmarks).
uint64_t IdleSleepCount();
// Number of times the wait was entered, slept or not: checks throttled to the
// coarse clock start again after each (what kept the wait awake is there now).
uint64_t IdlePasses();
// Number of polling calls that found work (IdleActivity).
uint64_t IdleWorkCount();
