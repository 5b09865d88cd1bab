// Cell widths of characters (a table generated at build time from the
// Unicode data: cmake/GenCharWidths.cpp), cut sequences at the end of a
// write, and the cells of a text.
#include <algorithm>

#include "char_width_table.h"
#include "codepage437.h"

// Two loads: the line store counts the cells of every character it stores.
int CharacterCells(uint32_t codepoint) {
  if (codepoint < 0x300) return 1;  // Latin, with nothing wide or combining
  if (codepoint > 0x10FFFF) return 1;
  const uint8_t* block = kCellBlocks[kCellBlockOf[codepoint >> 8]];
  return (block[(codepoint & 0xFF) >> 2] >> (2 * (codepoint & 3))) & 3;
}

bool Utf8SequenceCutShort(const char* bytes, size_t count) {
  if (count == 0 || count > 3) return false;
  // Padding the cut sequence with the smallest continuation byte makes it
  // whole exactly when the bytes so far are a valid beginning: the second
  // byte's range is what the lead byte allows, later ones are continuations.
  char padded[4];
  std::copy(bytes, bytes + count, padded);
  std::fill(padded + count, padded + 4, '\x80');
  uint32_t codepoint;
  int length = Utf8SequenceAt(padded, 4, &codepoint);
  if (length > static_cast<int>(count)) return true;
  if (length == 0 && count == 1) {
    // A lead byte whose second byte may not be 0x80 (E0, F0) needs its own
    // smallest second byte.
    auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead == 0xE0) padded[1] = '\xA0';
    if (lead == 0xF0) padded[1] = '\x90';
    return Utf8SequenceAt(padded, 4, &codepoint) > 1;
  }
  return false;
}

long TextCells(const char* bytes, size_t count) {
  long cells = 0;
  size_t i = 0;
  while (i < count) {
    int width;
    i += static_cast<size_t>(NextCharacter(bytes + i, count - i, &width));
    cells += width;
  }
  return cells;
}
