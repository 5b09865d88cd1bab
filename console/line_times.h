// When each stored line came: the wall clock at the read of the pipe that
// brought its first byte (or the write, for what comes another way), and a
// monotonic clock for the differences between lines. Lines of one read
// share a time; a line the store wrapped goes on with the time of the line
// it continues. Two bytes a line: a millisecond offset from the base of the
// run of lines it belongs to.
#pragma once

#include <cstdint>

#include "console/console_record.h"

struct LineClockReading {
  int64_t wallMs;  // milliseconds since the epoch (the clock the user reads)
  int64_t monoMs;  // a clock that never goes back, for differences
};
typedef LineClockReading (*LineClock)();

// Replaces the clocks the store reads (tests); none: the system's.
void SetLineClock(LineClock clock);
LineClockReading ReadLineClock();

// The time a write takes for its lines when no read is being shown (below):
// read at the first line it begins, then shared by every line it begins.
// Held while a write runs (writes nest: the held part of a sequence is
// written again with the rest).
struct LineTimesWrite {
  explicit LineTimesWrite(ConsoleRecord* console);
  ~LineTimesWrite();
  LineTimesWrite(const LineTimesWrite&) = delete;
  LineTimesWrite& operator=(const LineTimesWrite&) = delete;
  ConsoleRecord* console;
};

// What one read of the pipe brought is being written (Begin) or has been
// (End): the lines it begins share the read's time, taken at the first of
// them. The run-time passes a line on only at its end, so with
// continuesLine the first line to begin came with the read that began it
// (the one that left it open), and keeps that read's time.
// followsRead says the read came at once after one that brought bytes, so
// what it brings was waiting in the pipe: it may share that read's clock
// reading while the coarse clock has not moved, for a few reads (a precise
// reading costs several times what the store spends on a short line).
void BeginReadArrival(ConsoleRecord* console, bool continuesLine, bool followsRead = false);
void EndReadArrival(ConsoleRecord* console);

// A console's times (line_times.cpp). Entry n - 1 is line n's: its
// milliseconds from its run's base, shifted left by one, and in the low bit
// whether it goes on with a wrapped line.
constexpr unsigned long LINE_TIMES_CHUNK = 4096;  // entries per block
constexpr uint16_t LINE_TIME_CONTINUES = 1;
constexpr uint32_t NO_REPEAT = 0x10000;  // no entry to repeat
struct TimeRun {
  ULONG firstLine;
  int64_t wallMs;
  int64_t monoMs;
};
struct LineTimes {
  uint16_t** chunks;
  ULONG chunkCount, chunkRoom;
  uint16_t *next, *chunkEnd;  // where the next entry goes, in the last chunk
  ULONG lines;                // lines with a time: the nodes appended since the clear
  TimeRun* runs;
  ULONG runCount, runRoom;
  // The entry of the last line while the lines after it share its time (of
  // the same read or write), else NO_REPEAT: they are stored at once.
  uint32_t repeatEntry;
  int writeDepth;  // writes running (nested)
  bool writeTimeTaken;
  LineClockReading writeTime;
  // The read being written (BeginReadArrival to EndReadArrival), its time
  // once taken, and the time of the read that began the line the run-time
  // still holds, which the first line of a read that continues it gets.
  bool readOpen, readTimeTaken, heldLineFirst, heldLineKnown;
  LineClockReading readTime, heldLineTime;
  // The coarse clock when readTime was read, and the reads since.
  int64_t readCoarseTick;
  int readsSinceReading;
};

void NoteLineArrivalSlowly(ConsoleRecord* console);
// The store appended a node (now the last line): it gets the time of the
// read or the write, or of the line it continues. Most lines share the time
// of the line before them, and are stored here.
inline void NoteLineArrival(ConsoleRecord* console) {
  LineTimes* times = console->lineTimes;
  if (times && times->repeatEntry != NO_REPEAT && times->next != times->chunkEnd && !console->lastLine->continues)
      [[likely]] {
    *times->next++ = static_cast<uint16_t>(times->repeatEntry);
    ++times->lines;
    return;
  }
  NoteLineArrivalSlowly(console);
}

// The console's times, made at its first use. A write begins and ends for
// every line the run-time prints, so those two are here, inline.
LineTimes* MakeLineTimes(ConsoleRecord* console);
inline LineTimesWrite::LineTimesWrite(ConsoleRecord* written) : console(written) {
  LineTimes* times = written->lineTimes ? written->lineTimes : MakeLineTimes(written);
  if (times->writeDepth++ == 0) {
    times->writeTimeTaken = false;
    if (!times->readOpen) times->repeatEntry = NO_REPEAT;
  }
}
inline LineTimesWrite::~LineTimesWrite() {
  LineTimes* times = console->lineTimes;
  // Outside a read each write's lines take a time of their own.
  if (--times->writeDepth == 0 && !times->readOpen) times->repeatEntry = NO_REPEAT;
}
// The lines are gone: their times go too (the next line starts afresh).
void ClearLineTimes(ConsoleRecord* console);
// Releases everything kept for the times (the console goes away).
void ReleaseLineTimes(ConsoleRecord* console);

// The time of line n (from 1); false when it has none (not stored yet).
bool LineArrival(const ConsoleRecord* console, ULONG n, LineClockReading* time);
// Whether line n goes on with the line before it, wrapped by the store (it
// has no time of its own).
bool LineContinuesWrapped(const ConsoleRecord* console, ULONG n);
// Milliseconds from line n - 1 to line n by the monotonic clock, never below
// 0; 0 for the first line and for a line without a time.
int64_t SincePreviousLine(const ConsoleRecord* console, ULONG n);
// The nearest line after `from` (direction 1) or before it (-1) that came
// more than `gapMs` after the line before it; 0 when there is none.
ULONG NextLineAfterGap(const ConsoleRecord* console, ULONG from, int direction, int64_t gapMs);
// Bytes kept for the times of the console's lines.
size_t LineTimesBytes(const ConsoleRecord* console);

// The texts of a time. Each fills `out` (room for LINE_TIME_TEXT bytes) and
// gives its length: local HH:MM:SS.mmm; +S.mmm; ISO 8601 local time with
// milliseconds and the offset from UTC (2027-01-02T13:04:05.678+01:00).
constexpr int LINE_TIME_TEXT = 40;
int FormatClockTime(int64_t wallMs, char* out);
int FormatSincePrevious(int64_t ms, char* out);
int FormatIsoTime(int64_t wallMs, char* out);
