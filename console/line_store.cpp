// The line store: turns the bytes written to a console into its list of
// LineNodes and its EditLine (tabs, form feeds, carriage returns, line feeds,
// wrapping at the width limit), counts and clears lines, keeps the top and
// cursor lines, echoes keyboard input and answers which text is line n.
// The control sequences among the bytes are kept by line_store_sequences.cpp.
#include "console/line_store.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codepage437.h"
#include "console/console_window.h"
#include "console/control_sequence.h"
#include "console/line_arena.h"
#include "console/line_store_edit.h"
#include "console/text_length.h"
#include "console/line_times.h"
#include "console/memory.h"

ULONG LinesBetweenClears = 1000000;

using namespace line_store;

namespace {

constexpr ULONG DEFAULT_EDIT_ROOM = 130;  // 129 characters and the terminator
constexpr LONG TAB_WIDTH = 8;
constexpr size_t NODE_HEADER = offsetof(LineNode, text);

// The row in which line `line` is shown; lines that cannot be on screen at
// all map to row 0, which DrawRow ignores.
LONG RowOfLine(const ConsoleRecord* console, int64_t line) {
  int64_t row = line - console->topLine + 1;
  return row >= 1 && row <= INT32_MAX ? static_cast<LONG>(row) : 0;
}

LONG RowOfLineInProgress(const ConsoleRecord* console) { return RowOfLine(console, console->lineCount); }

void ForgetFinger(ConsoleRecord* console) {
  console->fingerLine = nullptr;
  console->fingerNumber = 0;
}

// A new node holding the EditLine's text up to its first zero byte, with
// exactly the room that text and its terminator need.
// The node carries the marks of the line in progress: whether it goes on
// with a wrapped line, and the state it starts in (after the terminator).
[[gnu::always_inline]] inline LineNode* NodeFromEditLine(ConsoleRecord* console) {
  char* text = console->editLine->text;
  text[console->editLength] = '\0';
  size_t length = TextLength(text);
  if (console->lineStartStyle.IsDefault() && !console->editLine->continues && console->lineSequenceBytes == 0)
      [[likely]] {
    LineNode* node = NewLineNode(console, length);
    std::memcpy(node->text, text, length + 1);
    return node;
  }
  const bool styled = !console->lineStartStyle.IsDefault();
  LineNode* node = NewLineNode(console, length + (styled ? TEXT_STYLE_BYTES : 0));
  std::memcpy(node->text, text, length + 1);
  if (styled) {
    std::memcpy(node->text + length + 1, &console->lineStartStyle, TEXT_STYLE_BYTES);
    node->styled = 1;
  }
  node->continues = console->editLine->continues;
  node->escapes = console->lineSequenceBytes > 0 ? 1 : 0;
  return node;
}

// The number of nodes in the list: every complete line below the line count,
// and the line in progress when it is stored as an unfinished last node.
ULONG NodeCount(const ConsoleRecord* console) {
  if (!console->lastLine) return 0;
  return console->lineCount - 1 + (console->lastLine->complete ? 0 : 1);
}

// The one-byte characters stored as they come: not a tab, line feed, form
// feed, carriage return or ESC, and below 0x80. A table, so that the run of
// them is one load a byte.
constexpr auto ORDINARY = [] {
  struct Table {
    bool byte[256] = {};
  } table;
  for (int c = 0; c < 0x80; ++c) table.byte[c] = c != '\t' && c != '\n' && c != '\f' && c != '\r' && c != ESCAPE;
  return table;
}();

inline bool IsOrdinary(char c) { return ORDINARY.byte[static_cast<unsigned char>(c)]; }

// Commits the line in progress. A line ended because it was full (wrapped)
// goes on in the next one, which the EditLine's mark passes on to its node.
void EndLine(ConsoleRecord* console, WritePosition& at, bool wrap = false) {
  CommitLine(console);
  console->editLine->continues = wrap ? 1 : 0;
  at.lineEnded = true;
  at.wrapped = false;
  at.afterSequence = false;
  at.column = 0;
  at.cell = 0;
  at.lineCells = 0;
}

// Puts one character (its bytes and cells) at the write position. At the end
// of the line it is appended. Inside the line (after a carriage return) it
// replaces the whole characters that its cells cover, with the combining
// marks on them; a wide character half covered leaves a space in its other
// half. A combining mark goes in after the character before it.
void PlaceCharacter(ConsoleRecord* console, const char* bytes, LONG length, LONG cells, WritePosition& at) {
  LONG& edit = console->editLength;
  if (at.column >= edit) {
    if (console->penUnwritten) [[unlikely]]
      at.column += WritePenAtEnd(console);
    char* text = console->editLine->text;
    std::memcpy(text + at.column, bytes, static_cast<size_t>(length));
    at.column += length;
    at.cell += cells;
    edit = at.column;
    at.lineCells = at.cell;
    return;
  }
  KeepDrawnEscapes(console, at);
  // A line with sequences, or a pen other than the line's start state: the
  // character takes the pen (unless the line's sequences have no room left).
  if (cells > 0 && (console->lineSequenceBytes > 0 || !(console->penStyle == console->lineStartStyle)) &&
      console->lineSequenceBytes + 2 * STYLE_CHANGE_ROOM <= SEQUENCE_ROOM) {
    OverwriteInPen(console, bytes, length, cells, at);
    return;
  }
  char* text = console->editLine->text;
  if (cells > 0) {
    // Sequences at the write position stay before the character, which is
    // then drawn in the state they give, as the character it replaces was.
    while (at.column < edit) {
      int width;
      bool sequence;
      const int next = NextTextUnit(text + at.column, static_cast<size_t>(edit - at.column), &width, &sequence);
      if (!sequence) break;
      at.column += next;
    }
  }
  LONG end = at.column;  // the bytes replaced: [column, end)
  LONG endCell = at.cell;
  LONG kept = 0;  // sequences among them, moved to [column, column + kept)
  if (cells > 0) {
    while (end < edit && endCell < at.cell + cells) {
      int width;
      bool sequence;
      const int next = NextTextUnit(text + end, static_cast<size_t>(edit - end), &width, &sequence);
      if (sequence) {
        std::memmove(text + at.column + kept, text + end, static_cast<size_t>(next));
        kept += next;
      }
      end += next;
      endCell += width;
    }
    while (end < edit) {
      int width;
      bool sequence;
      int next = NextTextUnit(text + end, static_cast<size_t>(edit - end), &width, &sequence);
      if (width != 0 || sequence) break;
      end += next;
    }
  }
  const LONG pad = endCell > at.cell + cells ? endCell - (at.cell + cells) : 0;
  const LONG inserted = length + kept + pad;
  std::memmove(text + at.column + inserted, text + end, static_cast<size_t>(edit - end));
  std::memmove(text + at.column + length, text + at.column, static_cast<size_t>(kept));
  std::memcpy(text + at.column, bytes, static_cast<size_t>(length));
  std::memset(text + at.column + length + kept, ' ', static_cast<size_t>(pad));
  edit += inserted - (end - at.column);
  at.lineCells += cells + pad - (endCell - at.cell);
  at.column += length;
  at.cell += cells;
  if (at.lineCells < at.cell) at.lineCells = at.cell;
}

// Links a new last line where the old one was (after `previous`).
void LinkInPlaceOfLast(ConsoleRecord* console, LineNode* previous, LineNode* old, LineNode* node) {
  node->previous = previous;
  if (previous)
    previous->next = node;
  else
    console->firstLine = node;
  console->lastLine = node;
  IndexReplacedNode(console, old, node);
  ForgetFinger(console);
}

// A combining mark that follows the character which filled a line belongs on
// that line: the last complete line is replaced by one with the mark added.
// Returns false when that line has no room left for it.
bool AddToWrappedLine(ConsoleRecord* console, const char* bytes, LONG length) {
  LineNode* old = console->lastLine;
  if (!old || !old->complete) return false;
  const size_t kept = std::strlen(old->text);
  if (kept + static_cast<size_t>(length) > LongestLineBytes(console) + SequenceBytes(old->text, kept)) return false;
  const size_t style = old->styled ? TEXT_STYLE_BYTES : 0;
  LineNode* node = NewLineNode(console, kept + static_cast<size_t>(length) + style);
  std::memcpy(node->text, old->text, kept);
  std::memcpy(node->text + kept, bytes, static_cast<size_t>(length));
  std::memcpy(node->text + kept + length + 1, old->text + kept + 1, style);
  node->complete = 1;
  node->continues = old->continues;
  node->styled = old->styled;
  node->escapes = old->escapes;
  LinkInPlaceOfLast(console, old->previous, old, node);
  ReleaseLineNode(console, old);
  ConsoleWindow.DrawLine(console, RowOfLine(console, int64_t(console->lineCount) - 1), node);
  return true;
}

// One character as the store keeps it: at the write position, on a new line
// when it would not fit on this one, and ending the line when the line has
// reached its longest.
void StoreCharacter(ConsoleRecord* console, const char* bytes, LONG length, LONG cells, WritePosition& at,
                    LONG sequenceBytes = 0) {
  FitEditRoom(console);
  if (cells == 0 && at.wrapped && at.column == 0 && AddToWrappedLine(console, bytes, length)) {
    at.lineEnded = true;  // still at the start of a fresh line
    return;
  }
  at.lineEnded = false;
  at.wrapped = false;
  at.afterSequence = false;
  // (Overwriting never grows the line by more than the new character's
  // bytes: a space left in half a wide character replaces three bytes.)
  const bool noRoom = at.cell + cells > LongestLine(console) ||
                      static_cast<size_t>(console->editLength) - console->lineSequenceBytes +
                              static_cast<size_t>(length - sequenceBytes) >
                          LongestLineBytes(console) ||
                      console->lineSequenceBytes + static_cast<ULONG>(sequenceBytes) > SEQUENCE_ROOM;
  if (noRoom && console->editLength > 0) {
    WrapLine(console, at);
    at.lineEnded = false;
  }
  if (sequenceBytes > 0) {
    console->lineSequenceBytes += static_cast<ULONG>(sequenceBytes);
    FitEditRoom(console);
  }
  PlaceCharacter(console, bytes, length, cells, at);
  if (at.lineCells >= LongestLine(console)) {
    WrapLine(console, at);
    at.wrapped = true;
  }
}

}  // namespace

namespace line_store {

void GrowEditLine(ConsoleRecord* console, size_t needed) {
  console->editLine = static_cast<EditLine*>(ConsoleResize(console->editLine, NODE_HEADER + needed));
  std::memset(console->editLine->text + console->editRoom, 0, needed - console->editRoom);
  console->editRoom = static_cast<ULONG>(needed);
}

// A line ended because it reached the width limit (or its room): the next
// line goes on with what the client wrote, and is marked so (unless the
// commit cleared the lines: there is nothing for it to go on with).
void WrapLine(ConsoleRecord* console, WritePosition& at) {
  EndLine(console, at, true);
  if (!console->lastLine) console->editLine->continues = 0;
}

}  // namespace line_store

namespace {

// Releases every stored line; the list becomes empty.
void FreeLines(ConsoleRecord* console) {
  ReleaseAllLineNodes(console);
  ClearLineTimes(console);
  console->firstLine = nullptr;
  console->lastLine = nullptr;
  ForgetFinger(console);
}

}  // namespace

void InitLineStore(ConsoleRecord* console) {
  console->firstLine = nullptr;
  console->lastLine = nullptr;
  console->lineCount = 1;
  console->cursorLine = 1;
  console->topLine = 1;
  console->editLength = 0;
  console->echoPending = 0;
  console->editLine = static_cast<EditLine*>(ConsoleAlloc(NODE_HEADER + DEFAULT_EDIT_ROOM));
  console->editRoom = DEFAULT_EDIT_ROOM;
  // Shown as a line while an echo is pending, with whatever it holds.
  console->editLine->escapes = 1;
  console->heldCount = 0;
  console->lineWrapped = 0;
  console->writeColumn = 0;
  console->penStyle = TextStyle{};
  console->lineStartStyle = TextStyle{};
  console->penUnwritten = 0;
  console->lineDrawnEscape = 0;
  console->lineSequenceBytes = 0;
  console->heldSequence = nullptr;
  console->heldSequenceCount = 0;
  ForgetFinger(console);
}

void ResetTextStyle(ConsoleRecord* console) {
  console->penStyle = TextStyle{};
  // A line not begun yet starts in the default state too; text that goes on
  // a begun one is preceded by the reset.
  if (console->editLength == 0 && (!console->lastLine || console->lastLine->complete))
    console->lineStartStyle = TextStyle{};
  else
    console->penUnwritten = 1;
}

void ReleaseLineStore(ConsoleRecord* console) {
  FreeLines(console);
  ReleaseLineTimes(console);
  if (console->heldSequence) ConsoleFree(console->heldSequence);
  console->heldSequence = nullptr;
  console->heldSequenceCount = 0;
  if (console->editLine) ConsoleFree(console->editLine);
  console->editLine = nullptr;
  console->editRoom = 0;
}

size_t EditLineRoom(const ConsoleRecord* console) { return console->editRoom; }

namespace {

// The character at bytes[k] by the text rule, with the bytes a previous write
// held in front of it. Returns the bytes it takes from the input (0 when it
// is made of held bytes alone) and fills in the character; -1 when the input
// ends inside a sequence, whose bytes are then held for the next write.
struct Character {
  const char* bytes;
  LONG length;
  LONG cells;
  char joined[4];
};

LONG TakeCharacter(ConsoleRecord* console, const char* bytes, ULONG k, ULONG count, Character* out) {
  const ULONG left = count - k;
  const ULONG held = console->heldCount;
  int cells;
  if (held == 0) {
    int length = NextCharacter(bytes + k, left, &cells);
    if (length == 1 && left < 4 && Utf8SequenceCutShort(bytes + k, left)) {
      std::memcpy(console->heldBytes, bytes + k, left);
      console->heldCount = static_cast<UCHAR>(left);
      return -1;
    }
    *out = {bytes + k, length, cells, {}};
    return length;
  }
  const ULONG added = left < 4 - held ? left : 4 - held;
  std::memcpy(out->joined, console->heldBytes, held);
  std::memcpy(out->joined + held, bytes + k, added);
  int length = NextCharacter(out->joined, held + added, &cells);
  out->bytes = out->joined;
  if (length > static_cast<int>(held)) {
    console->heldCount = 0;
    out->length = length;
    out->cells = cells;
    return length - static_cast<LONG>(held);
  }
  if (added == left && Utf8SequenceCutShort(out->joined, held + added)) {
    std::memcpy(console->heldBytes, out->joined, held + added);
    console->heldCount = static_cast<UCHAR>(held + added);
    return -1;
  }
  // The held lead byte is a character of its own; the bytes held after it
  // are continuation bytes, which become characters of their own in turn.
  out->length = 1;
  out->cells = 1;
  std::memmove(console->heldBytes, console->heldBytes + 1, held - 1);
  console->heldCount = static_cast<UCHAR>(held - 1);
  return 0;
}

}  // namespace

void WriteText(ConsoleRecord* console, const char* bytes, ULONG count) {
  if (count == 0) return;
  LineTimesWrite arrival(console);  // the lines begun in this write share its time
  if (console->heldSequenceCount > 0) {
    // The sequence the last write ended inside of goes on in this one: the
    // two are taken as one write, so where a client's bytes were cut never
    // changes what a line holds.
    const ULONG held = console->heldSequenceCount;
    console->heldSequenceCount = 0;
    char* joined = static_cast<char*>(ConsoleAlloc(size_t(held) + count));
    std::memcpy(joined, console->heldSequence, held);
    std::memcpy(joined + held, bytes, count);
    WriteText(console, joined, held + count);
    ConsoleFree(joined);
    return;
  }
  FitEditRoom(console);

  WritePosition at;
  LineNode* last = console->lastLine;
  if (last && !last->complete) {
    // Continue the unfinished line on display. It came from the EditLine, so
    // it fits the room the EditLine has.
    size_t length = std::strlen(last->text);
    std::memcpy(console->editLine->text, last->text, length);
    at.column = static_cast<LONG>(length);
    if (console->editLength < at.column) console->editLength = at.column;
    // A carriage return left the write position inside the line: the write
    // goes on from there, as on a terminal.
    if (console->writeColumn > 0 && console->writeColumn - 1 <= at.column) at.column = console->writeColumn - 1;
  }
  if (console->editLength > 0) {
    console->lineSequenceBytes =
        static_cast<ULONG>(SequenceBytes(console->editLine->text, static_cast<size_t>(console->editLength)));
    FitEditRoom(console);
  } else {
    console->lineSequenceBytes = 0;
  }
  // The cells of the line so far; for one-byte text they are its bytes.
  at.lineCells =
      console->editLength == 0
          ? 0
          : static_cast<LONG>(TextUnitCells(console->editLine->text, static_cast<size_t>(console->editLength)));
  at.cell = at.column == console->editLength
                ? at.lineCells
                : static_cast<LONG>(TextUnitCells(console->editLine->text, static_cast<size_t>(at.column)));
  if (console->flags & CRF_CR_PENDING) {
    at.column = 0;
    at.cell = 0;
  }
  at.wrapped = console->lineWrapped && at.column == 0 && console->editLength == 0;

  ULONG k = 0;
  bool produced = false;  // a write whose bytes are all held shows nothing
  while (k < count || console->heldCount > 0) {
    char c = k < count ? bytes[k] : '\0';
    const bool producedBefore = produced;
    produced = true;
    if (k < count) console->flags &= static_cast<UCHAR>(~CRF_CR_PENDING);
    if (console->heldCount == 0 && c == ESCAPE) {
      const long length = ControlSequenceLength(bytes + k, count - k);
      if (length < 0) {  // the rest is held
        HoldSequence(console, bytes + k, count - k);
        produced = producedBefore;
        break;
      }
      if (length > 0) {
        StoreSequence(console, bytes + k, static_cast<LONG>(length), at);
        k += static_cast<ULONG>(length);
        continue;
      }
      // No sequence: the ESC is a character of its own. At the line's end
      // the bytes that follow it come after it, as they came; put over old
      // text it takes the terminator that keeps it drawn.
      if (at.column == console->editLength) {
        StoreCharacter(console, "\x1b", 1, 1, at);
        if (!at.lineEnded) console->lineDrawnEscape = 1;
      } else {
        StoreCharacter(console, DRAWN_ESCAPE, 3, 1, at, 2);
      }
      ++k;
      continue;
    }
    if (console->heldCount == 0) {
      switch (c) {
        case '\t': {
          KeepDrawnEscapes(console, at);
          LONG spaces = TAB_WIDTH - at.lineCells % TAB_WIDTH;
          for (LONG n = 0; n < spaces; ++n) StoreCharacter(console, " ", 1, 1, at);
          ++k;
          continue;
        }
        case '\f': {
          // (Without rows nothing ends, and the text goes on after it.)
          KeepDrawnEscapes(console, at);
          LONG feeds = console->rows;
          for (LONG r = 0; r < feeds; ++r) EndLine(console, at);
          ++k;
          continue;
        }
        case '\r':
          at.lineEnded = false;
          at.wrapped = false;
          at.afterSequence = false;
          console->flags |= CRF_CR_PENDING;
          at.column = 0;
          at.cell = 0;
          ++k;
          continue;
        case '\n':
          EndLine(console, at);
          ++k;
          continue;
        default: break;
      }
      if (at.column == console->editLength) {
        // Characters at the end of the line are stored as a run, up to the
        // next byte handled apart, a sequence cut short, or the character at
        // which the line wraps; anything else is left to StoreCharacter.
        if (console->penUnwritten) [[unlikely]]
          at.column += WritePenAtEnd(console);
        const LONG wrapAt = LongestLine(console);
        const ULONG byteRoom =
            static_cast<ULONG>(LongestLineBytes(console) + console->lineSequenceBytes - static_cast<size_t>(at.column));
        ULONG end = k;
        LONG cells = at.cell;
        while (end < count && cells < wrapAt) {
          // One-byte characters first, as many as fit.
          uint64_t most = std::min(uint64_t(end) + uint64_t(wrapAt - cells), uint64_t(k) + byteRoom);
          ULONG ascii = end;
          const uint64_t limit = std::min(uint64_t(count), most);
          // Eight at a time while none is a control byte or above 0x7F.
          while (ascii + 8 <= limit) {
            uint64_t word;
            std::memcpy(&word, bytes + ascii, sizeof word);
            if (((word - 0x2020202020202020ull) | word) & 0x8080808080808080ull) break;
            ascii += 8;
          }
          while (ascii < limit && IsOrdinary(bytes[ascii])) ++ascii;
          cells += static_cast<LONG>(ascii - end);
          end = ascii;
          if (end >= count || cells >= wrapAt || static_cast<unsigned char>(bytes[end]) < 0x80) break;
          int width;
          const ULONG length = static_cast<ULONG>(NextCharacter(bytes + end, count - end, &width));
          if (length == 1 && count - end < 4 && Utf8SequenceCutShort(bytes + end, count - end)) break;
          if (cells + width > wrapAt || end - k + length > byteRoom) break;
          if (width == 0 && end == k && at.wrapped) break;
          end += length;
          cells += width;
        }
        if (end > k) {
          FitEditRoom(console);
          const LONG run = static_cast<LONG>(end - k);
          std::memcpy(console->editLine->text + at.column, bytes + k, static_cast<size_t>(run));
          at.column += run;
          at.cell = cells;
          console->editLength = at.column;
          at.lineCells = at.cell;
          at.lineEnded = false;
          at.wrapped = false;
          at.afterSequence = false;
          if (at.lineCells >= wrapAt) {
            WrapLine(console, at);
            at.wrapped = true;
          }
          k = end;
          continue;
        }
      }
    }
    Character character;
    LONG taken = TakeCharacter(console, bytes, k, count, &character);
    if (taken < 0) {  // the rest is held
      produced = producedBefore;
      break;
    }
    StoreCharacter(console, character.bytes, character.length, character.cells, at);
    k += static_cast<ULONG>(taken);
  }
  console->lineWrapped = at.wrapped ? 1 : 0;
  if (!at.lineEnded && produced) ShowPartialLine(console);
  console->writeColumn = !at.lineEnded && at.column < console->editLength ? at.column + 1 : 0;
}

void CommitLine(ConsoleRecord* console) {
  // The line ends in the pen the next one starts in, so that its stored
  // bytes (Save As) colour what follows as the window does; the line is
  // stored up to a zero byte in it, so the sequence goes there.
  if (console->penUnwritten) {
    console->editLength = static_cast<LONG>(strnlen(console->editLine->text, static_cast<size_t>(console->editLength)));
    console->lineSequenceBytes =
        static_cast<ULONG>(SequenceBytes(console->editLine->text, size_t(console->editLength)));
    WritePenAtEnd(console);
  }
  LineNode* last = console->lastLine;
  if (last && !last->complete) {
    ReplaceLastNode(console);
    console->lastLine->complete = 1;
    console->editLength = 0;
  } else {
    AppendCompleteNode(console);
  }
  console->echoPending = 0;
  console->editLine->continues = 0;
  // The next line starts where this one left the client's colours.
  console->lineSequenceBytes = 0;
  console->lineStartStyle = console->penStyle;
  console->penUnwritten = 0;
  console->lineDrawnEscape = 0;
  console->writeColumn = 0;
  CountLine(console);
}

void AppendNode(ConsoleRecord* console) {
  LineNode* node = NodeFromEditLine(console);
  console->editLength = 0;
  console->lineSequenceBytes = 0;
  node->previous = console->lastLine;
  if (console->lastLine)
    console->lastLine->next = node;
  else
    console->firstLine = node;
  console->lastLine = node;
  IndexAppendedNode(console, node);
  NoteLineArrival(console);
  ForgetFinger(console);
}

void ReplaceLastNode(ConsoleRecord* console) {
  // Released first: the new node then takes the same room.
  LineNode* old = console->lastLine;
  LineNode* previous = old->previous;
  ReleaseLineNode(console, old);
  LineNode* node = NodeFromEditLine(console);
  LinkInPlaceOfLast(console, previous, old, node);
  ConsoleWindow.DrawLine(console, RowOfLineInProgress(console), node);
}

void AppendCompleteNode(ConsoleRecord* console) {
  AppendNode(console);
  console->lastLine->complete = 1;
  ConsoleWindow.DrawLine(console, RowOfLineInProgress(console), console->lastLine);
}

void ShowPartialLine(ConsoleRecord* console) {
  if (!console->lastLine || console->lastLine->complete) {
    LONG length = console->editLength;
    ULONG sequences = console->lineSequenceBytes;
    AppendCompleteNode(console);
    console->editLength = length;
    console->lineSequenceBytes = sequences;
  } else {
    ReplaceLastNode(console);
  }
  console->lastLine->complete = 0;
}

void CountLine(ConsoleRecord* console) {
  ++console->lineCount;
  if (console->lineCount > LinesBetweenClears) {
    ClearLines(console);
    // The rows still show the lines just released (the line just committed
    // among them): blanked, the window shows what the store holds, as Copy
    // and Save As give it.
    for (LONG row = 1; row < console->rows; ++row) ConsoleWindow.DrawRow(console, row, "");
    return;
  }
  int64_t d = static_cast<int64_t>(console->lineCount) - console->topLine;
  if (d < console->rows && !console->holdView) {
    ++console->cursorLine;
    if (d == console->rows - 1) {
      ++console->topLine;
      ConsoleWindow.ScrollRows(console, 1);
    }
  }
  ConsoleWindow.UpdateScrollBar(console);
}

void ClearLines(ConsoleRecord* console) {
  // A selection goes with the lines it was on, and so does the place of
  // the last click.
  console->selection.shown = 0;
  console->selection.anchorLine = 0;
  FreeLines(console);
  ++console->clearCount;
  console->holdView = 0;  // the line it held is gone
  console->editLength = 0;
  console->lineSequenceBytes = 0;
  console->writeColumn = 0;
  console->editLine->continues = 0;  // nothing left for it to go on with
  console->lineStartStyle = console->penStyle;
  console->penUnwritten = 0;
  console->lineDrawnEscape = 0;
  console->lineCount = 1;
  console->topLine = 1;
  console->cursorLine = 1;
  ConsoleWindow.UpdateScrollBar(console);
}

LineNode* FindLine(ConsoleRecord* console, LONG n) {
  if (n < 1) return nullptr;
  ULONG wanted = static_cast<ULONG>(n);
  if (wanted == console->lineCount && console->echoPending) return console->editLine;
  ULONG count = NodeCount(console);
  if (wanted > count) return nullptr;

  // Walk from whichever known node is nearest: the first line, the last line,
  // an indexed line or the line found last time. Paging and repainting ask
  // for lines next to each other, so the walk is usually a step or two; a
  // jump anywhere walks at most half the index spacing.
  LineNode* node = console->firstLine;
  ULONG number = 1;
  ULONG distance = wanted - 1;
  auto consider = [&](LineNode* from, ULONG at) {
    ULONG away = at > wanted ? at - wanted : wanted - at;
    if (from && away < distance) {
      node = from;
      number = at;
      distance = away;
    }
  };
  consider(console->lastLine, count);
  unsigned long indexed = 0;
  LineNode* near = IndexedNodeNear(console, wanted, &indexed);
  consider(near, static_cast<ULONG>(indexed));
  consider(console->fingerLine, console->fingerNumber);
  while (number < wanted) {
    node = node->next;
    ++number;
  }
  while (number > wanted) {
    node = node->previous;
    --number;
  }
  console->fingerLine = node;
  console->fingerNumber = wanted;
  return node;
}

ULONG LinesToShow(const ConsoleRecord* console) { return console->lineCount + (console->echoPending ? 1 : 0); }

LONG EchoInput(ConsoleRecord* console, const char* bytes, LONG count, int commit) {
  FitEditRoom(console);
  console->echoPending = 1;
  console->lineWrapped = 0;
  console->writeColumn = 0;
  // The sequences the line holds with the input mark the lines it ends.
  auto countSequences = [&] {
    const char* text = console->editLine->text;
    const size_t length = static_cast<size_t>(console->editLength);
    console->lineSequenceBytes =
        length > 0 && std::memchr(text, ESCAPE, length) ? static_cast<ULONG>(SequenceBytes(text, length)) : 0;
  };
  LONG i = console->editLength;
  LONG cells = static_cast<LONG>(TextUnitCells(console->editLine->text, static_cast<size_t>(i)));
  bool wrappedNow = false;
  bool wrappedAtAll = false;
  LONG k = 0;
  while (k < count) {
    int width;
    const LONG length = NextCharacter(bytes + k, static_cast<size_t>(count - k), &width);
    wrappedNow = false;
    const LONG longest = LongestLine(console);
    const bool full = cells >= longest || (i > 0 && cells + width > longest) ||
                      static_cast<size_t>(i + length) > LongestLineBytes(console) + console->lineSequenceBytes;
    if (full) {
      console->editLine->text[i] = '\0';
      console->editLength = i;
      countSequences();
      CommitLine(console);
      if (console->lastLine) console->editLine->continues = 1;
      i = 0;
      cells = 0;
      wrappedNow = true;
      wrappedAtAll = true;
    }
    FitEditRoom(console);
    std::memcpy(console->editLine->text + i, bytes + k, static_cast<size_t>(length));
    i += length;
    cells += width;
    k += length;
  }
  console->editLine->text[i] = '\0';
  if (!commit || wrappedNow) {
    ConsoleWindow.DrawRow(console, RowOfLineInProgress(console), console->editLine->text);
    return wrappedAtAll ? i : -1;
  }
  console->editLength = i;
  countSequences();
  CommitLine(console);
  return i;
}

void FitCursorLine(ConsoleRecord* console, LONG newRows) {
  // A view that shows its line in progress in a drawn row follows the output
  // (CountLine scrolls it). It goes on following at the new size: when the
  // line in progress would fall below the last drawn row, the top line moves
  // down so that it stands there. A view with no drawn row (a minimised one)
  // follows with its top line just past the line in progress, where CountLine
  // keeps it, and shows its last lines again when it gets its rows back.
  const int64_t inProgress = static_cast<int64_t>(console->lineCount) - console->topLine;
  const LONG oldRows = console->rows;
  const bool following = inProgress <= oldRows - 2 && inProgress >= std::min<int64_t>(0, oldRows - 2);
  if (following && (inProgress > newRows - 2 || inProgress < 0)) {
    const int64_t top = static_cast<int64_t>(console->lineCount) - newRows + 2;
    console->topLine = static_cast<LONG>(std::max<int64_t>(1, top));
    if (console->cursorLine > static_cast<int64_t>(console->lineCount))
      console->cursorLine = static_cast<LONG>(console->lineCount);
  }
  // Wrapping 32-bit arithmetic: a cursor line above the top line counts as
  // far off, like one below the bottom.
  uint32_t offset = static_cast<uint32_t>(console->cursorLine) - static_cast<uint32_t>(console->topLine);
  if (offset >= static_cast<uint32_t>(newRows))
    console->cursorLine =
        static_cast<LONG>(static_cast<uint32_t>(console->topLine) + static_cast<uint32_t>(newRows) - 1u);
}
