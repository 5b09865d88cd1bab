// Fuzzes the line store: random byte streams, echoes, widths, row counts,
// line limits, scrolling and clears, checking the store's invariants after
// every operation. AddressSanitizer and LeakSanitizer watch the memory.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "codepage437.h"
#include "console/control_sequence.h"
#include "console/line_store.h"
#include "console_window_stand_in.h"

namespace {

void Fail(const char* what, unsigned long a = 0, unsigned long b = 0) {
  std::fprintf(stderr, "line store invariant broken: %s (%lu, %lu)\n", what, a, b);
  std::abort();
}

size_t Longest(const ConsoleRecord* c) { return c->widthLimit > 3 ? size_t(c->widthLimit) - 2 : 1; }

// Input bytes, read from the front; zero once used up.
struct Reader {
  const uint8_t* data;
  size_t size;
  uint8_t Byte() {
    if (!size) return 0;
    --size;
    return *data++;
  }
  size_t Take(size_t n, const char** bytes) {
    if (n > size) n = size;
    *bytes = reinterpret_cast<const char*>(data);
    data += n;
    size -= n;
    return n;
  }
};

const LineNode* Walk(const ConsoleRecord* c, LONG n) {
  if (n < 1) return nullptr;
  const LineNode* node = c->firstLine;
  for (LONG k = 1; node && k < n; ++k) node = node->next;
  return node;
}

void CheckFind(ConsoleRecord* c, LONG n) {
  const LineNode* expected = n >= 1 && ULONG(n) == c->lineCount && c->echoPending ? c->editLine : Walk(c, n);
  if (FindLine(c, n) != expected) Fail("FindLine differs from a walk from the first line", ULONG(n), c->lineCount);
}

// roomFitted: a write or echo has run since the width limit last grew (the
// EditLine grows on the next one).
void CheckStore(ConsoleRecord* c, Reader& in, bool roomFitted) {
  ULONG nodes = 0;
  const LineNode* previous = nullptr;
  for (const LineNode* node = c->firstLine; node; node = node->next) {
    if (node->previous != previous) Fail("previous link", nodes);
    if (node->next && !node->complete) Fail("unfinished line before the last", nodes);
    // Lines count cells, complete control sequences taking none: at most the
    // longest line (a wide character on a line of one cell takes two), in at
    // most eight bytes a cell beside the room for sequences.
    size_t bytes = std::strlen(node->text);
    size_t cells = size_t(TextUnitCells(node->text, bytes));
    const size_t sequences = SequenceBytes(node->text, bytes);
    if (cells > (Longest(c) > 2 ? Longest(c) : 2)) Fail("line wider than the width allows", cells, Longest(c));
    if (bytes - sequences > 8 * Longest(c)) Fail("line longer in bytes than its cells allow", bytes, Longest(c));
    if (sequences > 4 * STRING_SEQUENCE_BOUND) Fail("sequences past their room", sequences);
    // What is drawn is exactly the bytes outside complete sequences: every
    // byte of one that is not complete is a character with its cell.
    char* shown = static_cast<char*>(std::malloc(bytes + 1));
    const size_t kept = StripControlSequences(node->text, bytes, shown);
    if (kept + sequences != bytes) Fail("drawn bytes and sequence bytes do not make up the line", kept, bytes);
    std::free(shown);
    if (node->continues && !node->previous) Fail("first line marked as going on");
    // The view draws a line without the mark as plain text.
    if (sequences > 0 && !node->escapes) Fail("a line with sequences not marked so", nodes);
    // A line's stored bytes end in the state the next line starts in (so
    // its saved bytes colour what follows as the window does), unless its
    // sequences had no room left for the one that says so.
    if (node->next && sequences + STYLE_CHANGE_ROOM <= 4 * STRING_SEQUENCE_BOUND) {
      TextStyle end = LineStartStyle(node);
      for (size_t i = 0; i < bytes;) {
        int width;
        bool sequence;
        const int length = NextTextUnit(node->text + i, bytes - i, &width, &sequence);
        if (sequence) ApplySequenceStyle(&end, node->text + i, size_t(length));
        i += size_t(length);
      }
      if (!(end == LineStartStyle(node->next))) Fail("a line ends in another state than the next starts in", nodes);
    }
    previous = node;
    ++nodes;
  }
  if (c->lastLine != previous) Fail("last line is not the end of the list");
  ULONG unfinished = c->lastLine && !c->lastLine->complete ? 1 : 0;
  if (nodes != c->lineCount - 1 + unfinished) Fail("node count and line count disagree", nodes, c->lineCount);
  if (c->topLine < 1) Fail("top line below 1", ULONG(c->topLine));
  ULONG limit = LinesBetweenClears ? LinesBetweenClears : 1;
  if (c->lineCount < 1 || c->lineCount > limit) Fail("line count outside 1..limit", c->lineCount, limit);
  if (c->editLength < 0 || size_t(c->editLength) >= EditLineRoom(c))
    Fail("edit length outside the EditLine", c->editLength);
  if (c->heldCount > 3 || (c->heldCount && !Utf8SequenceCutShort(c->heldBytes, c->heldCount)))
    Fail("held bytes are not the start of a sequence", c->heldCount);
  if (roomFitted && EditLineRoom(c) < Longest(c) + 1) Fail("EditLine smaller than the longest line", EditLineRoom(c));
  if (c->heldSequenceCount && (c->heldSequenceCount >= STRING_SEQUENCE_BOUND ||
                               ControlSequenceLength(c->heldSequence, c->heldSequenceCount) != -1))
    Fail("held bytes are not a sequence cut short", c->heldSequenceCount);
  if (size_t(c->editLength) < c->lineSequenceBytes) Fail("more sequence bytes than the EditLine holds");

  // First a run of rows from a fuzzed top line, as a repaint asks for them,
  // while the finger is still where the last check left it; then the ends.
  LONG count = LONG(c->lineCount);
  LONG top = 1 + LONG(in.Byte() | (in.Byte() << 8)) % (count + 1);
  for (LONG row = 0; row < 8; ++row) CheckFind(c, top + row);
  const LONG probes[] = {0, 1, 2, count - 1, count, count + 1, LONG(nodes)};
  for (LONG n : probes) CheckFind(c, n);
  CheckFind(c, top);
}

// Whether two stores hold the same lines and the same line in progress.
void CheckSame(const ConsoleRecord* a, const ConsoleRecord* b) {
  const LineNode* x = a->firstLine;
  const LineNode* y = b->firstLine;
  for (; x && y; x = x->next, y = y->next) {
    if (std::strcmp(x->text, y->text) != 0 || x->complete != y->complete || x->continues != y->continues ||
        !(LineStartStyle(x) == LineStartStyle(y)))
      Fail("a split write stored other lines");
  }
  if (x || y) Fail("a split write stored another number of lines");
  if (a->lineCount != b->lineCount || a->editLength != b->editLength || a->heldCount != b->heldCount ||
      std::memcmp(a->heldBytes, b->heldBytes, a->heldCount) != 0 || a->heldSequenceCount != b->heldSequenceCount ||
      !(a->penStyle == b->penStyle))
    Fail("a split write left another line in progress", a->lineCount, b->lineCount);
}

// A write may be cut anywhere and give the same lines (a carriage return's
// place and a control sequence cut short carry over to the next write),
// except where the rules make a write boundary count: a zero byte (the next
// write goes on after the stored text, which ends at it) and a form feed
// while there are no rows (a write of it alone produces nothing and shows
// the line).
bool SplitKeepsLines(const ConsoleRecord* c, const char* bytes, size_t n) {
  if (c->lastLine && !c->lastLine->complete && LONG(std::strlen(c->lastLine->text)) != c->editLength) return false;
  for (size_t i = 0; i < n; ++i)
    if (bytes[i] == '\0' || (bytes[i] == '\f' && c->rows == 0)) return false;
  // (Bytes held from the last write are part of this one.)
  if (c->heldSequenceCount && std::memchr(c->heldSequence, 0, c->heldSequenceCount)) return false;
  // A stray lead byte put by a carriage return's overwrite before the
  // continuation bytes a character left can make a character of several
  // bytes in the stored text, which a split may then count otherwise. So
  // carriage returns and tabs are split freely in text of one-byte
  // characters (ESC and sequences among them).
  std::string joined(c->heldSequence ? c->heldSequence : "", c->heldSequenceCount);
  joined.append(bytes, n);
  const bool unfinished = c->lastLine && !c->lastLine->complete;
  auto high = [](const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i)
      if (static_cast<unsigned char>(text[i]) >= 0x80) return true;
    return false;
  };
  const bool multiByte =
      high(joined.data(), joined.size()) || (unfinished && high(c->lastLine->text, std::strlen(c->lastLine->text)));
  const bool rewrites =
      joined.find_first_of("\t\r") != std::string::npos || c->writeColumn || (c->flags & CRF_CR_PENDING);
  return !(multiByte && rewrites);
}

// A control sequence made from the input: an SGR with colour parameters, an
// erase in line, another CSI, an OSC, a string form, a short form; now and
// then cut short, cut by a line feed or run past its bound; with text after.
size_t RandomSequence(Reader& in, std::string* out) {
  static const char* const starts[] = {"\x1b[", "\x1b[38;5;", "\x1b[48;2;", "\x1b[38:2::", "\x1b]8;;", "\x1b]0;",
                                       "\x1bP", "\x1b_",      "\x1b(",      "\x1b",        "\r\x1b[",  "\x1b[?"};
  static const char finals[] = {'m', 'K', 'm', 'H', 'J', 'l', 'h', 'C', '\x07', 'B', '\\', '7'};
  const uint8_t kind = in.Byte();
  *out = starts[kind % 12];
  const uint8_t parameters = in.Byte() % 12;
  for (uint8_t i = 0; i < parameters; ++i) {
    *out += std::to_string(in.Byte());
    *out += (in.Byte() & 3) ? ';' : ':';
  }
  const uint8_t end = in.Byte();
  if (end % 16 == 0) {
    *out += std::string(300 + in.Byte() * 20, '1');  // past the bounds
  } else if (end % 16 == 1) {
    *out += '\n';
  } else if (end % 16 != 2) {  // 2: cut short
    const char final = finals[end % 12];
    if (out->compare(0, 2, "\x1b]") == 0 || out->compare(0, 2, "\x1bP") == 0 || out->compare(0, 2, "\x1b_") == 0)
      *out += final == '\x07' ? "\x07" : "\x1b\\";
    else
      *out += final;
  }
  const char* text = nullptr;
  const size_t n = in.Take(in.Byte() % 16, &text);
  out->append(text, n);
  return out->size();
}

// The view as the store sees it: DrawRow gets a terminated text (reading it
// would run past its block otherwise), ScrollRows only ever one row.
void DrawRow(ConsoleRecord*, LONG, const char* text) {
  volatile size_t length = std::strlen(text);
  (void)length;
}
void ScrollRows(ConsoleRecord*, LONG n) {
  if (n != 1) Fail("ScrollRows by other than one row", ULONG(n));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ConsoleWindowOps drawing{};
  drawing.DrawRow = DrawRow;
  drawing.ScrollRows = ScrollRows;
  InstallWindowStandIn(drawing);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  ConsoleRecord console{};
  ConsoleRecord* c = &console;
  InitLineStore(c);
  // The same operations, with writes cut in two where that must not matter.
  ConsoleRecord shadowConsole{};
  ConsoleRecord* shadow = &shadowConsole;
  InitLineStore(shadow);
  c->widthLimit = LONG((in.Byte() | (in.Byte() << 8)) % 700);
  c->rows = in.Byte() % 64;
  shadow->widthLimit = c->widthLimit;
  shadow->rows = c->rows;
  uint8_t limit = in.Byte();
  // Small limits clear often; the large one keeps the walks of the checks short.
  LinesBetweenClears = limit < 200 ? limit : 5000;

  bool roomFitted = false;  // the width limit was just set
  std::string sequence;
  while (in.size) {
    uint8_t op = in.Byte();
    const char* bytes = nullptr;
    switch (op % 8) {
      case 0:
      case 1:
      case 2:
      case 3: {
        size_t cut = in.Byte();
        size_t n;
        if (op % 8 == 3) {
          // A control sequence of some form, complete or not, among text.
          n = RandomSequence(in, &sequence);
          bytes = sequence.data();
        } else {
          n = in.Take(in.Byte() + 1u, &bytes);
        }
        cut = n ? cut % n : 0;
        if (SplitKeepsLines(shadow, bytes, n)) {
          WriteText(shadow, bytes, ULONG(cut));
          WriteText(shadow, bytes + cut, ULONG(n - cut));
        } else {
          WriteText(shadow, bytes, ULONG(n));
        }
        WriteText(c, bytes, ULONG(n));
        if (n) roomFitted = true;  // a write of nothing changes nothing
        break;
      }
      case 4: {
        size_t n = in.Take(in.Byte(), &bytes);
        EchoInput(c, bytes, LONG(n), (op >> 3) & 1);
        EchoInput(shadow, bytes, LONG(n), (op >> 3) & 1);
        roomFitted = true;
        break;
      }
      case 5:  // the view grows wider; the width limit never shrinks
        c->widthLimit += in.Byte() * ((op >> 3) & 3);
        shadow->widthLimit = c->widthLimit;
        roomFitted = false;
        break;
      case 6: {  // a resize: the cursor line fitted, then the new row count
        LONG rows = in.Byte() % 64;
        FitCursorLine(c, rows);
        c->rows = rows;
        FitCursorLine(shadow, rows);
        shadow->rows = rows;
        break;
      }
      case 7:
        if (op & 8) {
          ClearLines(c);
          ClearLines(shadow);
        } else {  // the user scrolls: a top line within the lines to show
          LONG shown = LONG(LinesToShow(c));
          c->topLine = 1 + LONG(in.Byte() | (in.Byte() << 8)) % shown;
          c->cursorLine = c->topLine + in.Byte() % 8;
          shadow->topLine = c->topLine;
          shadow->cursorLine = c->cursorLine;
        }
        break;
    }
    CheckStore(c, in, roomFitted);
    CheckSame(c, shadow);
  }

  ReleaseLineStore(c);
  ReleaseLineStore(shadow);
  LinesBetweenClears = 1000000;
  return 0;
}
