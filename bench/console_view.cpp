// Figures of the console view on a console that holds about one million lines,
// in process on the headless display: the time to store them through the
// line store, the memory they take against their bytes, and the time of End,
// Home, Page Up, Page Down and a resize, each with the composition and
// presentation of the result.
//
//   console_view [LINES]     (default 999999: one more would reach the limit)
//
// With CONSOLE_VIEW_TEXT=utf8 each line carries a phrase of multi-byte
// characters after its number, with CONSOLE_VIEW_TEXT=ascii as many bytes of
// ASCII letters instead.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_measure.h"
#include "bench_phrase.h"

#include "console/line_store.h"
#include "console/registry.h"
#include "hooks/console_hooks.h"
#include "os2.h"
#include "pm/console_view.h"
#include "pm/main_frame.h"
#include "pm/pump.h"
#include "pmwin/core/display_state.h"

namespace {

using Clock = BenchClock;

// Runs the action and shows its result, as the program would before going idle.
double Timed(void (*action)(ConsoleRecord*), ConsoleRecord* console) {
  const Clock::time_point start = Clock::now();
  action(console);
  PumpMessages(0);
  PmDisplayFlush();
  return Millis(start, Clock::now());
}

struct Figure {
  const char* name;
  std::vector<double> runs;
};

void Report(const Figure& f) {
  std::vector<double> sorted = f.runs;
  std::sort(sorted.begin(), sorted.end());
  std::printf("  %-28s median %7.3f ms   max %7.3f ms   (%zu runs)\n", f.name, sorted[sorted.size() / 2], sorted.back(),
              sorted.size());
}

LONG resizeWidth = 0, resizeHeight = 0;

void End(ConsoleRecord* c) { ShowLine(c, static_cast<LONG>(LinesToShow(c)), TRUE); }
void Home(ConsoleRecord* c) { ShowLine(c, 1, TRUE); }
void Resize(ConsoleRecord* c) {
  SWP swp;
  WinQueryWindowPos(c->frameWindow, &swp);
  WinSetWindowPos(c->frameWindow, NULLHANDLE, swp.x, swp.y, resizeWidth, resizeHeight, SWP_SIZE);
}

}  // namespace

int main(int argc, char** argv) {
  const long lines = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 999999;
  setenv("OS2_DISPLAY", "headless:1024x768", 0);
  if (!StartConsoleLayer()) {
    std::fprintf(stderr, "the console layer did not start\n");
    return 1;
  }
  PumpMessages(0);
  ConsoleRecord* console = FindConsole(1);

  const std::string phrase = BenchPhrase(std::getenv("CONSOLE_VIEW_TEXT"));
  std::string text;
  for (long i = 1; i <= lines; ++i) {
    text += std::to_string(i);
    text += phrase;
    text += "\r\n";  // as the run-time's text mode hands it over
  }
  const long before = ResidentKiB();
  const Clock::time_point start = Clock::now();
  // In 4096-byte pieces, as a fully buffered standard output passes them on.
  for (size_t at = 0; at < text.size(); at += 4096) {
    const size_t n = std::min<size_t>(4096, text.size() - at);
    WriteConsole(console, text.data() + at, static_cast<ULONG>(n));
  }
  PmDisplayFlush();
  const double fillMs = Millis(start, Clock::now());
  const long after = ResidentKiB();
  const double textBytes = static_cast<double>(text.size() - 2 * static_cast<size_t>(lines));

  std::printf("console_view: %ld lines on a console of %d x %d cells\n", lines, static_cast<int>(console->columns),
              static_cast<int>(console->rows));
  std::printf("  store and show all lines     %9.1f ms  (%.2f us per line)\n", fillMs, fillMs * 1000 / lines);
  std::printf("  resident memory for them     %9.1f MiB for %.1f MiB of text: %.2f x the text, %.1f bytes per line\n",
              (after - before) / 1024.0, textBytes / (1024 * 1024), (after - before) * 1024.0 / textBytes,
              (after - before) * 1024.0 / lines);

  Figure end{"End (from the top)", {}}, home{"Home (from the end)", {}}, pageUp{"Page Up (from the end)", {}},
      pageDown{"Page Down (near the end)", {}}, resize{"resize of the console frame", {}};
  for (int i = 0; i < 20; ++i) {
    home.runs.push_back(Timed(Home, console));
    end.runs.push_back(Timed(End, console));
    pageUp.runs.push_back(Timed(PageUp, console));
    pageDown.runs.push_back(Timed(PageDown, console));
  }
  SWP swp;
  WinQueryWindowPos(console->frameWindow, &swp);
  for (int i = 0; i < 20; ++i) {
    End(console);
    resizeWidth = swp.cx - (i % 2 ? 0 : 57);
    resizeHeight = swp.cy - (i % 2 ? 0 : 43);
    resize.runs.push_back(Timed(Resize, console));
  }
  for (const Figure* f : {&end, &home, &pageUp, &pageDown, &resize}) Report(*f);
  std::fflush(stdout);

  TermConsoleLayer();
  return 0;
}
