// Figures of Find on a console of ten million `seq` lines and on one of a
// million log lines of 100 characters, in process on the headless display,
// beside grep run on the same text saved to a file (the floor):
//   - the first match of a literal five million lines away, shown on screen;
//   - every match counted (literal, literal ignoring case, regular expression)
//     against `grep -c`, `grep -F -c` and `grep -E -c`;
//   - the longest slice of the window's time the search took at a stretch;
//   - the resident memory the search added (it keeps no copy of the text).
// Counts share their chunks out to worker threads when the processors this
// runs on allow (pin it with taskset to choose).
// The runs are interleaved, RUNS times (default 5); min and median are shown.
//
//   find [SEQ_LINES [LOG_LINES]]     (default 10000000 1000000)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench_measure.h"
#include "console/line_search.h"
#include "console/line_store.h"
#include "console/search_workers.h"
#include "console/registry.h"
#include "hooks/console_hooks.h"
#include "os2.h"
#include "pm/console_view.h"
#include "pm/find_dialog.h"
#include "pm/find_pattern.h"
#include "pm/main_frame.h"
#include "pm/pump.h"
#include "pmwin/core/display_state.h"

namespace {

using Clock = BenchClock;
constexpr int64_t SLICE = 8'000'000;  // as the dialog's timer runs it

struct Figure {
  std::string name;
  std::vector<double> runs;
  std::string note;
};

void Report(const Figure& f, double megabytes) {
  std::vector<double> sorted = f.runs;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  std::printf("  %-44s min %8.1f ms  median %8.1f ms  %7.0f MB/s  %s\n", f.name.c_str(), sorted.front(), median,
              megabytes / (median / 1000), f.note.c_str());
}

double MedianOf(const Figure& f) {
  std::vector<double> sorted = f.runs;
  std::sort(sorted.begin(), sorted.end());
  return sorted[sorted.size() / 2];
}

// The longest stretch the search held the window in the runs so far.
double longestSlice = 0;

void Fill(ConsoleRecord* console, const std::string& text) {
  ClearLines(console);
  for (size_t at = 0; at < text.size(); at += 65536) {
    const size_t n = std::min<size_t>(65536, text.size() - at);
    WriteText(console, text.data() + at, static_cast<ULONG>(n));
  }
  PumpMessages(0);
  PmDisplayFlush();
}

// Counts every match in slices (the program pumps its messages between them;
// here nothing waits); the count.
uint64_t CountAll(ConsoleRecord* console, const FindPattern& pattern) {
  LineSearch search;
  BeginLineSearch(&search, console, pattern.matcher);
  for (;;) {
    const Clock::time_point start = Clock::now();
    const bool done = RunCount(&search, SearchClock() + SLICE);
    longestSlice = std::max(longestSlice, Millis(start, Clock::now()));
    if (done) break;
  }
  return MatchCount(&search);
}

// Runs a shell command; its wall time in ms and its standard output.
double Command(const std::string& command, std::string* output) {
  const Clock::time_point start = Clock::now();
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[256];
  output->clear();
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) *output += buffer;
  if (pipe) pclose(pipe);
  while (!output->empty() && output->back() == '\n') output->pop_back();
  return Millis(start, Clock::now());
}

void Prepare(FindPattern* pattern, const char* text, bool matchCase, bool regex) {
  std::string problem;
  if (!PreparePattern(pattern, text, matchCase, regex, &problem)) {
    std::fprintf(stderr, "find: %s: %s\n", text, problem.c_str());
    std::exit(1);
  }
}

// One case: our count in slices beside grep's on the saved text.
struct CountCase {
  const char* label;
  const char* pattern;
  bool matchCase;
  bool regex;
  const char* grep;  // grep's options
};

void CompareCounts(ConsoleRecord* console, const std::string& file, double megabytes, int runs,
                   const std::vector<CountCase>& cases) {
  for (const CountCase& c : cases) {
    FindPattern pattern;
    Prepare(&pattern, c.pattern, c.matchCase, c.regex);
    Figure ours{std::string("count ") + c.label + " '" + c.pattern + "'", {}, ""};
    Figure grep{std::string("grep ") + c.grep + " (lines)", {}, ""};
    Figure grepFixed{"grep -F -c (lines)", {}, ""};
    uint64_t count = 0;
    std::string grepCount, fixedCount;
    const bool fixed = !c.regex;
    for (int r = 0; r < runs; ++r) {
      const Clock::time_point start = Clock::now();
      count = CountAll(console, pattern);
      ours.runs.push_back(Millis(start, Clock::now()));
      grep.runs.push_back(Command(std::string("grep ") + c.grep + " '" + c.pattern + "' " + file, &grepCount));
      if (fixed)
        grepFixed.runs.push_back(Command(
            std::string("grep -F -c ") + (c.matchCase ? "" : "-i ") + "'" + c.pattern + "' " + file, &fixedCount));
    }
    ours.note = std::to_string(count) + " matches";
    grep.note = grepCount + " lines";
    Report(ours, megabytes);
    Report(grep, megabytes);
    if (fixed) {
      grepFixed.note = fixedCount + " lines";
      Report(grepFixed, megabytes);
    }
    std::printf("  %-44s %.2f x grep%s\n", "", MedianOf(ours) / MedianOf(grep), c.regex ? " -E" : "");
  }
}

std::string SaveText(const std::string& text, const char* name) {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir ? dir : "/tmp") + "/vellix-find-" + name + "-" + std::to_string(getpid());
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  const long seqLines = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10000000;
  const long logLines = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 1000000;
  const char* runsText = std::getenv("RUNS");
  const int runs = runsText ? std::max(1, std::atoi(runsText)) : 5;
  setenv("OS2_DISPLAY", "headless:1024x768", 0);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (!StartConsoleLayer()) {
    std::fprintf(stderr, "the console layer did not start\n");
    return 1;
  }
  PumpMessages(0);
  ConsoleRecord* console = FindConsole(1);
  LinesBetweenClears = 0xFFFFFFFF;

  // --- seq lines ---
  std::string text;
  for (long i = 1; i <= seqLines; ++i) {
    text += std::to_string(i);
    text += '\n';
  }
  const std::string seqFile = SaveText(text, "seq");
  const double seqMegabytes = static_cast<double>(text.size()) / 1e6;
  Fill(console, text);
  text.clear();
  text.shrink_to_fit();
  std::printf("find: %ld seq lines (%.1f MB) on a console of %d x %d cells, %d runs, counts on %d worker threads\n",
              seqLines, seqMegabytes, static_cast<int>(console->columns), static_cast<int>(console->rows), runs,
              CountThreadsAllowed());

  // The first match of a literal far away, shown: from the top of the view
  // at line 1 down to line SEQ_LINES / 2, in slices.
  const std::string far = std::to_string(seqLines / 2);
  FindPattern farPattern;
  Prepare(&farPattern, far.c_str(), true, false);
  Figure first{"first match '" + far + "', on screen", {}, ""};
  const long residentBefore = ResidentKiB();
  for (int r = 0; r < runs; ++r) {
    ShowLine(console, 1, 1);
    PumpMessages(0);
    PmDisplayFlush();
    LineSearch search;
    BeginLineSearch(&search, console, farPattern.matcher);
    const Clock::time_point start = Clock::now();
    StartFind(&search, 1, nullptr, 1);
    SearchOutcome outcome;
    for (;;) {
      const Clock::time_point slice = Clock::now();
      outcome = RunFind(&search, SearchClock() + SLICE);
      longestSlice = std::max(longestSlice, Millis(slice, Clock::now()));
      if (outcome != SEARCH_RUNNING) break;
    }
    if (outcome == SEARCH_FOUND) ShowFoundMatch(console, &search, search.found);
    PumpMessages(0);
    PmDisplayFlush();
    first.runs.push_back(Millis(start, Clock::now()));
    first.note = outcome == SEARCH_FOUND ? "at line " + std::to_string(search.found.line) : "not found";
  }
  console->holdView = 0;
  Report(first, static_cast<double>(seqLines / 2) * (seqMegabytes / static_cast<double>(seqLines)));

  CompareCounts(console, seqFile, seqMegabytes, runs,
                {{"literal", "12345", true, false, "-c"},
                 {"literal", "7", true, false, "-c"},
                 {"regex", "^[1-3]+9[0-9]*0$", true, true, "-E -c"},
                 // A match at every character: the matcher is called
                 // 69 million times, and the slices must still end.
                 {"regex, dense", "[0-9]", true, true, "-E -c"}});
  const long residentAfter = ResidentKiB();
  std::printf("  resident memory the searches added: %.1f MiB (the text itself is %.1f MB)\n",
              (residentAfter - residentBefore) / 1024.0, seqMegabytes);

  // --- log lines of 100 characters ---
  const char* levels[] = {"INFO ", "DEBUG", "WARN ", "INFO ", "INFO ", "ERROR", "INFO ", "DEBUG"};
  const char* services[] = {"auth", "billing", "gateway", "search", "storage"};
  unsigned seed = 12345;
  for (long i = 0; i < logLines; ++i) {
    seed = seed * 1103515245u + 12345u;
    char line[160];
    std::snprintf(line, sizeof line, "2027-01-02T%02ld:%02ld:%02ld.%06ld %s %-8s request=%08x took=%4ums path=/v1/%s",
                  (i / 3600000) % 24, (i / 60000) % 60, (i / 1000) % 60, i % 1000000, levels[(seed >> 8) % 8],
                  services[(seed >> 12) % 5], seed, (seed >> 20) % 5000, services[(seed >> 4) % 5]);
    std::string padded(line);
    padded.resize(100, '.');
    text += padded;
    text += '\n';
  }
  const std::string logFile = SaveText(text, "log");
  const double logMegabytes = static_cast<double>(text.size()) / 1e6;
  Fill(console, text);
  text.clear();
  text.shrink_to_fit();
  std::printf("find: %ld log lines of 100 characters (%.1f MB)\n", logLines, logMegabytes);
  CompareCounts(console, logFile, logMegabytes, runs,
                {{"literal", "ERROR", true, false, "-c"},
                 {"literal, case ignored", "error", false, false, "-i -c"},
                 {"regex", "took= *[0-9]{4}ms path=/v1/(auth|search)", true, true, "-E -c"}});
  std::printf("  the longest slice of the window's time: %.2f ms\n", longestSlice);
  std::fflush(stdout);

  std::remove(seqFile.c_str());
  std::remove(logFile.c_str());
  TermConsoleLayer();
  return 0;
}
