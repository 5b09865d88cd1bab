// The control sequences of a write as the line store keeps them: SGR sets
// the client's colour state, erase in line acts on the line being built, and
// every complete sequence is kept in the text at the write position, taking
// no cell; one cut at the end of a write is held for the next.
#include <cstring>

#include "console/control_sequence.h"
#include "console/line_store_edit.h"
#include "console/memory.h"
#include "console/text_style.h"

namespace line_store {

namespace {

// Removes the bytes [from, to) of the EditLine's text.
void EraseBytes(ConsoleRecord* console, LONG from, LONG to) {
  char* text = console->editLine->text;
  std::memmove(text + from, text + to, static_cast<size_t>(console->editLength - to));
  console->editLength -= to - from;
}

// Erase in line, on the line being built: 0 from the write position to the
// end (characters and the sequences among them), 1 the cells from the start
// up to and including the one at the write position (blanked, so what
// follows keeps its cells; the sequences stay), 2 both.
void EraseInLine(ConsoleRecord* console, int mode, WritePosition& at) {
  char* text = console->editLine->text;
  if (mode >= 1) {
    // The characters that start in cells 0 to at.cell become spaces; the
    // byte count never grows (a space is one byte, each character at least one).
    LONG read = 0, write = 0, cell = 0, column = -1;
    while (read < console->editLength) {
      if (read == at.column) column = write;
      int width;
      bool sequence;
      const int next = NextTextUnit(text + read, static_cast<size_t>(console->editLength - read), &width, &sequence);
      if (!sequence && cell > at.cell) break;
      if (sequence) {
        std::memmove(text + write, text + read, static_cast<size_t>(next));
        write += next;
      } else {
        std::memset(text + write, ' ', static_cast<size_t>(width));
        write += width;
      }
      read += next;
      cell += width;
    }
    if (column < 0) column = at.column - (read - write);
    EraseBytes(console, write, read);
    at.column = column;
  }
  if ((mode == 0 || mode == 2) && at.column < console->editLength) {
    // The state the text ends in may be another now.
    console->editLength = at.column;
    console->penUnwritten = 1;
  }
  if (mode == 0 || mode == 2) at.lineCells = at.cell;
  console->lineSequenceBytes = static_cast<ULONG>(SequenceBytes(text, static_cast<size_t>(console->editLength)));
}

// Removes the SGR sequences among the sequences [from, to) of the EditLine's
// text and gives where the rest of them now end.
LONG DropStyleSequences(ConsoleRecord* console, LONG from, LONG to) {
  char* text = console->editLine->text;
  LONG read = from, write = from;
  while (read < to) {
    const long length = ControlSequenceLength(text + read, static_cast<size_t>(console->editLength - read));
    if (!IsStyleSequence(text + read, static_cast<size_t>(length))) {
      std::memmove(text + write, text + read, static_cast<size_t>(length));
      write += static_cast<LONG>(length);
    }
    read += static_cast<LONG>(length);
  }
  EraseBytes(console, write, to);
  return write;
}

// Writes the sequence that takes `from` to `to` at byte `column` and gives
// its bytes; the EditLine has room for it.
LONG InsertStyleChange(ConsoleRecord* console, LONG column, const TextStyle& from, const TextStyle& to) {
  char change[STYLE_CHANGE_ROOM];
  const LONG length = static_cast<LONG>(StyleChange(from, to, change));
  char* text = console->editLine->text;
  std::memmove(text + column + length, text + column, static_cast<size_t>(console->editLength - column));
  std::memcpy(text + column, change, static_cast<size_t>(length));
  console->editLength += length;
  return length;
}

// The end of the run of sequences at byte `from`, with `style` taken
// through the SGR ones among them.
LONG SkipSequences(const char* text, LONG from, LONG edit, TextStyle* style) {
  while (from < edit) {
    int width;
    bool sequence;
    const int next = NextTextUnit(text + from, static_cast<size_t>(edit - from), &width, &sequence);
    if (!sequence) break;
    ApplySequenceStyle(style, text + from, static_cast<size_t>(next));
    from += next;
  }
  return from;
}

bool IsTerminator(const char* text, LONG at, LONG edit) {
  return at + 1 < edit && text[at] == ESCAPE && text[at + 1] == '\\';
}

}  // namespace

void KeepDrawnEscapes(ConsoleRecord* console, WritePosition& at) {
  if (!console->lineDrawnEscape) return;
  console->lineDrawnEscape = 0;
  LONG& edit = console->editLength;
  for (LONG i = 0; i < edit;) {
    char* text = console->editLine->text;
    const void* escape = std::memchr(text + i, ESCAPE, static_cast<size_t>(edit - i));
    if (!escape) break;
    i = static_cast<LONG>(static_cast<const char*>(escape) - text);
    const long length = ControlSequenceLength(text + i, static_cast<size_t>(edit - i));
    if (length > 0) {
      i += static_cast<LONG>(length);
      continue;
    }
    ++i;
    if (IsTerminator(text, i, edit)) continue;
    // (Past the room for sequences if need be: two bytes a cell at most.)
    const size_t needed = static_cast<size_t>(edit) + 3;
    if (needed > console->editRoom) GrowEditLine(console, needed);
    text = console->editLine->text;
    std::memmove(text + i + 2, text + i, static_cast<size_t>(edit - i));
    std::memcpy(text + i, DRAWN_ESCAPE + 1, 2);
    edit += 2;
    console->lineSequenceBytes += 2;
    if (at.column >= i) at.column += 2;
    i += 2;
  }
  FitEditRoom(console);
}

TextStyle StyleAt(const ConsoleRecord* console, LONG column) {
  TextStyle style = console->lineStartStyle;
  const char* text = console->editLine->text;
  const LONG edit = console->editLength;
  LONG at = 0;
  while (at < column) {
    const void* escape = std::memchr(text + at, ESCAPE, static_cast<size_t>(column - at));
    if (!escape) break;
    at = static_cast<LONG>(static_cast<const char*>(escape) - text);
    const long length = ControlSequenceLength(text + at, static_cast<size_t>(edit - at));
    if (length <= 0) {
      ++at;
      continue;
    }
    ApplySequenceStyle(&style, text + at, static_cast<size_t>(length));
    at += static_cast<LONG>(length);
  }
  return style;
}

LONG WritePenAtEnd(ConsoleRecord* console) {
  console->penUnwritten = 0;
  char change[STYLE_CHANGE_ROOM];
  const size_t length = StyleChange(StyleAt(console, console->editLength), console->penStyle, change);
  if (length == 0 || console->lineSequenceBytes + length > SEQUENCE_ROOM) return 0;
  console->lineSequenceBytes += static_cast<ULONG>(length);
  FitEditRoom(console);
  std::memcpy(console->editLine->text + console->editLength, change, length);
  console->editLength += static_cast<LONG>(length);
  return static_cast<LONG>(length);
}

void OverwriteInPen(ConsoleRecord* console, const char* bytes, LONG length, LONG cells, WritePosition& at) {
  // Room for the character, a space left in half a wide character and the
  // two sequences, whatever is removed.
  const size_t most = static_cast<size_t>(console->editLength + length + 1) + 2 * STYLE_CHANGE_ROOM + 1;
  if (most > console->editRoom) GrowEditLine(console, most);
  char* text = console->editLine->text;
  LONG& edit = console->editLength;
  const TextStyle pen = console->penStyle;

  // The character goes after the run of sequences at the write position:
  // in the state they give when that is the pen, else in the pen set after
  // the run's other sequences (its SGR ones would set nothing).
  const TextStyle atWrite = StyleAt(console, at.column);
  TextStyle old = atWrite;  // the old text's state, from the character on
  LONG column = SkipSequences(text, at.column, edit, &old);
  if (!(old == pen)) {
    column = DropStyleSequences(console, at.column, column);
    column += InsertStyleChange(console, column, atWrite, pen);
  }

  // The units the character covers, [column, end): whole characters, with
  // the combining marks on the last and a drawn ESC's terminator. The other
  // sequences among them (not SGR: their state is taken on) are kept after it.
  LONG end = column;
  LONG endCell = at.cell;
  LONG kept = 0;
  bool escape = false;  // the unit before was a drawn ESC
  while (end < edit && (endCell < at.cell + cells || (escape && IsTerminator(text, end, edit)))) {
    int width;
    bool sequence;
    const int next = NextTextUnit(text + end, static_cast<size_t>(edit - end), &width, &sequence);
    if (sequence) {
      ApplySequenceStyle(&old, text + end, static_cast<size_t>(next));
      if (!IsStyleSequence(text + end, static_cast<size_t>(next)) && !(escape && next == 2 && text[end + 1] == '\\')) {
        std::memmove(text + column + kept, text + end, static_cast<size_t>(next));
        kept += next;
      }
    }
    escape = !sequence && next == 1 && text[end] == ESCAPE;
    end += next;
    endCell += width;
  }
  while (end < edit) {
    int width;
    bool sequence;
    const int next = NextTextUnit(text + end, static_cast<size_t>(edit - end), &width, &sequence);
    if (width != 0 || sequence) break;
    end += next;
  }
  const LONG pad = endCell > at.cell + cells ? endCell - (at.cell + cells) : 0;
  const LONG inserted = length + kept + pad;
  std::memmove(text + column + inserted, text + end, static_cast<size_t>(edit - end));
  std::memmove(text + column + length, text + column, static_cast<size_t>(kept));
  std::memcpy(text + column, bytes, static_cast<size_t>(length));
  std::memset(text + column + length + kept, ' ', static_cast<size_t>(pad));
  edit += inserted - (end - column);

  // The character that follows keeps its state: when the run of sequences
  // before it does not give it from the pen, its SGR ones make way for one
  // that does. With no character after it, the line now ends in the pen
  // where its text said otherwise; the line's end says so (WritePenAtEnd).
  const LONG after = column + inserted;
  TextStyle wanted = old;
  TextStyle fromPen = pen;
  const LONG runEnd = SkipSequences(text, after, edit, &wanted);
  SkipSequences(text, after, edit, &fromPen);
  if (runEnd == edit) {
    console->penUnwritten = 1;
  } else if (!(fromPen == wanted)) {
    const LONG rest = DropStyleSequences(console, after, runEnd);
    InsertStyleChange(console, rest, pen, wanted);
  }

  console->lineSequenceBytes = static_cast<ULONG>(SequenceBytes(text, static_cast<size_t>(edit)));
  at.lineCells += cells + pad - (endCell - at.cell);
  at.column = column + length;
  at.cell += cells;
  if (at.lineCells < at.cell) at.lineCells = at.cell;
}

// A complete sequence taken from the input: it sets the client's colour
// state, an erase in line acts on the line, and its bytes are kept at the
// write position, taking no cell. An SGR one inside the line (after a
// carriage return) only sets the pen: the text there keeps its colours,
// and what is written over it takes the pen (OverwriteInPen). Inside the
// line the other sequences written in one place replace those that stood
// there, so that a line rewritten again and again does not grow.
void StoreSequence(ConsoleRecord* console, const char* bytes, LONG length, WritePosition& at) {
  const bool style = IsStyleSequence(bytes, static_cast<size_t>(length));
  const int erase = style ? -1 : EraseInLineMode(bytes, static_cast<size_t>(length));
  if (at.column < console->editLength || erase >= 0) KeepDrawnEscapes(console, at);
  if (style && at.column < console->editLength) {
    ApplySequenceStyle(&console->penStyle, bytes, static_cast<size_t>(length));
    console->penUnwritten = 1;
    return;
  }
  if (style && console->penUnwritten) at.column += WritePenAtEnd(console);
  ApplySequenceStyle(&console->penStyle, bytes, static_cast<size_t>(length));
  if (erase >= 0) EraseInLine(console, erase, at);
  char* text = console->editLine->text;
  if (at.column < console->editLength && !at.afterSequence) {
    LONG end = at.column;
    while (end < console->editLength) {
      int width;
      bool sequence;
      const int next = NextTextUnit(text + end, static_cast<size_t>(console->editLength - end), &width, &sequence);
      if (!sequence) break;
      end += next;
    }
    // The SGR ones stay: the text after them is drawn in their state.
    LONG read = at.column, write = at.column;
    while (read < end) {
      const int next = static_cast<int>(ControlSequenceLength(text + read, static_cast<size_t>(end - read)));
      if (IsStyleSequence(text + read, static_cast<size_t>(next))) {
        std::memmove(text + write, text + read, static_cast<size_t>(next));
        write += next;
      }
      read += next;
    }
    EraseBytes(console, write, end);
    console->lineSequenceBytes -= static_cast<ULONG>(end - write);
  }
  if (console->lineSequenceBytes + static_cast<ULONG>(length) > SEQUENCE_ROOM && console->editLength > 0) {
    WrapLine(console, at);
    at.lineEnded = false;
  }
  console->lineSequenceBytes += static_cast<ULONG>(length);
  FitEditRoom(console);
  text = console->editLine->text;
  std::memmove(text + at.column + length, text + at.column, static_cast<size_t>(console->editLength - at.column));
  std::memcpy(text + at.column, bytes, static_cast<size_t>(length));
  console->editLength += length;
  at.column += length;
  at.lineEnded = false;
  at.wrapped = false;
  at.afterSequence = at.column < console->editLength;
}

// The start of a sequence that the write ends inside of: kept until the next
// write completes it (or shows it to be none).
void HoldSequence(ConsoleRecord* console, const char* bytes, ULONG count) {
  if (!console->heldSequence) console->heldSequence = static_cast<char*>(ConsoleAlloc(STRING_SEQUENCE_BOUND));
  std::memcpy(console->heldSequence, bytes, count);
  console->heldSequenceCount = count;
}

}  // namespace line_store
