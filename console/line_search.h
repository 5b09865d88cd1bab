// Searching a console's stored lines for a text or a pattern, as they are
// shown: each character by the text rule (UTF-8, else its code page 437
// character, given to the matcher as UTF-8), complete control sequences
// left out, and the lines the store wrapped at the width limit joined into
// the one line that was written, so that a match may cross a wrap. The work
// is done in pieces that end by a deadline, so that the window can go on
// between them: finding the next or previous match (wrapping round once at
// either end), and counting every match. Line numbers are kept between the
// pieces, never pointers to lines, and a clear of the console is noticed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/console_record.h"

// What is looked for, as the caller gives it: the first match in
// text[0, length) that starts at or after `from`, as [*start, *end). The
// text is shown lines joined by line feeds; a match never holds one.
struct SearchMatcher {
  int (*find)(const void* self, const char* text, size_t length, size_t from, size_t* start, size_t* end);
  const void* self;
  int foldCase;  // the lines are given case-folded (the matcher's pattern is folded too)
  // For a matcher with state that threads would share: a matcher of its
  // own for another thread (null when none can be made), and its end.
  const void* (*copy)(const void* self);
  void (*drop)(const void* copy);
};

// A plain text looked for byte for byte (folded by FoldText when case is
// ignored): the matcher's self.
struct LiteralPattern {
  std::string bytes;
};
int FindLiteral(const void* self, const char* text, size_t length, size_t from, size_t* start, size_t* end);

// The text by the rule lines are searched by: bytes that are not UTF-8 as
// their code page 437 characters, and each character folded when `fold` is
// set. Control sequences are not removed.
std::string ShownText(const char* bytes, size_t length, bool fold);

// A match: the line it is in (the number of the first stored line of the
// line as written) and its bytes in that line's shown text.
struct SearchMatch {
  ULONG line;
  size_t start, end;
};

// Where a match lies in the stored lines: from a byte of one stored line to
// a byte of the same or a later one (the end is exclusive).
struct StoredSpan {
  ULONG startLine;
  size_t startByte;
  ULONG endLine;
  size_t endByte;
};

// One line as written, as it is searched: its shown text and, for each byte
// of it, the stored line and byte it comes from.
struct ShownLine {
  ULONG firstLine = 0;  // the first stored line
  ULONG lineCount = 0;  // stored lines joined
  std::string text;
  std::vector<ULONG> fromLine;  // per shown byte, and one past the end
  std::vector<uint32_t> fromByte;
};
// The line as written that holds stored line `line`; false when there is no
// such stored line.
bool ShowLineAsWritten(ConsoleRecord* console, ULONG line, bool fold, ShownLine* out);
// The stored bytes a match in the shown line covers.
StoredSpan SpanInStore(const ShownLine& line, size_t start, size_t end);

enum SearchOutcome : int { SEARCH_RUNNING, SEARCH_FOUND, SEARCH_NO_MATCH, SEARCH_CLEARED };

struct SearchChunk {
  std::vector<char> text;
  size_t used = 0;
  ULONG firstLine = 0;    // the first stored line in it
  ULONG nextLine = 0;     // the stored line after the last one in it (0: the end of the store)
  ULONG lastStart = 0;    // the first stored line of the last line in it
  size_t lastOffset = 0;  // where that line starts in the text
  struct Joined {
    uint32_t index;  // the line in the chunk that is several stored lines
    uint32_t extra;  // stored lines beyond its first
  };
  std::vector<Joined> joined;
  std::string raw;  // a line as stored, being shown
};

struct CountWorkers;

struct LineSearch {
  LineSearch() = default;
  ~LineSearch();  // stops the count's workers
  LineSearch(const LineSearch&) = delete;
  LineSearch& operator=(const LineSearch&) = delete;
  ConsoleRecord* console = nullptr;
  SearchMatcher matcher{};
  ULONG clearCount = 0;
  SearchChunk chunk;

  // The find in progress.
  int direction = 0;  // 1 down, -1 up, 0 none
  int wrapped = 0;    // went past one end and on from the other
  ULONG originLine = 0;
  size_t originOffset = 0;  // down: from here on; up: matches starting before it
  ULONG scanLine = 0;       // down: the next line to look at; up: the last one
  size_t scanOffset = 0;
  SearchMatch found{};

  // The count: lines before countLine are counted in `counted`; the last
  // line (which may still grow) in `tailCount`.
  ULONG countLine = 1;
  uint64_t counted = 0;
  uint64_t tailCount = 0;
  int countDone = 0;
  struct Checkpoint {
    ULONG line;
    uint64_t before;  // matches in the lines above it
  };
  std::vector<Checkpoint> checkpoints;
  // Chunks being counted on other threads, from countLine on: the next one
  // starts at fillLine, unless the last one given ends the store.
  CountWorkers* workers = nullptr;
  int countThreads = -1;  // workers the count may use; -1: as the machine allows
  ULONG fillLine = 1;
  int filledToEnd = 0;
};

// Adds the matches in text[0, used) to *before, and those starting at
// tailStart or later to *tail instead: each empty match moves on one
// character, as a find does.
void CountChunkMatches(const SearchMatcher& matcher, const char* text, size_t used, size_t tailStart, uint64_t* before,
                       uint64_t* tail);

// Starts searching the console with the matcher: no find, the count from
// the first line.
void BeginLineSearch(LineSearch* search, ConsoleRecord* console, SearchMatcher matcher);
// Starts a find: down (direction 1) from the end of `from`, or up (-1) from
// its start; without a match, from the start (down) or the end (up) of
// stored line `line`.
void StartFind(LineSearch* search, int direction, const SearchMatch* from, ULONG line);
// Goes on with the find until it ends or the deadline (steady-clock
// nanoseconds) passes. SEARCH_FOUND puts the match in search->found, and
// search->wrapped tells whether it went round an end.
SearchOutcome RunFind(LineSearch* search, int64_t deadline);
// Goes on counting until every line is counted or the deadline passes; true
// when the count is up to date. Lines that arrive are counted by later calls.
bool RunCount(LineSearch* search, int64_t deadline);
// Waits for the chunks other threads are counting and ends those threads;
// the count goes on from where it was at the next RunCount. Needed before
// the matcher's pattern changes or goes away.
void StopCounting(LineSearch* search);
// The matches counted so far (all of them once RunCount said so).
uint64_t MatchCount(const LineSearch* search);
// The number (from 1) of a match among all, once the count has passed it;
// 0 before.
uint64_t MatchNumber(LineSearch* search, const SearchMatch& match);
// Every match in the line as written that holds stored line `line`.
void MatchesInLine(LineSearch* search, ULONG line, ShownLine* shown, std::vector<SearchMatch>* matches);
// The steady clock in nanoseconds, for deadlines.
int64_t SearchClock();
