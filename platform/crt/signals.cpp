// Signals: the run-time's own SIGINT (4) and SIGBREAK (7), which the program
// raises and handles, and the close requests that SIGTERM, SIGINT and SIGHUP
// from outside bring.
#include <signal.h>

#include <initializer_list>

#include "crt/crt_internal.h"
#include "doscalls/idle_wait.h"

namespace {

CrtSignalHandler handlers[2] = {CRT_SIG_DFL, CRT_SIG_DFL};

int SlotOf(int signal) {
  if (signal == CRT_SIGINT) return 0;
  if (signal == CRT_SIGBREAK) return 1;
  return -1;
}

bool (*closeRequestHandler)() = nullptr;
volatile sig_atomic_t closeRequested = 0;

// In the signal handler only the flag and the wake; the program's thread acts
// on it from its next polling call.
extern "C" void OnCloseSignal(int) {
  closeRequested = 1;
  IdleWakeFromSignal();
}

void ActOnCloseRequest() {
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
