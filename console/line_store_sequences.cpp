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
  if (mode == 0 || mode == 2) {
    console->editLength = at.column > console->editLength ? console->editLength : at.column;
    at.lineCells = at.cell;
  }
  console->lineSequenceBytes =
      static_cast<ULONG>(SequenceBytes(text, static_cast<size_t>(console->editLength)));
}

}  // namespace

// A complete sequence taken from the input: it sets the client's colour
// state, an erase in line acts on the line, and its bytes are kept at the
// write position, taking no cell. Inside the line (after a carriage return)
// the sequences written in one place replace those that stood there, so
// that a line rewritten again and again does not grow.
void StoreSequence(ConsoleRecord* console, const char* bytes, LONG length, WritePosition& at) {
  ApplySequenceStyle(&console->penStyle, bytes, static_cast<size_t>(length));
  const int erase = EraseInLineMode(bytes, static_cast<size_t>(length));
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
    EraseBytes(console, at.column, end);
    console->lineSequenceBytes -= static_cast<ULONG>(end - at.column);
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
  if (!console->heldSequence)
    console->heldSequence = static_cast<char*>(ConsoleAlloc(STRING_SEQUENCE_BOUND));
  std::memcpy(console->heldSequence, bytes, count);
  console->heldSequenceCount = count;
}

}  // namespace line_store
