// Signals: the run-time's own SIGINT (4) and SIGBREAK (7), which the program
// raises and handles, and the close requests that SIGTERM, SIGINT and SIGHUP
// from outside bring. A close request is asked politely first (the window
// closes as Exit would, or the program exits and flushes); a program that has
// not ended shortly after, because it is blocked in a write nobody reads or an
// open that never completes, is ended anyway within the second.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <initializer_list>

#include "crt/crt_internal.h"
#include "doscalls/idle_wait.h"
#include "os2dos.h"

namespace {

CrtSignalHandler handlers[2] = {CRT_SIG_DFL, CRT_SIG_DFL};

int SlotOf(int signal) {
  if (signal == CRT_SIGINT) return 0;
  if (signal == CRT_SIGBREAK) return 1;
  return -1;
}

bool (*closeRequestHandler)() = nullptr;
volatile sig_atomic_t closeRequested = 0;

// The watchdog of a close request: it first fires this long after the request,
// then every tick, each time interrupting whatever system call the program is
// blocked in. The first firing ends the program with a flush whose blocked
// writes each give up at the next tick; if even that has not ended it by the
// last tick, the process ends there without one.
constexpr long kPoliteMillis = 400;
constexpr long kTickMillis = 100;
constexpr int kTicksBeforeHardExit = 5;

timer_t watchdog;
bool watchdogMade = false;
volatile sig_atomic_t watchdogArmed = 0;
volatile sig_atomic_t closeOverdue = 0;
volatile sig_atomic_t overdueTicks = 0;
bool forcing = false;

// In the signal handlers only flags, the wake and the timer (all safe there);
// the program's thread acts on them from its next polling call or
// interrupted system call.
extern "C" void OnCloseSignal(int) {
  closeRequested = 1;
  if (watchdogMade && !watchdogArmed) {
    watchdogArmed = 1;
    itimerspec when = {};
    when.it_value.tv_nsec = kPoliteMillis * 1000000L;
    when.it_interval.tv_nsec = kTickMillis * 1000000L;
    timer_settime(watchdog, 0, &when, nullptr);
  }
  IdleWakeFromSignal();
}

extern "C" void OnWatchdog(int) {
  overdueTicks = overdueTicks + 1;
  if (overdueTicks > kTicksBeforeHardExit) _exit(crt::KeptExitCode() >= 0 ? crt::KeptExitCode() : 0);
  closeOverdue = 1;
  IdleAbandonBlockingCalls();
  IdleWakeFromSignal();
}

void ActOnCloseRequest() {
  if (closeOverdue) {
    if (forcing) return;  // already flushing on the way out
    forcing = true;
    crt::FlushBeforeForcedExit();
    DosExit(EXIT_PROCESS, static_cast<ULONG>(crt::KeptExitCode() >= 0 ? crt::KeptExitCode() : 0));
  }
  if (!closeRequested) return;
  closeRequested = 0;
  if (closeRequestHandler && closeRequestHandler()) return;
  // Already on the way out (an end-of-program wait, say): nothing more to do.
  if (crt::ExitInProgress()) return;
  CrtExit(0);
}

}  // namespace

namespace crt {

void InstallExternalSignalHandlers() {
  IdleSetWakeHandler(ActOnCloseRequest);
  struct sigaction action = {};
  action.sa_handler = OnCloseSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &action, nullptr);

  // Not restarted: its whole purpose is to interrupt a blocked call.
  struct sigaction tick = {};
  tick.sa_handler = OnWatchdog;
  sigemptyset(&tick.sa_mask);
  sigaction(SIGALRM, &tick, nullptr);
  sigevent event = {};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGALRM;
  watchdogMade = !watchdogMade && timer_create(CLOCK_MONOTONIC, &event, &watchdog) == 0;
}

}  // namespace crt

CrtSignalHandler CrtSignal(int signal, CrtSignalHandler handler) {
  const int slot = SlotOf(signal);
  if (slot < 0) return CRT_SIG_ERR;
  const CrtSignalHandler previous = handlers[slot];
  handlers[slot] = handler;
  return previous;
}

// Both signals are ignored unless a handler is installed.
int CrtRaise(int signal) {
  const int slot = SlotOf(signal);
  if (slot < 0) return -1;
  const CrtSignalHandler handler = handlers[slot];
  if (handler != CRT_SIG_DFL && handler != CRT_SIG_IGN) handler(signal);
  return 0;
}

void CrtSetCloseRequestHandler(bool (*handler)()) { closeRequestHandler = handler; }
