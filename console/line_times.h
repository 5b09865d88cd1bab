// When each stored line came: the wall clock at the read of the pipe that
// brought its first byte (or the write, for what comes another way), and a
// monotonic clock for the differences between lines. Lines of one read
// share a time; a line the store wrapped goes on with the time of the line
// it continues. Two bytes a line: a millisecond offset from the
// base of the run of lines it belongs to.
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
void BeginReadArrival(ConsoleRecord* console, bool continuesLine);
void EndReadArrival(ConsoleRecord* console);

// The store appended a node (now the last line): it gets the time of the
// write, or of the line it continues.
void NoteLineArrival(ConsoleRecord* console);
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
