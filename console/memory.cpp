// The console layer's memory: zero-filled blocks from the heap that never
// come back empty-handed. When the heap gives nothing the user is told and
// the program ends once the main window is closed, with status 1 whichever
// way it ends, so that a script can tell.
#include "console/memory.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "console/console_window.h"

namespace {

// Held from the first allocation on and released by the out-of-memory stop
// before it shows its box: a heap that gave nothing has room again for the
// box's windows, its text and its drawing.
constexpr size_t kReserveBytes = 1 << 20;
void* reserve = nullptr;

bool stopDue = false;  // an allocation outside the layer took the reserve

// The heap exhausted in an allocation outside the layer (a container of the
// window layer, say) would end the program with an uncaught exception: the
// first such failure takes the reserve instead, so that allocation goes
// through, and the layer's next allocation makes the out-of-memory stop while
// there is room for its box.
void ReserveForOthers() {
  if (!reserve) {
    std::set_new_handler(nullptr);
    throw std::bad_alloc();
  }
  std::free(reserve);
  reserve = nullptr;
  stopDue = true;
}

void KeepReserve() {
  static bool kept = false;
  if (kept) return;
  kept = true;
  reserve = std::malloc(kReserveBytes);
  // Touched, so the memory is really there and not only promised.
  if (reserve) std::memset(reserve, 0, kReserveBytes);
  if (reserve) std::set_new_handler(ReserveForOthers);
}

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
    std::free(reserve);
    reserve = nullptr;
    ConsoleWindow.ReportOutOfMemory();
  }
  // No end-of-program wait: it would keep the windows running once more.
  CrtExitNoWait(1);
}

}  // namespace

void* ConsoleAlloc(size_t bytes) {
  KeepReserve();
  if (stopDue) OutOfMemoryStop();
  void* block = bytes && !ThisAllocationFails() ? std::calloc(1, bytes) : nullptr;
  if (!block) OutOfMemoryStop();
  return block;
}

void* ConsoleResize(void* block, size_t bytes) {
  if (stopDue) OutOfMemoryStop();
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
