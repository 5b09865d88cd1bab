// What the line store's files share while a write is stored: the write
// position on the line in progress, the bounds of a line, and the steps the
// character path and the control-sequence path call in each other.
#pragma once

#include <cstddef>

#include "console/console_record.h"
#include "console/control_sequence.h"

namespace line_store {

constexpr size_t BYTES_PER_CELL = 8;
// Room for the control sequences of a line, beside its characters: cells in
// several colours each, and a hyperlink or two.
constexpr size_t SEQUENCE_ROOM = 4 * STRING_SEQUENCE_BOUND;

// The most cells a line may take before it wraps; with a width limit of 3
// or less every character still ends its line, so the line holds one.
inline LONG LongestLine(const ConsoleRecord* console) { return console->widthLimit > 3 ? console->widthLimit - 2 : 1; }

// The most bytes a line may hold: room for characters of four bytes in every
// cell, and for combining marks on them. A line that would pass it wraps, so
// that a stream of combining marks alone cannot grow one line without end.
inline size_t LongestLineBytes(const ConsoleRecord* console) {
  return BYTES_PER_CELL * static_cast<size_t>(LongestLine(console));
}

// Gives the EditLine `needed` bytes of text room, the new bytes zero.
void GrowEditLine(ConsoleRecord* console, size_t needed);

// Makes the EditLine hold the longest line the current width limit allows,
// plus its terminator. The view raises the width limit whenever the console
// grows wider, without telling the store, so each write and echo checks it
// on entry, and again before every character stored: a call out to the view
// in the middle of a write may have raised it.
inline void FitEditRoom(ConsoleRecord* console) {
  size_t needed = LongestLineBytes(console) + console->lineSequenceBytes + 1;
  if (needed > console->editRoom) [[unlikely]]
    GrowEditLine(console, needed);
}

// Where a write stands on the line in progress: the byte at which the next
// character goes and its cell, and the cells of the whole EditLine text.
struct WritePosition {
  LONG column = 0;  // bytes
  LONG cell = 0;
  LONG lineCells = 0;
  bool lineEnded = false;
  bool wrapped = false;        // the last character stored filled its line
  bool afterSequence = false;  // the last thing stored inside the line was a sequence
};

// A line ended because it reached the width limit (or its room): the next
// line goes on with what the client wrote, and is marked so.
void WrapLine(ConsoleRecord* console, WritePosition& at);

// An ESC that starts no sequence is drawn, and stored as it came while the
// bytes after it are those that followed it. Where other bytes are to go
// after it (a tab's spaces, an overwrite, an erase), it is kept drawn by a
// string terminator put after it, which takes no cell: this form.
constexpr char DRAWN_ESCAPE[] = "\x1b\x1b\\";
// Puts the terminator after each ESC of the EditLine's text drawn as a
// character that has none, when lineDrawnEscape says there may be one; the
// write position moves with the bytes.
void KeepDrawnEscapes(ConsoleRecord* console, WritePosition& at);

// The state the EditLine's text is drawn in at byte `column`: the line's
// start state and the SGR sequences before it.
TextStyle StyleAt(const ConsoleRecord* console, LONG column);
// When the pen may differ from the state the EditLine's text ends in, writes
// the sequence that sets it at the end (room allowing) and gives its bytes.
LONG WritePenAtEnd(ConsoleRecord* console);
// Puts a character of one or more cells over the cells at the write position
// inside the line, drawn in the client's pen; what it does not cover keeps
// the colours it had. SGR sequences are written before and after it as
// needed, the ones it makes useless removed. Needs room for two
// STYLE_CHANGE_ROOM sequences among the line's sequences.
void OverwriteInPen(ConsoleRecord* console, const char* bytes, LONG length, LONG cells, WritePosition& at);

// A complete sequence taken from the input: it sets the client's colour
// state, an erase in line acts on the line, and its bytes are kept at the
// write position, taking no cell (an SGR one only at the line's end).
void StoreSequence(ConsoleRecord* console, const char* bytes, LONG length, WritePosition& at);
// The start of a sequence that the write ends inside of: kept until the next
// write completes it (or shows it to be none).
void HoldSequence(ConsoleRecord* console, const char* bytes, ULONG count);

}  // namespace line_store
