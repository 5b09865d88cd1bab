// The console window stand-in (console_window_stand_in.h): the caller's
// drawing operations, and the calls the line store never makes aborting.
#include "console_window_stand_in.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void NotReached(const char* call) {
  std::fprintf(stderr, "%s: not expected without a window\n", call);
  std::abort();
}

}  // namespace

void InstallWindowStandIn(const ConsoleWindowOps& drawing) {
  ConsoleWindowOps ops{};
  ops.MainClient = []() -> HWND { NotReached("MainClient"); };
  ops.ChooseFont = [](ConsoleRecord*) { NotReached("ChooseFont"); };
  ops.DrawRow = drawing.DrawRow ? drawing.DrawRow : [](ConsoleRecord*, LONG, const char*) {};
  // A stored line is drawn as its text, through the DrawRow in force.
  ops.DrawLine = drawing.DrawLine ? drawing.DrawLine : [](ConsoleRecord* console, LONG row, const LineNode* line) {
    ConsoleWindow.DrawRow(console, row, line->text);
  };
  ops.ScrollRows = drawing.ScrollRows ? drawing.ScrollRows : [](ConsoleRecord*, LONG) {};
  ops.UpdateScrollBar = drawing.UpdateScrollBar ? drawing.UpdateScrollBar : [](ConsoleRecord*) {};
  ops.AddWindowsItem = [](const ConsoleRecord*, SHORT, const char*) { NotReached("AddWindowsItem"); };
  ops.RemoveWindowsItem = [](const ConsoleRecord*) { NotReached("RemoveWindowsItem"); };
  ops.ReportOutOfMemory = [] { NotReached("ReportOutOfMemory (out of memory)"); };
  InstallConsoleWindow(ops);
}
