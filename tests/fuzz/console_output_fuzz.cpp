// Fuzzes what a client's bytes go through after the pipe: the console write
// (line store, then the pump that paints), with the console frame resized,
// scrolled, cleared and its window invalidated between the pieces, on the
// headless display. The rows are drawn from whatever bytes they hold (broken
// UTF-8, control bytes, long lines), so the view's painting and the text
// layout get the fuzzer's bytes. AddressSanitizer watches the memory.
#include <cstdint>
#include <cstdlib>

#include "console/line_store.h"
#include "console/registry.h"
#include "doscalls/idle_wait.h"
#include "hooks/console_hooks.h"
#include "os2.h"
#include "pm/console_view.h"
#include "pm/main_frame.h"
#include "pm/menu_commands.h"
#include "pm/pump.h"

// fontconfig keeps a little memory of its own for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

ConsoleRecord* StartLayer() {
  setenv("OS2_DISPLAY", "headless:640x480", 1);
  ResetConsoleRegistry();
  if (StartConsoleLayer() != 1 || !ConsoleTable || ConsoleTable->count < 1) std::abort();
  PumpMessages(0);
  // Torn down before the window layer's own tables go, so that every window
  // gives back its surface and the leak check at exit sees nothing left.
  std::atexit([] {
    TermConsoleLayer();
    ResetConsoleRegistry();
    ResetConsoleHooks();
  });
  return ConsoleTable->records[0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ConsoleRecord* console = StartLayer();
  LinesBetweenClears = 40;
  const uint8_t* end = data + size;
  while (data < end) {
    // One control byte, then a piece of up to 255 bytes for the console.
    const uint8_t control = *data++;
    size_t length = data < end ? *data++ : 0;
    if (length > size_t(end - data)) length = size_t(end - data);
    switch (control % 8) {
      case 0: {
        SWP swp;
        WinQueryWindowPos(console->frameWindow, &swp);
        const LONG cx = 40 + (control * 7) % 600, cy = 30 + (control * 13) % 440;
        WinSetWindowPos(console->frameWindow, HWND_TOP, swp.x, swp.y, cx, cy, SWP_SIZE);
        break;
      }
      case 1:
        WinSendMsg(console->clientWindow, WM_VSCROLL, 0, MPFROM2SHORT(0, (control & 0x10) ? SB_PAGEUP : SB_LINEUP));
        break;
      case 2: WinSendMsg(console->clientWindow, WM_VSCROLL, 0, MPFROM2SHORT(0, SB_PAGEDOWN)); break;
      case 3: WinInvalidateRect(console->clientWindow, nullptr, FALSE); break;
      case 4:
        if (control & 0x80) ClearConsole(console);
        break;
      default: break;
    }
    // The pumps here find nothing to do again and again, and the idle wait
    // would go to sleep until an event that never comes: count as busy.
    IdleActivity();
    if (length) WriteConsole(console, reinterpret_cast<const char*>(data), static_cast<ULONG>(length));
    data += length;
  }
  IdleActivity();
  PumpMessages(0);
  ClearConsole(console);
  return 0;
}
