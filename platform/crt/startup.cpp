// Start-up and exit: the registered initialisers and finalisers, the process
// entry, exit with its end-of-program hook, and abort.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "crt/crt_internal.h"
#include "doscalls/idle_wait.h"
#include "doscalls/program_name.h"
#include "os2dos.h"

namespace {

// Registrations arrive from static constructors in any order, before main:
// plain zero-initialised arrays need no constructor of their own.
constexpr int kMaxRegistrations = 64;
// The run-time's own stream initialisers and stream shutdown have this
// priority; among equal numbers they come first.
constexpr int kStreamPriority = 32;

struct Registration {
  int priority;
  CrtInitializer initializer;
  CrtFinalizer finalizer;
};

Registration initializers[kMaxRegistrations];
int initializerCount;
Registration finalizers[kMaxRegistrations];
int finalizerCount;

// The finalisers in the order they run, built once; a nested exit (inside a
// finaliser, or from a pump inside the end-of-program hook) goes on from the
// next one instead of starting again.
CrtFinalizer finalOrder[kMaxRegistrations + 1];
int finalOrderCount = -1;
int nextFinal;
bool exiting;
bool inEndOfProgram;
int noWaitCode = -1;  // the code of an exit without the wait, once begun
int keptCode = -1;    // CrtKeepExitCode's, over any other

void BuildFinalOrder() {
  if (finalOrderCount >= 0) return;
  Registration sorted[kMaxRegistrations];
  for (int i = 0; i < finalizerCount; ++i) sorted[i] = finalizers[i];
  // Stable: highest priority first, equal numbers in registration order.
  for (int i = 1; i < finalizerCount; ++i) {
    const Registration r = sorted[i];
    int j = i;
    for (; j > 0 && sorted[j - 1].priority < r.priority; --j) sorted[j] = sorted[j - 1];
    sorted[j] = r;
  }
  int n = 0;
  bool streamsPlaced = false;
  for (int i = 0; i < finalizerCount; ++i) {
    if (!streamsPlaced && sorted[i].priority <= kStreamPriority) {
      finalOrder[n++] = crt::ShutDownStreams;
      streamsPlaced = true;
    }
    finalOrder[n++] = sorted[i].finalizer;
  }
  if (!streamsPlaced) finalOrder[n++] = crt::ShutDownStreams;
  finalOrderCount = n;
}

void RunFinalizers() {
  BuildFinalOrder();
  while (nextFinal < finalOrderCount) finalOrder[nextFinal++]();
}

// A process started with 0, 1 or 2 closed would hand those numbers to the
// first descriptors it opens (the X connection, the wake pipe), and a notice
// on standard error would then land in them. The null device takes each
// closed one first.
void FillClosedStandardHandles() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // The lowest free number is taken: fd itself, as every lower one is open.
    if (opened > fd) close(opened);
  }
}

void EarlyInitializers() {
  // The predefined streams are constant-initialised (standard error already
  // unbuffered); what is left is the outside world's signals.
  crt::InstallExternalSignalHandlers();
}

}  // namespace

namespace crt {
bool ExitInProgress() { return exiting; }
int KeptExitCode() { return keptCode; }
}  // namespace crt

int CrtRegisterInitializer(int priority, CrtInitializer fn) {
  if (!fn || initializerCount == kMaxRegistrations) return 0;
  initializers[initializerCount++] = Registration{priority, fn, nullptr};
  return 1;
}

int CrtRegisterFinalizer(int priority, CrtFinalizer fn) {
  if (!fn || finalizerCount == kMaxRegistrations || finalOrderCount >= 0) return 0;
  finalizers[finalizerCount++] = Registration{priority, nullptr, fn};
  return 1;
}

void CrtStart(int argc, char** argv, CrtMainFunction mainFunction) {
  FillClosedStandardHandles();
  EarlyInitializers();
  Registration sorted[kMaxRegistrations];
  const int count = initializerCount;
  for (int i = 0; i < count; ++i) sorted[i] = initializers[i];
  for (int i = 1; i < count; ++i) {
    const Registration r = sorted[i];
    int j = i;
    for (; j > 0 && sorted[j - 1].priority > r.priority; --j) sorted[j] = sorted[j - 1];
    sorted[j] = r;
  }
  // An initialiser's result is not looked at: a console layer that cannot
  // start leaves the program on plain system output.
  for (int i = 0; i < count; ++i) sorted[i].initializer();
  CrtExit(mainFunction(argc, argv));
}

void CrtExit(int code) {
  exiting = true;
  const CrtConsoleRoutes& routes = crt::Routes();
  if (routes.endOfProgram && !inEndOfProgram) {
    inEndOfProgram = true;
    routes.endOfProgram();
  }
  RunFinalizers();
  DosExit(EXIT_PROCESS, static_cast<ULONG>(keptCode >= 0 ? keptCode : noWaitCode >= 0 ? noWaitCode : code));
}

void CrtExitNoWait(int code) {
  exiting = true;
  // A CrtExit from a finaliser then skips the hook too and keeps this code.
  inEndOfProgram = true;
  if (noWaitCode < 0) noWaitCode = code;
  RunFinalizers();
  DosExit(EXIT_PROCESS, static_cast<ULONG>(keptCode >= 0 ? keptCode : noWaitCode));
}

void CrtKeepExitCode(int code) { keptCode = code; }

void CrtAbort() {
  exiting = true;
  static const char text[] = "ABNORMAL TERMINATION\r\n";
  ULONG written = 0;
  DosWrite(1, text, sizeof text - 1, &written);
  RunFinalizers();
  DosExit(EXIT_PROCESS, 255);
}

const char* CrtProgramName() { return doscalls::ProgramName(); }
