// Signals: the run-time's own SIGINT (4) and SIGBREAK (7), which the program
// raises and handles, and the close requests that SIGTERM, SIGINT and SIGHUP
// from outside bring. A close request is asked politely first (the window
// closes as Exit would, or the program exits and flushes); a program that has
// not ended shortly after, because it is blocked in a write nobody reads or an
// open that never completes, is ended anyway within the second. A save in
// progress is finished first, within a bound. SIGXFSZ is ignored: a file size
// limit fails the write instead.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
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

// The watchdog of a close request ticks from the request on, each tick
// interrupting whatever system call the program is blocked in. After the
// polite ticks the program is ended with a flush whose blocked writes each
// give up at the next tick; if even that has not ended it after a few more,
// the process ends there without one. A save in progress holds the count:
// it is work the user asked for, finished before the program ends, unless it
// takes longer than the save bound; then its temporary file is removed and
// the program ends with status 1 (a save was lost).
constexpr long kTickMillis = 100;
constexpr int kPoliteTicks = 4;
constexpr int kTicksBeforeHardExit = 5;
constexpr long kDefaultSaveBoundMillis = 30000;

timer_t watchdog;
bool watchdogMade = false;
volatile sig_atomic_t watchdogArmed = 0;
volatile sig_atomic_t closeOverdue = 0;
volatile sig_atomic_t quietTicks = 0;   // ticks with no save in progress
volatile sig_atomic_t savingTicks = 0;  // ticks spent waiting for saves
volatile sig_atomic_t saveBoundTicks = kDefaultSaveBoundMillis / kTickMillis;
bool forcing = false;

// The saves in progress, as the signal handler needs them: a count, and the
// temporary files in fixed buffers (no allocation there).
constexpr int kSaveSlots = 8;
volatile sig_atomic_t savesInProgress = 0;
volatile sig_atomic_t saveSlotUsed[kSaveSlots];
char saveTemporaries[kSaveSlots][4096];

// From the signal handler: every temporary file of a save in progress goes.
void DropSavesInProgress() {
  for (int i = 0; i < kSaveSlots; ++i)
    if (saveSlotUsed[i] && saveTemporaries[i][0]) unlink(saveTemporaries[i]);
}

// In the signal handlers only flags, the wake and the timer (all safe there);
// the program's thread acts on them from its next polling call or
// interrupted system call.
extern "C" void OnCloseSignal(int) {
  closeRequested = 1;
  if (watchdogMade && !watchdogArmed) {
    watchdogArmed = 1;
    itimerspec when = {};
    when.it_value.tv_nsec = kTickMillis * 1000000L;
    when.it_interval.tv_nsec = kTickMillis * 1000000L;
    timer_settime(watchdog, 0, &when, nullptr);
  }
  IdleWakeFromSignal();
}

extern "C" void OnWatchdog(int) {
  if (savesInProgress > 0) {
    savingTicks = savingTicks + 1;
    if (savingTicks > saveBoundTicks) {
      DropSavesInProgress();
      _exit(1);
    }
    quietTicks = 0;  // the polite wait starts again once the save is done
    return;
  }
  quietTicks = quietTicks + 1;
  if (quietTicks < kPoliteTicks) return;
  if (quietTicks - kPoliteTicks + 1 > kTicksBeforeHardExit) _exit(crt::KeptExitCode() >= 0 ? crt::KeptExitCode() : 0);
  closeOverdue = 1;
  IdleAbandonBlockingCalls();
  IdleWakeFromSignal();
}

void ActOnCloseRequest() {
  // Acted on once the save is done (SaveEnds wakes the program's next poll).
  if (savesInProgress > 0) return;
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

int SaveBegins(const char* temporary) {
  int slot = -1;
  for (int i = 0; i < kSaveSlots && slot < 0; ++i) {
    if (saveSlotUsed[i]) continue;
    std::snprintf(saveTemporaries[i], sizeof saveTemporaries[i], "%s", temporary ? temporary : "");
    std::atomic_signal_fence(std::memory_order_seq_cst);  // the name is whole before the handler may read it
    saveSlotUsed[i] = 1;
    slot = i;
  }
  savesInProgress = savesInProgress + 1;
  return slot;
}

void SaveEnds(int slot) {
  if (slot >= 0 && slot < kSaveSlots) saveSlotUsed[slot] = 0;
  savesInProgress = savesInProgress - 1;
  // A close request that waited for the save is acted on at the next poll.
  if (savesInProgress == 0 && (closeRequested || closeOverdue)) IdleWakeFromSignal();
}

void SetSaveBoundMillis(long millis) { saveBoundTicks = static_cast<sig_atomic_t>(millis / kTickMillis); }

void InstallExternalSignalHandlers() {
  IdleSetWakeHandler(ActOnCloseRequest);
  // A file size limit makes a write fail (EFBIG), reported like any failed
  // write, instead of ending the program with every console's text.
  signal(SIGXFSZ, SIG_IGN);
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
