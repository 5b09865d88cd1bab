// The search over a console's stored lines: lines as written are shown
// (text rule, control sequences out, wraps joined, folded when case is
// ignored) into chunks of many lines joined by line feeds, and the matcher
// runs over a whole chunk at once. Finding walks chunks down or up from where
// it started, round an end once; counting walks them from the first line and
// keeps a checkpoint at each chunk, so that the number of any match is found
// by counting from the checkpoint before it. A chunk is the only copy of the
// text, and it is small.
#include "console/line_search.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "codepage437.h"
#include "console/case_fold.h"
#include "console/control_sequence.h"
#include "console/line_store.h"
#include "console/search_workers.h"

namespace {

// Bytes of shown text a chunk is filled to (a longer line makes it longer).
constexpr size_t CHUNK_BYTES = 256 * 1024;
// At most this many stored lines are joined into one line as written: a
// client that never ends its line makes lines of this many rows.
constexpr ULONG MOST_JOINED = 1024;
constexpr size_t ALL = SIZE_MAX;

// ASCII folded, and which bytes need more than a copy (not ASCII, ESC).
struct ByteTables {
  char folded[256];
  bool special[256];
  ByteTables() {
    for (int c = 0; c < 256; ++c) {
      folded[c] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      special[c] = c >= 0x80 || c == ESCAPE;
    }
  }
};
const ByteTables tables;

// Stored line n, never the EditLine.
LineNode* NodeAt(ConsoleRecord* console, ULONG n) {
  if (n < 1 || n > INT32_MAX) return nullptr;
  LineNode* node = FindLine(console, static_cast<LONG>(n));
  return node == console->editLine ? nullptr : node;
}

// The first stored line of the line as written that holds `node` (number n).
LineNode* StartAsWritten(LineNode* node, ULONG* n) {
  for (ULONG steps = 1; node->continues && node->previous && steps < MOST_JOINED; ++steps) {
    node = node->previous;
    --*n;
  }
  return node;
}

void AppendCharacter(std::string* out, uint32_t c) {
  char bytes[4];
  int n;
  if (c < 0x80) {
    bytes[0] = static_cast<char>(c);
    n = 1;
  } else if (c < 0x800) {
    bytes[0] = static_cast<char>(0xC0 | (c >> 6));
    bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
    n = 2;
  } else if (c < 0x10000) {
    bytes[0] = static_cast<char>(0xE0 | (c >> 12));
    bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
    n = 3;
  } else {
    bytes[0] = static_cast<char>(0xF0 | (c >> 18));
    bytes[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[3] = static_cast<char>(0x80 | (c & 0x3F));
    n = 4;
  }
  out->append(bytes, static_cast<size_t>(n));
}

// The character at bytes[0] by the text rule: its bytes, and its code point.
int CharacterAt(const char* bytes, size_t length, uint32_t* c) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) {
    *c = lead;
    return 1;
  }
  int n = Utf8SequenceAt(bytes, length, c);
  if (n > 0) return n;
  *c = Cp437ToUnicode(lead);
  return 1;
}

// Bytes of the UTF-8 character that starts at text[at] (shown text is UTF-8).
size_t CharacterLength(const char* text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Where to look after a match: past it, or one character on from an empty one.
size_t After(const char* text, size_t used, size_t start, size_t end) {
  if (end > start) return end;
  return start >= used ? used + 1 : start + CharacterLength(text, start);
}

// Room a chunk keeps beyond what it holds.
constexpr size_t SPARE_BYTES = 64 * 1024;

// Copies the text up to its terminator, or `room` bytes, folding ASCII when
// asked and noting a byte that needs more (not ASCII, ESC); the bytes copied.
size_t CopyShown(const unsigned char* in, char* out, size_t room, bool fold, bool* special) {
  size_t i = 0;
  bool seen = false;
  if (fold) {
    for (unsigned char c; i < room && (c = in[i]) != 0; ++i) {
      out[i] = tables.folded[c];
      seen |= tables.special[c];
    }
  } else {
    for (unsigned char c; i < room && (c = in[i]) != 0; ++i) {
      out[i] = static_cast<char>(c);
      seen |= tables.special[c];
    }
  }
  *special |= seen;
  return i;
}

inline void Reserve(SearchChunk* chunk, size_t more) {
  if (chunk->used + more > chunk->text.size()) chunk->text.resize(std::max(chunk->used + more, chunk->text.size() * 2));
}

// Appends the shown form of raw text (one line as written) to the chunk.
void AppendShown(SearchChunk* chunk, const std::string& raw, bool fold) {
  std::string stripped(raw.size(), '\0');
  stripped.resize(StripControlSequences(raw.data(), raw.size(), stripped.data()));
  const std::string shown = ShownText(stripped.data(), stripped.size(), fold);
  Reserve(chunk, shown.size() + 1);
  std::memcpy(chunk->text.data() + chunk->used, shown.data(), shown.size());
  chunk->used += shown.size();
}

// Fills the chunk with the lines as written from `node` (number n, the first
// stored line of one) while their first lines are at most `last`, until the
// chunk holds `fillTo` bytes. Lines are joined by line feeds.
void FillChunk(SearchChunk* chunk, LineNode* node, ULONG n, ULONG last, bool fold, size_t fillTo) {
  chunk->used = 0;
  chunk->joined.clear();
  chunk->firstLine = n;
  chunk->lastStart = n;
  chunk->lastOffset = 0;
  uint32_t index = 0;
  while (node && n <= last && chunk->used < fillTo) {
    if (index > 0) {
      Reserve(chunk, 1);
      chunk->text[chunk->used++] = '\n';
    }
    const size_t lineStart = chunk->used;
    chunk->lastStart = n;
    chunk->lastOffset = lineStart;
    bool special = false;
    ULONG joined = 0;
    LineNode* first = node;
    do {
      // One pass over the bytes up to the terminator: copied (folded) and
      // looked at. The chunk keeps room to spare, so a line rarely finds
      // the end of it; one that does is measured and copied again.
      Reserve(chunk, SPARE_BYTES);
      const auto* in = reinterpret_cast<const unsigned char*>(node->text);
      size_t room = chunk->text.size() - chunk->used;
      size_t length = CopyShown(in, chunk->text.data() + chunk->used, room, fold, &special);
      if (length == room && in[length] != 0) {
        Reserve(chunk, std::strlen(node->text) + 1);
        room = chunk->text.size() - chunk->used;
        length = CopyShown(in, chunk->text.data() + chunk->used, room, fold, &special);
      }
      chunk->used += length;
      node = node->next;
      ++n;
      ++joined;
    } while (node && node->continues && joined < MOST_JOINED);
    if (special) {
      chunk->raw.clear();
      for (LineNode* part = first; part != node; part = part->next) chunk->raw += part->text;
      chunk->used = lineStart;
      AppendShown(chunk, chunk->raw, fold);
    }
    if (joined > 1) chunk->joined.push_back({index, joined - 1});
    ++index;
  }
  chunk->nextLine = node ? n : 0;
}

// The chunk's line that holds text[offset]: its first stored line and where
// it starts in the text.
ULONG LineOfOffset(const SearchChunk& chunk, size_t offset, size_t* lineStart) {
  const char* text = chunk.text.data();
  uint32_t index = 0;
  size_t at = 0, start = 0;
  while (const void* feed = at < offset ? std::memchr(text + at, '\n', offset - at) : nullptr) {
    at = static_cast<size_t>(static_cast<const char*>(feed) - text) + 1;
    start = at;
    ++index;
  }
  *lineStart = start;
  ULONG line = chunk.firstLine + index;
  for (const SearchChunk::Joined& j : chunk.joined)
    if (j.index < index) line += j.extra;
  return line;
}

bool Cleared(LineSearch* search) { return search->console->clearCount != search->clearCount; }

void RestartCount(LineSearch* search) {
  StopCounting(search);
  search->countLine = 1;
  search->counted = 0;
  search->tailCount = 0;
  search->countDone = 0;
  search->checkpoints.clear();
}

// Matches in the chunk's text from `from`, each given to `take` (start,
// end) until it returns false.
template <typename Take>
void EachMatch(LineSearch* search, size_t from, Take take) {
  SearchChunk& chunk = search->chunk;
  const char* text = chunk.text.data();
  size_t at = from;
  while (at <= chunk.used) {
    size_t start, end;
    if (!search->matcher.find(search->matcher.self, text, chunk.used, at, &start, &end)) return;
    if (start > chunk.used || !take(start, end)) return;
    at = After(text, chunk.used, start, end);
  }
}

SearchMatch MatchAt(const SearchChunk& chunk, size_t start, size_t end) {
  size_t lineStart;
  const ULONG line = LineOfOffset(chunk, start, &lineStart);
  return SearchMatch{line, start - lineStart, end - lineStart};
}

// The first stored line of the line as written before the one at `line`.
bool LineAbove(ConsoleRecord* console, ULONG line, ULONG* above) {
  if (line <= 1) return false;
  ULONG n = line - 1;
  LineNode* node = NodeAt(console, n);
  if (!node) return false;
  StartAsWritten(node, &n);
  *above = n;
  return true;
}

// Fills the chunk upwards: lines as written ending with the one at `last`,
// about CHUNK_BYTES of them.
void FillChunkUp(LineSearch* search, ULONG last) {
  ConsoleRecord* console = search->console;
  LineNode* node = NodeAt(console, last);
  ULONG n = last;
  size_t bytes = 0;
  while (node && node->previous && bytes < CHUNK_BYTES) {
    bytes += std::strlen(node->text) + 1;
    node = node->previous;
    --n;
  }
  if (node) node = StartAsWritten(node, &n);
  FillChunk(&search->chunk, node, n, last, search->matcher.foldCase != 0, ALL);
}

SearchOutcome FindDown(LineSearch* search, int64_t deadline) {
  ConsoleRecord* console = search->console;
  do {
    // After going round, the lines down to where the find started.
    const ULONG last = search->wrapped ? search->originLine : UINT32_MAX;
    LineNode* node = search->scanLine <= last ? NodeAt(console, search->scanLine) : nullptr;
    if (!node) {
      // The end of the store (lines that arrived meanwhile included).
      if (search->wrapped) return SEARCH_NO_MATCH;
      search->wrapped = 1;
      search->scanLine = 1;
      search->scanOffset = 0;
      continue;
    }
    FillChunk(&search->chunk, node, search->scanLine, last, search->matcher.foldCase != 0, CHUNK_BYTES);
    // From where the find started in its first line, at most from the start
    // of the next one.
    const char* text = search->chunk.text.data();
    const void* feed = std::memchr(text, '\n', search->chunk.used);
    const size_t firstEnd = feed ? static_cast<size_t>(static_cast<const char*>(feed) - text) : search->chunk.used;
    bool found = false;
    EachMatch(search, std::min(search->scanOffset, firstEnd + 1), [&](size_t start, size_t end) {
      search->found = MatchAt(search->chunk, start, end);
      found = true;
      return false;
    });
    if (found) return SEARCH_FOUND;
    search->scanOffset = 0;
    search->scanLine = search->chunk.nextLine ? search->chunk.nextLine : UINT32_MAX;
  } while (SearchClock() < deadline);
  return SEARCH_RUNNING;
}

SearchOutcome FindUp(LineSearch* search, int64_t deadline) {
  ConsoleRecord* console = search->console;
  do {
    if (search->wrapped && search->scanLine < search->originLine) return SEARCH_NO_MATCH;
    FillChunkUp(search, search->scanLine);
    SearchChunk& chunk = search->chunk;
    const size_t limit = search->scanOffset == ALL || chunk.lastOffset + search->scanOffset > chunk.used
                             ? ALL
                             : chunk.lastOffset + search->scanOffset;
    // The last match before the limit; only its line is looked for.
    size_t lastStart = ALL, lastEnd = 0;
    EachMatch(search, 0, [&](size_t start, size_t end) {
      if (limit != ALL && start >= limit) return false;
      lastStart = start;
      lastEnd = end;
      return true;
    });
    if (lastStart != ALL) {
      search->found = MatchAt(chunk, lastStart, lastEnd);
      return SEARCH_FOUND;
    }
    search->scanOffset = ALL;
    ULONG above;
    if (!LineAbove(console, chunk.firstLine, &above)) {
      if (search->wrapped) return SEARCH_NO_MATCH;
      // Round the top: on from the last line.
      search->wrapped = 1;
      ULONG n = LinesToShow(console);
      LineNode* node = nullptr;
      while (n > 0 && !(node = NodeAt(console, n))) --n;
      if (!node) return SEARCH_NO_MATCH;
      StartAsWritten(node, &n);
      search->scanLine = n;
    } else {
      search->scanLine = above;
    }
  } while (SearchClock() < deadline);
  return SEARCH_RUNNING;
}

}  // namespace

void CountChunkMatches(const SearchMatcher& matcher, const char* text, size_t used, size_t tailStart, uint64_t* before,
                       uint64_t* tail) {
  uint64_t above = 0, inTail = 0;  // kept in registers over many matches
  size_t at = 0;
  while (at <= used) {
    size_t start, end;
    if (!matcher.find(matcher.self, text, used, at, &start, &end) || start > used) break;
    ++(start >= tailStart ? inTail : above);
    at = After(text, used, start, end);
  }
  *before += above;
  *tail += inTail;
}

int FindLiteral(const void* self, const char* text, size_t length, size_t from, size_t* start, size_t* end) {
  const std::string& pattern = static_cast<const LiteralPattern*>(self)->bytes;
  if (from > length) return 0;
  const void* hit = memmem(text + from, length - from, pattern.data(), pattern.size());
  if (!hit) return 0;
  *start = static_cast<size_t>(static_cast<const char*>(hit) - text);
  *end = *start + pattern.size();
  return 1;
}

std::string ShownText(const char* bytes, size_t length, bool fold) {
  std::string out;
  out.reserve(length);
  size_t i = 0;
  while (i < length) {
    uint32_t c;
    i += static_cast<size_t>(CharacterAt(bytes + i, length - i, &c));
    AppendCharacter(&out, fold ? FoldCase(c) : c);
  }
  return out;
}

bool ShowLineAsWritten(ConsoleRecord* console, ULONG line, bool fold, ShownLine* out) {
  LineNode* node = NodeAt(console, line);
  if (!node) return false;
  ULONG n = line;
  node = StartAsWritten(node, &n);
  out->firstLine = n;
  out->lineCount = 0;
  out->text.clear();
  out->fromLine.clear();
  out->fromByte.clear();
  // Stored lines joined, each byte remembering where it came from.
  LineNode* lastNode = node;
  std::string raw;
  std::vector<ULONG> rawLine;
  std::vector<uint32_t> rawByte;
  do {
    const size_t length = std::strlen(node->text);
    raw.append(node->text, length);
    for (size_t i = 0; i < length; ++i) {
      rawLine.push_back(n);
      rawByte.push_back(static_cast<uint32_t>(i));
    }
    ++out->lineCount;
    lastNode = node;
    node = node->next;
    ++n;
  } while (node && node->continues && out->lineCount < MOST_JOINED);
  const ULONG endLine = n - 1;
  const auto endByte = static_cast<uint32_t>(std::strlen(lastNode->text));

  size_t i = 0;
  while (i < raw.size()) {
    if (raw[i] == ESCAPE) {
      const long sequence = ControlSequenceLength(raw.data() + i, raw.size() - i);
      if (sequence > 0) {
        i += static_cast<size_t>(sequence);
        continue;
      }
    }
    uint32_t c;
    const size_t length = static_cast<size_t>(CharacterAt(raw.data() + i, raw.size() - i, &c));
    const size_t before = out->text.size();
    AppendCharacter(&out->text, fold ? FoldCase(c) : c);
    for (size_t k = before; k < out->text.size(); ++k) {
      out->fromLine.push_back(rawLine[i]);
      out->fromByte.push_back(rawByte[i]);
    }
    i += length;
  }
  out->fromLine.push_back(endLine);
  out->fromByte.push_back(endByte);
  return true;
}

StoredSpan SpanInStore(const ShownLine& line, size_t start, size_t end) {
  const size_t last = line.fromLine.size() - 1;
  start = std::min(start, last);
  end = std::min(end, last);
  return StoredSpan{line.fromLine[start], line.fromByte[start], line.fromLine[end], line.fromByte[end]};
}

LineSearch::~LineSearch() { StopCounting(this); }

void BeginLineSearch(LineSearch* search, ConsoleRecord* console, SearchMatcher matcher) {
  StopCounting(search);
  search->console = console;
  search->matcher = matcher;
  search->clearCount = console->clearCount;
  search->direction = 0;
  RestartCount(search);
}

void StartFind(LineSearch* search, int direction, const SearchMatch* from, ULONG line) {
  search->direction = direction;
  search->wrapped = 0;
  if (from) {
    search->originLine = from->line;
    search->originOffset = direction > 0 ? from->end : from->start;
    if (direction > 0 && from->end == from->start) {
      // One character on from an empty match: its line's text tells how far.
      ShownLine shown;
      if (ShowLineAsWritten(search->console, from->line, search->matcher.foldCase != 0, &shown) &&
          from->start < shown.text.size())
        search->originOffset = from->start + CharacterLength(shown.text.data(), from->start);
      else
        search->originOffset = from->start + 1;
    }
  } else {
    // A line past the last stored one (the empty line in progress) is taken
    // as the last one.
    ConsoleRecord* console = search->console;
    ULONG n = line;
    LineNode* node = NodeAt(console, n);
    if (!node && n > 1) {
      n = console->lastLine ? LinesToShow(console) : 0;
      while (n > 0 && !(node = NodeAt(console, n))) --n;
    }
    if (node) StartAsWritten(node, &n);
    search->originLine = node ? n : 1;
    search->originOffset = direction > 0 ? 0 : ALL;
  }
  search->scanLine = search->originLine;
  search->scanOffset = search->originOffset;
}

SearchOutcome RunFind(LineSearch* search, int64_t deadline) {
  if (search->direction == 0) return SEARCH_NO_MATCH;
  if (Cleared(search)) {
    search->clearCount = search->console->clearCount;
    search->direction = 0;
    RestartCount(search);
    return SEARCH_CLEARED;
  }
  const SearchOutcome outcome = search->direction > 0 ? FindDown(search, deadline) : FindUp(search, deadline);
  if (outcome != SEARCH_RUNNING) search->direction = 0;
  return outcome;
}

namespace {

// Takes in a counted chunk: its matches, and its first line as a checkpoint.
void TakeCounted(LineSearch* search, const SearchChunk& chunk, uint64_t before, uint64_t tail) {
  while (!search->checkpoints.empty() && search->checkpoints.back().line >= chunk.firstLine)
    search->checkpoints.pop_back();
  search->checkpoints.push_back({chunk.firstLine, search->counted});
  search->counted += before;
  if (chunk.nextLine == 0) {
    // The last line of the store may still grow: it is counted apart and
    // counted again next time.
    search->tailCount = tail;
    search->countLine = chunk.lastStart;
    search->countDone = 1;
  } else {
    search->countLine = chunk.nextLine;
    search->countDone = 0;
  }
}

// A chunk handed to a worker: a copy of the one just filled, which stays in
// this thread's cache for the next fill (filling a buffer another processor
// has just read costs about three times as much).
void CopyChunk(const SearchChunk& from, SearchChunk* to) {
  if (to->text.size() < from.used) to->text.resize(from.used);
  std::memcpy(to->text.data(), from.text.data(), from.used);
  to->used = from.used;
  to->firstLine = from.firstLine;
  to->nextLine = from.nextLine;
  to->lastStart = from.lastStart;
  to->lastOffset = from.lastOffset;
  to->joined = from.joined;
}

}  // namespace

void StopCounting(LineSearch* search) {
  StopCountWorkers(search->workers);
  search->workers = nullptr;
}

bool RunCount(LineSearch* search, int64_t deadline) {
  if (Cleared(search)) {
    search->clearCount = search->console->clearCount;
    search->direction = 0;
    RestartCount(search);
  }
  ConsoleRecord* console = search->console;
  if (!search->workers) {
    search->workers = StartCountWorkers(search->matcher, search->countThreads);
    search->fillLine = search->countLine;
    search->filledToEnd = 0;
  }
  CountWorkers* workers = search->workers;
  do {
    // The chunks counted, in the order they were given.
    while (const CountJob* job = OldestCounted(workers, 0)) {
      const bool atEnd = job->chunk.nextLine == 0;
      TakeCounted(search, job->chunk, job->before, job->tail);
      TakeOldest(workers);
      if (atEnd) {
        StopCounting(search);
        return true;
      }
    }
    CountJob* job = search->filledToEnd ? nullptr : FreeCountSlot(workers);
    LineNode* node = job ? NodeAt(console, search->fillLine) : nullptr;
    if (job && !node && ChunksOut(workers) == 0) {
      // Nothing from here on (an empty console, or the tail went away).
      StopCounting(search);
      search->tailCount = 0;
      search->countDone = 1;
      return true;
    }
    if (node) {
      SearchChunk& chunk = search->chunk;
      FillChunk(&chunk, node, search->fillLine, UINT32_MAX, search->matcher.foldCase != 0, CHUNK_BYTES);
      const bool atEnd = chunk.nextLine == 0;
      const size_t tailStart = atEnd ? chunk.lastOffset : ALL;
      if (atEnd)
        search->filledToEnd = 1;
      else
        search->fillLine = chunk.nextLine;
      // Once the workers run they take every chunk, the last one too.
      const bool share = !workers->threads.empty() || (!atEnd && CountThreadsRunning(workers));
      if (ChunksOut(workers) == 0 && !share) {
        // In order, and none to share it with: counted in place.
        uint64_t before = 0, tail = 0;
        CountChunkMatches(search->matcher, chunk.text.data(), chunk.used, tailStart, &before, &tail);
        TakeCounted(search, chunk, before, tail);
        if (atEnd) {
          StopCounting(search);
          return true;
        }
      } else {
        if (!atEnd) search->countDone = 0;
        CopyChunk(chunk, &job->chunk);
        job->tailStart = tailStart;
        GiveCountSlot(workers);
      }
      continue;
    }
    // Every slot is out: wait for the oldest, at most until the deadline
    // (a chunk dense with matches takes a worker longer than a slice).
    OldestCounted(workers, deadline);
  } while (SearchClock() < deadline);
  return false;
}

uint64_t MatchCount(const LineSearch* search) { return search->counted + search->tailCount; }

uint64_t MatchNumber(LineSearch* search, const SearchMatch& match) {
  if (!search->countDone && match.line >= search->countLine) return 0;
  const LineSearch::Checkpoint* checkpoint = nullptr;
  for (const LineSearch::Checkpoint& c : search->checkpoints)
    if (c.line <= match.line) checkpoint = &c;
  if (!checkpoint) return 0;
  LineNode* node = NodeAt(search->console, checkpoint->line);
  if (!node) return 0;
  FillChunk(&search->chunk, node, checkpoint->line, match.line, search->matcher.foldCase != 0, ALL);
  const size_t limit = search->chunk.lastStart == match.line ? search->chunk.lastOffset + match.start : ALL;
  uint64_t before = 0;
  EachMatch(search, 0, [&](size_t start, size_t) {
    if (start >= limit) return false;
    ++before;
    return true;
  });
  return checkpoint->before + before + 1;
}

void MatchesInLine(LineSearch* search, ULONG line, ShownLine* shown, std::vector<SearchMatch>* matches) {
  matches->clear();
  if (!ShowLineAsWritten(search->console, line, search->matcher.foldCase != 0, shown)) return;
  const char* text = shown->text.data();
  const size_t used = shown->text.size();
  size_t at = 0;
  while (at <= used) {
    size_t start, end;
    if (!search->matcher.find(search->matcher.self, text, used, at, &start, &end) || start > used) return;
    matches->push_back(SearchMatch{shown->firstLine, start, end});
    at = After(text, used, start, end);
  }
}

int64_t SearchClock() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
