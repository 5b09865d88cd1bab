// Cell widths of characters (tables generated from the Unicode data), cut
// sequences at the end of a write, and the cells of a text.
#include <algorithm>
#include <array>

#include "pmgpi/char_width_table.h"
#include "codepage437.h"

namespace {

template <size_t N>
bool InRanges(const CodeRange (&ranges)[N], uint32_t codepoint) {
  const CodeRange* end = ranges + N;
  const CodeRange* found =
      std::upper_bound(ranges, end, codepoint, [](uint32_t c, const CodeRange& r) { return c < r.first; });
  return found != ranges && codepoint <= found[-1].last;
}

int CellsFromRanges(uint32_t codepoint) {
  if (InRanges(kZeroWidth, codepoint)) return 0;
  if (codepoint >= 0x1100 && InRanges(kDoubleWidth, codepoint)) return 2;
  return 1;
}

// The widths of the Basic Multilingual Plane, two bits a character, made
// from the ranges once: text is mostly there, and a lookup is one load.
struct BmpWidths {
  std::array<uint8_t, 0x10000 / 4> packed{};
  BmpWidths() {
    for (uint32_t c = 0; c < 0x10000; ++c)
      packed[c / 4] = static_cast<uint8_t>(packed[c / 4] | (CellsFromRanges(c) << (2 * (c % 4))));
  }
  int operator[](uint32_t c) const { return (packed[c / 4] >> (2 * (c % 4))) & 3; }
};

}  // namespace

int CharacterCells(uint32_t codepoint) {
  if (codepoint < 0x300) return 1;  // Latin, with nothing wide or combining
  static const BmpWidths bmp;
  if (codepoint < 0x10000) return bmp[codepoint];
  return CellsFromRanges(codepoint);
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
