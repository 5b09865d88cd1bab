// The window calls the line store never makes, for programs that run the
// console layer without its window (the console tests, the line store's
// benchmark and fuzz target): each reports itself and aborts, as does the
// out-of-memory report, so a test that reaches one fails loudly. The three
// drawing calls are the caller's own (recording_view_support.cpp in the tests).
#include <cstdio>
#include <cstdlib>

#include "console/console_window.h"

namespace {

[[noreturn]] void NotReached(const char* call) {
  std::fprintf(stderr, "%s: not expected without a window\n", call);
  std::abort();
}

}  // namespace

HWND ConsoleMainClient() { NotReached("ConsoleMainClient"); }
void ChooseFont(ConsoleRecord*) { NotReached("ChooseFont"); }
void AddWindowsItem(const ConsoleRecord*, SHORT, const char*) { NotReached("AddWindowsItem"); }
void RemoveWindowsItem(const ConsoleRecord*) { NotReached("RemoveWindowsItem"); }
void ReportOutOfMemory() { NotReached("ReportOutOfMemory (out of memory)"); }
