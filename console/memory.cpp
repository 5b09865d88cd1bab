// The console layer's memory: zero-filled blocks from the heap that never
// come back empty-handed. When the heap gives nothing the user is told and
// the program ends once the main window is closed, with status 1 whichever
// way it ends, so that a script can tell.
#include "console/memory.h"

#include <cstdlib>

#include "console/console_window.h"

namespace {

unsigned long failCountdown = 0;
bool countdownRead = false;

// The tests' switch: the allocation `countdown` calls from now fails.
bool ThisAllocationFails() {
  if (!countdownRead) {
    countdownRead = true;
    const char* setting = std::getenv("VELLIX_FAIL_ALLOC_AFTER");
    if (setting && *setting) failCountdown = std::strtoul(setting, nullptr, 10);
  }
  return failCountdown && --failCountdown == 0;
}

[[noreturn]] void OutOfMemoryStop() {
  static bool stopping = false;
  // The program stops showing output here: from now on no way out of it
  // (closing the window, a signal in the wait) may end with success.
  CrtKeepExitCode(1);
  // A second failure inside the box or the wait has nobody left to tell.
  if (!stopping) {
    stopping = true;
    ReportOutOfMemory();
  }
  // No end-of-program wait: it would keep the windows running once more.
  CrtExitNoWait(1);
}

}  // namespace

void* ConsoleAlloc(size_t bytes) {
  void* block = bytes && !ThisAllocationFails() ? std::calloc(1, bytes) : nullptr;
  if (!block) OutOfMemoryStop();
  return block;
}

void* ConsoleResize(void* block, size_t bytes) {
  if (!bytes || ThisAllocationFails()) OutOfMemoryStop();
  void* moved = block ? std::realloc(block, bytes) : std::calloc(1, bytes);
  if (!moved) OutOfMemoryStop();
  return moved;
}

void ConsoleFree(void* block) { std::free(block); }

void* ConsoleTryResize(void* block, size_t bytes) {
  if (!bytes || ThisAllocationFails()) return nullptr;
  return block ? std::realloc(block, bytes) : std::calloc(1, bytes);
}

void ConsoleFailAllocationAfter(unsigned long countdown) {
  countdownRead = true;
  failCountdown = countdown;
}
