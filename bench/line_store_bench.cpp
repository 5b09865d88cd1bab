// Line store figures: heap per stored line against the text stored, WriteText
// throughput, and FindLine on a million lines against a walk from the first
// line. The view's drawing calls are empty here, so only the store is timed.
// With FIXED_CLOCK=1 the lines' arrival times read a constant, not the
// clocks.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "console/line_store.h"
#include "console/line_times.h"
#include "console_window_stand_in.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

size_t HeapInUse() { return mallinfo2().uordblks; }

size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  size_t total = 0, resident = 0;
  statm >> total >> resident;
  return resident * size_t(sysconf(_SC_PAGESIZE));
}

// A console as the view would leave it: 25 rows, and a width limit wide
// enough for the longest test line.
void OpenStore(ConsoleRecord* console, LONG widthLimit) {
  *console = ConsoleRecord{};
  InitLineStore(console);
  console->widthLimit = widthLimit;
  console->rows = 25;
}

// The bytes the relay hands over for these lines: each line feed preceded by
// a carriage return (text-mode output).
std::string Stream(const std::vector<std::string>& lines) {
  std::string stream;
  for (const auto& line : lines) stream += line + "\r\n";
  return stream;
}

// Writes the stream as the relay does: at most 80 bytes a write.
void WriteStream(ConsoleRecord* console, const std::string& stream) {
  for (size_t at = 0; at < stream.size(); at += 80)
    WriteText(console, stream.data() + at, ULONG(std::min<size_t>(80, stream.size() - at)));
}

size_t StoredTextBytes(const ConsoleRecord* console, size_t* lines) {
  size_t bytes = 0;
  *lines = 0;
  for (const LineNode* node = console->firstLine; node; node = node->next) {
    bytes += std::strlen(node->text);
    ++*lines;
  }
  return bytes;
}

// Measured in a child process of its own, so that memory freed by earlier
// runs and kept by malloc does not hide the store's growth.
void Memory(const char* name, const std::vector<std::string>& lines, LONG widthLimit) {
  std::fflush(stdout);
  pid_t child = fork();
  if (child > 0) {
    waitpid(child, nullptr, 0);
    return;
  }
  ConsoleRecord console;
  std::string stream = Stream(lines);
  size_t heapBefore = HeapInUse();
  size_t rssBefore = ResidentBytes();
  OpenStore(&console, widthLimit);
  WriteStream(&console, stream);
  size_t heap = HeapInUse() - heapBefore;
  size_t rss = ResidentBytes() - rssBefore;
  size_t stored = 0;
  size_t text = StoredTextBytes(&console, &stored);
  std::printf("memory  %-22s %8zu lines  text %5.1f B/line  heap %5.1f B/line (%.2fx text)  rss %5.1f B/line (%.2fx)\n",
              name, stored, double(text) / stored, double(heap) / stored, double(heap) / text, double(rss) / stored,
              double(rss) / text);
  std::fflush(stdout);
  if (child == 0) _exit(0);
  ReleaseLineStore(&console);  // no child could be made: measured here
}

void Throughput(const char* name, const std::vector<std::string>& lines, LONG widthLimit) {
  ConsoleRecord console;
  std::string stream = Stream(lines);
  OpenStore(&console, widthLimit);
  auto start = Clock::now();
  WriteStream(&console, stream);
  double s = Seconds(start);
  size_t bytes = stream.size();
  std::printf("write   %-22s %8zu lines  %7.1f MB/s  %6.1f ns/line\n", name, lines.size(), bytes / s / 1e6,
              s * 1e9 / lines.size());
  ReleaseLineStore(&console);
  malloc_trim(0);
}

// Line n by a walk from the first line: the cost FindLine avoids.
const LineNode* WalkFromFirst(const ConsoleRecord* console, LONG n) {
  const LineNode* node = console->firstLine;
  for (LONG k = 1; node && k < n; ++k) node = node->next;
  return node;
}

void Lookups(const std::vector<std::string>& lines) {
  ConsoleRecord console;
  OpenStore(&console, 83);
  WriteStream(&console, Stream(lines));
  const LONG count = LONG(console.lineCount) - 1;
  std::mt19937 random(12345);
  std::uniform_int_distribution<LONG> anyLine(1, count);
  const char* volatile sink = nullptr;

  auto start = Clock::now();
  for (LONG n = 1; n <= count; ++n) sink = FindLine(&console, n)->text;
  double sequential = Seconds(start) / count;

  const int randomCalls = 2000;
  start = Clock::now();
  for (int k = 0; k < randomCalls; ++k) sink = FindLine(&console, anyLine(random))->text;
  double randomLookup = Seconds(start) / randomCalls;

  // A 50-row repaint at a random top line, and paging down through it all.
  const int repaints = 2000;
  start = Clock::now();
  for (int k = 0; k < repaints; ++k) {
    LONG top = anyLine(random);
    for (LONG row = 0; row < 50; ++row) {
      const LineNode* line = FindLine(&console, top + row);
      if (line) sink = line->text;
    }
  }
  double repaint = Seconds(start) / repaints;

  start = Clock::now();
  int pages = 0;
  for (LONG top = 1; top <= count; top += 49, ++pages)
    for (LONG row = 0; row < 50; ++row) {
      const LineNode* line = FindLine(&console, top + row);
      if (line) sink = line->text;
    }
  double page = Seconds(start) / pages;

  const int walks = 200;
  start = Clock::now();
  for (int k = 0; k < walks; ++k) sink = WalkFromFirst(&console, anyLine(random))->text;
  double walk = Seconds(start) / walks;
  (void)sink;

  std::printf(
      "find    %ld lines: sequential %.1f ns/call, random %.1f us/call, 50-row repaint at random top %.1f us,\n"
      "        page down through all %.2f us/page; walk from the first line (random) %.1f us/call "
      "(%.0fx random FindLine), a 50-row repaint that way ~%.1f ms\n",
      long(count), sequential * 1e9, randomLookup * 1e6, repaint * 1e6, page * 1e6, walk * 1e6, walk / randomLookup,
      walk * 50 * 1e3);
  ReleaseLineStore(&console);
  malloc_trim(0);
}

// A scroll-bar jump: FindLine of a random line, on stores of very different
// sizes; with the index the cost should not grow with the store.
void Jumps(size_t count) {
  const ULONG savedLimit = LinesBetweenClears;
  LinesBetweenClears = ULONG(2 * count);
  ConsoleRecord console;
  OpenStore(&console, 81);
  std::string stream;
  for (size_t k = 1; k <= count; ++k) stream += std::to_string(k) + "\r\n";
  WriteStream(&console, stream);
  std::string().swap(stream);
  std::mt19937 random(777);
  std::uniform_int_distribution<LONG> anyLine(1, LONG(count));
  const char* volatile sink = nullptr;
  const int jumps = 200;
  auto start = Clock::now();
  for (int k = 0; k < jumps; ++k) sink = FindLine(&console, anyLine(random))->text;
  (void)sink;
  std::printf("jump    %9zu lines: FindLine of a random line %.2f us/call\n", count, Seconds(start) / jumps * 1e6);
  ReleaseLineStore(&console);
  LinesBetweenClears = savedLimit;
  malloc_trim(0);
}

}  // namespace

int main() {
  // FIXED_CLOCK=1: the line times read a constant instead of the clocks, to
  // show what reading them costs.
  if (const char* fixed = getenv("FIXED_CLOCK"); fixed && *fixed == '1')
    SetLineClock([] { return LineClockReading{1, 1}; });
  InstallWindowStandIn(ConsoleWindowOps{});  // draws nothing
  const size_t million = 1000000;
  // Above the million lines written, so that no clear empties the store.
  LinesBetweenClears = 2 * million;

  std::vector<std::string> seq, wide;
  seq.reserve(million);
  wide.reserve(million);
  for (size_t k = 1; k <= million; ++k) {
    seq.push_back(std::to_string(k));
    std::string line = std::to_string(k) + ' ';
    while (line.size() < 80) line += char('a' + line.size() % 26);
    wide.push_back(line);
  }

  std::printf("line store: 1M lines; heap = malloc's bytes in use (mallinfo2, chunk headers and rounding included)\n");
  Memory("seq 1 1000000", seq, 81);
  Memory("80-character lines", wide, 83);
  Throughput("seq 1 1000000", seq, 81);
  Throughput("80-character lines", wide, 83);
  Lookups(wide);
  for (size_t count : {size_t(10000), million, 10 * million}) Jumps(count);
  return 0;
}
