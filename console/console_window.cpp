// The console layer's window operations: the table in force and the
// defaults that fill the entries an installed table leaves out.
#include "console/console_window.h"

#include "os2.h"

namespace {

const ConsoleWindowOps kDefaults = {
    [] { return HWND{NULLHANDLE}; },
    [](ConsoleRecord*) {},
    [](ConsoleRecord*, LONG, const char*) {},
    [](ConsoleRecord*, LONG, const LineNode*) {},
    [](ConsoleRecord*, LONG) {},
    [](ConsoleRecord*) {},
    [](const ConsoleRecord*, SHORT, const char*) {},
    [](const ConsoleRecord*) {},
    // Without a window the user still learns why the program stops; written
    // straight to the handle, as memory has run out.
    [] {
      static const char text[] = "Out Of Memory!\n";
      ULONG written = 0;
      DosWrite(2, text, sizeof text - 1, &written);
    },
};

template <typename Entry>
void Fill(Entry* entry, Entry fallback) {
  if (!*entry) *entry = fallback;
}

}  // namespace

ConsoleWindowOps ConsoleWindow = kDefaults;

void InstallConsoleWindow(const ConsoleWindowOps& ops) {
  ConsoleWindowOps full = ops;
  Fill(&full.MainClient, kDefaults.MainClient);
  Fill(&full.ChooseFont, kDefaults.ChooseFont);
  Fill(&full.DrawRow, kDefaults.DrawRow);
  Fill(&full.DrawLine, kDefaults.DrawLine);
  Fill(&full.ScrollRows, kDefaults.ScrollRows);
  Fill(&full.UpdateScrollBar, kDefaults.UpdateScrollBar);
  Fill(&full.AddWindowsItem, kDefaults.AddWindowsItem);
  Fill(&full.RemoveWindowsItem, kDefaults.RemoveWindowsItem);
  Fill(&full.ReportOutOfMemory, kDefaults.ReportOutOfMemory);
  ConsoleWindow = full;
}
