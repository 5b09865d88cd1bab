// The console layer's window operations: a table installed with entries
// left out is completed with the defaults, so the layer never calls a null
// entry, and what was given is what is called.
#include <gtest/gtest.h>

#include "child_process.h"
#include "console/console_window.h"

namespace {

int drawn = 0;
void CountDraw(ConsoleRecord*, LONG, const char*) { ++drawn; }

TEST(ConsoleWindow, EntriesLeftOutTakeTheDefaults) {
  ChildResult r = RunInChild([] {
    ConsoleWindowOps only{};
    only.DrawRow = CountDraw;
    InstallConsoleWindow(only);
    ConsoleRecord console{};
    ConsoleWindow.DrawRow(&console, 1, "x");
    Mark("drawn " + std::to_string(drawn) + "\n");
    Mark("main client " + std::to_string(ConsoleWindow.MainClient()) + "\n");
    ConsoleWindow.ChooseFont(&console);
    ConsoleWindow.ScrollRows(&console, 1);
    ConsoleWindow.UpdateScrollBar(&console);
    ConsoleWindow.AddWindowsItem(&console, 0, "title");
    ConsoleWindow.RemoveWindowsItem(&console);
    ConsoleWindow.ReportOutOfMemory();
    Mark("all called\n");
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 0);
  // Without a window the out-of-memory report goes to standard error.
  EXPECT_EQ(r.err, "drawn 1\nmain client 0\nOut Of Memory!\nall called\n");
}

}  // namespace
