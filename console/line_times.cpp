// The arrival times of a console's lines. Lines are numbered from 1 as the
// store appends them, and only ever appended, so line n's time is entry
// n - 1. An entry is two bytes: milliseconds from the base of its run (a
// run of lines that came within 32 seconds of its first one, on the same
// setting of the wall clock) and, in the low bit, whether the line goes on
// with a wrapped one. A run's base holds both clocks; a line that comes too
// long after it, or after the wall clock was set, starts a new run. So a
// busy console pays two bytes a line, a quiet one a base (24 bytes) at
// most every 32 seconds it gets output.
#include "console/line_times.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "console/memory.h"

namespace {

constexpr int64_t LONGEST_OFFSET = 0x7FFF;
// A wall clock that moved this far from where the monotonic one says it
// should be was set: the run ends, so the clock times shown follow it.
constexpr int64_t WALL_CLOCK_SET_MS = 50;

// The monotonic clock at every reading; the wall clock only every so often
// (a reading of both costs twice one), its time in between following the
// monotonic one. So a wall clock that is set shows within WALL_CHECK_MS.
constexpr int64_t WALL_CHECK_MS = 200;

LineClockReading SystemClock() {
  using namespace std::chrono;
  static int64_t wallAt = 0, monoAt = INT64_MIN / 2;
  const int64_t mono = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  if (mono - monoAt >= WALL_CHECK_MS || mono < monoAt) {
    wallAt = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    monoAt = mono;
  }
  return {wallAt + (mono - monoAt), mono};
}

LineClock currentClock = SystemClock;

}  // namespace

void SetLineClock(LineClock clock) { currentClock = clock ? clock : SystemClock; }
LineClockReading ReadLineClock() { return currentClock(); }

LineTimes* MakeLineTimes(ConsoleRecord* console) {
  console->lineTimes = static_cast<LineTimes*>(ConsoleAlloc(sizeof(LineTimes)));
  console->lineTimes->repeatEntry = NO_REPEAT;
  return console->lineTimes;
}

namespace {

LineTimes* TimesOf(ConsoleRecord* console) { return console->lineTimes ? console->lineTimes : MakeLineTimes(console); }

// A tick of a clock that costs a fraction of a precise reading; 0 while
// the clocks are a test's, so every read takes its own reading then.
int64_t CoarseTick() {
  if (currentClock != SystemClock) return 0;
  timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Reads that share one reading: back to back, they take microseconds.
constexpr int READS_PER_READING = 16;

const LineClockReading& TimeOfRead(LineTimes* times) {
  if (!times->readTimeTaken) {
    times->readTime = ReadLineClock();
    times->readTimeTaken = true;
    times->readCoarseTick = CoarseTick();
    times->readsSinceReading = 0;
  }
  return times->readTime;
}

// The time of a line begun now: its read's, or else the write's, taken once
// for all their lines.
LineClockReading TimeForNewLine(LineTimes* times) {
  if (times->readOpen) {
    if (times->heldLineFirst) {
      times->heldLineFirst = false;
      return times->heldLineTime;
    }
    return TimeOfRead(times);
  }
  if (times->writeDepth == 0) return ReadLineClock();
  if (!times->writeTimeTaken) {
    times->writeTime = ReadLineClock();
    times->writeTimeTaken = true;
  }
  return times->writeTime;
}

void Append(LineTimes* times, uint16_t entry) {
  if (times->next == times->chunkEnd) {
    if (times->chunkCount == times->chunkRoom) {
      const ULONG room = times->chunkRoom ? times->chunkRoom * 2 : 16;
      times->chunks = static_cast<uint16_t**>(ConsoleResize(times->chunks, room * sizeof(uint16_t*)));
      times->chunkRoom = room;
    }
    uint16_t* chunk = static_cast<uint16_t*>(ConsoleAlloc(LINE_TIMES_CHUNK * sizeof(uint16_t)));
    times->chunks[times->chunkCount++] = chunk;
    times->next = chunk;
    times->chunkEnd = chunk + LINE_TIMES_CHUNK;
  }
  *times->next++ = entry;
  ++times->lines;
}

void StartRun(LineTimes* times, const LineClockReading& now) {
  if (times->runCount == times->runRoom) {
    const ULONG room = times->runRoom ? times->runRoom * 2 : 4;
    times->runs = static_cast<TimeRun*>(ConsoleResize(times->runs, room * sizeof(TimeRun)));
    times->runRoom = room;
  }
  times->runs[times->runCount++] = TimeRun{times->lines + 1, now.wallMs, now.monoMs};
}

uint16_t EntryOf(const LineTimes* times, ULONG index) {
  return times->chunks[index / LINE_TIMES_CHUNK][index % LINE_TIMES_CHUNK];
}
uint16_t OffsetOf(const LineTimes* times, ULONG index) { return EntryOf(times, index) >> 1; }

// The run that line n (1 to lines) belongs to: the last one starting at or before it.
const TimeRun* RunOf(const LineTimes* times, ULONG n) {
  ULONG low = 0, high = times->runCount;  // runs[low].firstLine <= n < runs[high].firstLine
  while (high - low > 1) {
    const ULONG middle = low + (high - low) / 2;
    if (times->runs[middle].firstLine <= n)
      low = middle;
    else
      high = middle;
  }
  return &times->runs[low];
}

int64_t MonoOf(const LineTimes* times, const TimeRun* run, ULONG n) { return run->monoMs + OffsetOf(times, n - 1); }

// The local time of a second; the last one asked is kept, as lines come
// many to a second.
const std::tm& LocalTime(std::time_t seconds) {
  static std::time_t known = -1;
  static std::tm local{};
  static bool valid = false;
  if (!valid || seconds != known) {
    localtime_r(&seconds, &local);
    known = seconds;
    valid = true;
  }
  return local;
}

// Floor division, so that times before 1970 still split into seconds and
// milliseconds the right way.
void SplitMs(int64_t ms, std::time_t* seconds, int* millis) {
  int64_t s = ms / 1000, rest = ms % 1000;
  if (rest < 0) {
    rest += 1000;
    --s;
  }
  *seconds = static_cast<std::time_t>(s);
  *millis = static_cast<int>(rest);
}

}  // namespace

void BeginReadArrival(ConsoleRecord* console, bool continuesLine, bool followsRead) {
  LineTimes* times = TimesOf(console);
  times->readOpen = true;
  const bool shareReading = followsRead && times->readCoarseTick != 0 &&
                            ++times->readsSinceReading < READS_PER_READING && CoarseTick() == times->readCoarseTick;
  times->readTimeTaken = shareReading;
  times->repeatEntry = NO_REPEAT;
  times->heldLineFirst = continuesLine && times->heldLineKnown;
}

void EndReadArrival(ConsoleRecord* console) {
  LineTimes* times = TimesOf(console);
  times->readOpen = false;
  times->repeatEntry = NO_REPEAT;
  // A line the run-time holds now began in this read, unless the read held
  // back all it brought, going on with the line held before.
  if (!times->heldLineFirst) {
    times->heldLineTime = TimeOfRead(times);
    times->heldLineKnown = true;
  }
  times->heldLineFirst = false;
}

void NoteLineArrivalSlowly(ConsoleRecord* console) {
  LineTimes* times = TimesOf(console);
  const LineNode* last = console->lastLine;
  if (last && last->continues && times->lines > 0) {
    // A wrapped line's rows all came with its first one.
    Append(times, static_cast<uint16_t>(EntryOf(times, times->lines - 1) | LINE_TIME_CONTINUES));
    return;
  }
  // The lines after this one get the same time while it is the read's or
  // the write's (not a line held from an earlier read, nor a time of its own).
  const bool shared = times->readOpen ? !times->heldLineFirst : times->writeDepth > 0;
  const LineClockReading now = TimeForNewLine(times);
  const TimeRun* run = times->runCount ? &times->runs[times->runCount - 1] : nullptr;
  const int64_t offset = run ? now.monoMs - run->monoMs : -1;
  if (!run || offset < 0 || offset > LONGEST_OFFSET) {
    StartRun(times, now);
  } else {
    int64_t drift = now.wallMs - (run->wallMs + offset);
    if (drift < 0) drift = -drift;
    if (drift > WALL_CLOCK_SET_MS) StartRun(times, now);
  }
  run = &times->runs[times->runCount - 1];
  const uint16_t entry = static_cast<uint16_t>((now.monoMs - run->monoMs) << 1);
  Append(times, entry);
  times->repeatEntry = shared ? entry : NO_REPEAT;
}

void ClearLineTimes(ConsoleRecord* console) {
  LineTimes* times = console->lineTimes;
  if (!times) return;
  for (ULONG i = 0; i < times->chunkCount; ++i) ConsoleFree(times->chunks[i]);
  ConsoleFree(times->chunks);
  ConsoleFree(times->runs);
  // The write going on, if any, keeps its time for the lines after the clear.
  times->chunks = nullptr;
  times->next = times->chunkEnd = nullptr;
  times->repeatEntry = NO_REPEAT;  // its run is gone
  times->chunkCount = times->chunkRoom = 0;
  times->runs = nullptr;
  times->runCount = times->runRoom = 0;
  times->lines = 0;
}

void ReleaseLineTimes(ConsoleRecord* console) {
  ClearLineTimes(console);
  ConsoleFree(console->lineTimes);
  console->lineTimes = nullptr;
}

bool LineArrival(const ConsoleRecord* console, ULONG n, LineClockReading* time) {
  const LineTimes* times = console->lineTimes;
  if (!times || n < 1 || n > times->lines) return false;
  const TimeRun* run = RunOf(times, n);
  const int64_t offset = OffsetOf(times, n - 1);
  *time = {run->wallMs + offset, run->monoMs + offset};
  return true;
}

bool LineContinuesWrapped(const ConsoleRecord* console, ULONG n) {
  const LineTimes* times = console->lineTimes;
  return times && n >= 1 && n <= times->lines && (EntryOf(times, n - 1) & LINE_TIME_CONTINUES);
}

int64_t SincePreviousLine(const ConsoleRecord* console, ULONG n) {
  LineClockReading now, before;
  if (n < 2 || !LineArrival(console, n, &now) || !LineArrival(console, n - 1, &before)) return 0;
  return now.monoMs > before.monoMs ? now.monoMs - before.monoMs : 0;
}

ULONG NextLineAfterGap(const ConsoleRecord* console, ULONG from, int direction, int64_t gapMs) {
  const LineTimes* times = console->lineTimes;
  if (!times || times->lines < 2) return 0;
  // Lines 2 to lines have a line before them; walk them run by run.
  ULONG n = direction > 0 ? (from < 1 ? 2 : from + 1) : (from > times->lines ? times->lines : from - 1);
  if (n < 2) n = direction > 0 ? 2 : 0;
  if (n < 2 || n > times->lines) return 0;
  const TimeRun* run = RunOf(times, n);
  const TimeRun* before = RunOf(times, n - 1);
  while (n >= 2 && n <= times->lines) {
    const int64_t difference = MonoOf(times, run, n) - MonoOf(times, before, n - 1);
    if (difference > gapMs) return n;
    if (direction > 0) {
      ++n;
      before = run;
      const TimeRun* end = times->runs + times->runCount;
      if (run + 1 < end && run[1].firstLine == n) ++run;
    } else {
      --n;
      run = before;
      if (before > times->runs && before->firstLine == n) --before;
    }
  }
  return 0;
}

size_t LineTimesBytes(const ConsoleRecord* console) {
  const LineTimes* times = console->lineTimes;
  if (!times) return 0;
  return sizeof(LineTimes) + times->chunkCount * LINE_TIMES_CHUNK * sizeof(uint16_t) +
         times->chunkRoom * sizeof(uint16_t*) + times->runRoom * sizeof(TimeRun);
}

int FormatClockTime(int64_t wallMs, char* out) {
  std::time_t seconds;
  int millis;
  SplitMs(wallMs, &seconds, &millis);
  const std::tm& local = LocalTime(seconds);
  return std::snprintf(out, LINE_TIME_TEXT, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec, millis);
}

int FormatSincePrevious(int64_t ms, char* out) {
  constexpr int64_t MOST = 9'999'999'999;  // twelve characters at most: 115 days
  if (ms < 0) ms = 0;
  if (ms > MOST) ms = MOST;
  return std::snprintf(out, LINE_TIME_TEXT, "+%lld.%03d", static_cast<long long>(ms / 1000),
                       static_cast<int>(ms % 1000));
}

int FormatIsoTime(int64_t wallMs, char* out) {
  std::time_t seconds;
  int millis;
  SplitMs(wallMs, &seconds, &millis);
  const std::tm& local = LocalTime(seconds);
  const long offset = local.tm_gmtoff / 60;  // minutes east of UTC
  const long away = offset < 0 ? -offset : offset;
  return std::snprintf(out, LINE_TIME_TEXT, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld", local.tm_year + 1900,
                       local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis,
                       offset < 0 ? '-' : '+', away / 60, away % 60);
}
