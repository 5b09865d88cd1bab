// Finding where an ECMA-48 control sequence ends, and the text without them.
#include "console/control_sequence.h"

#include <cstring>

namespace {

constexpr char BELL = '\x07';

bool IsParameter(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool IsIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x2F; }

// A result for a sequence still open after `seen` bytes: cut short while the
// bound leaves room for more, no sequence once it is reached.
long Open(size_t seen, size_t bound) { return seen < bound ? -1 : 0; }

// CSI: ESC [ then parameter bytes, intermediate bytes, and one final byte.
long CsiLength(const unsigned char* b, size_t length) {
  size_t i = 2;
  while (i < length && i < CSI_SEQUENCE_BOUND && IsParameter(b[i])) ++i;
  while (i < length && i < CSI_SEQUENCE_BOUND && IsIntermediate(b[i])) ++i;
  if (i >= CSI_SEQUENCE_BOUND) return 0;
  if (i >= length) return -1;
  return b[i] >= 0x40 && b[i] <= 0x7E ? static_cast<long>(i + 1) : 0;
}

// OSC and the string forms: any bytes but a line feed or a zero byte (which
// ends the text a line keeps), up to the string terminator ESC \ (or BEL,
// for OSC). An ESC that starts anything else ends the string without a
// terminator, so it is no sequence.
long StringLength(const unsigned char* b, size_t length, bool bellEnds) {
  const size_t end = length < STRING_SEQUENCE_BOUND ? length : STRING_SEQUENCE_BOUND;
  for (size_t i = 2; i < end; ++i) {
    if (b[i] == '\n' || b[i] == '\0') return 0;
    if (bellEnds && b[i] == BELL) return static_cast<long>(i + 1);
    if (b[i] == ESCAPE) {
      if (i + 1 >= length) return Open(i + 1, STRING_SEQUENCE_BOUND);
      if (i + 1 >= STRING_SEQUENCE_BOUND) return 0;
      return b[i + 1] == '\\' ? static_cast<long>(i + 2) : 0;
    }
  }
  return Open(end, STRING_SEQUENCE_BOUND);
}

// The short forms: ESC, intermediate bytes, one final byte 0x30 to 0x7E.
long ShortLength(const unsigned char* b, size_t length) {
  size_t i = 1;
  while (i < length && i < CSI_SEQUENCE_BOUND && IsIntermediate(b[i])) ++i;
  if (i >= CSI_SEQUENCE_BOUND) return 0;
  if (i >= length) return -1;
  return b[i] >= 0x30 && b[i] <= 0x7E ? static_cast<long>(i + 1) : 0;
}

}  // namespace

long ControlSequenceLength(const char* bytes, size_t length) {
  if (length == 0 || bytes[0] != ESCAPE) return 0;
  if (length == 1) return -1;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  switch (b[1]) {
    case '[': return CsiLength(b, length);
    case ']': return StringLength(b, length, true);
    case 'P':
    case 'X':
    case '^':
    case '_': return StringLength(b, length, false);
    default: return ShortLength(b, length);
  }
}

size_t StripControlSequences(const char* text, size_t length, char* out) {
  size_t kept = 0;
  size_t i = 0;
  while (i < length) {
    const void* found = std::memchr(text + i, ESCAPE, length - i);
    const size_t plain = found ? static_cast<size_t>(static_cast<const char*>(found) - (text + i)) : length - i;
    std::memmove(out + kept, text + i, plain);
    kept += plain;
    i += plain;
    if (i >= length) break;
    const long sequence = ControlSequenceLength(text + i, length - i);
    if (sequence > 0) {
      i += static_cast<size_t>(sequence);
    } else {
      out[kept++] = text[i++];
    }
  }
  return kept;
}

long TextUnitCells(const char* text, size_t count) {
  if (!std::memchr(text, ESCAPE, count)) return TextCells(text, count);
  long cells = 0;
  size_t i = 0;
  while (i < count) {
    int width;
    i += static_cast<size_t>(NextTextUnit(text + i, count - i, &width));
    cells += width;
  }
  return cells;
}

size_t SequenceBytes(const char* text, size_t count) {
  size_t bytes = 0;
  const char* end = text + count;
  for (const char* p = text; (p = static_cast<const char*>(std::memchr(p, ESCAPE, end - p)));) {
    const long length = ControlSequenceLength(p, static_cast<size_t>(end - p));
    if (length > 0) {
      bytes += static_cast<size_t>(length);
      p += length;
    } else {
      ++p;
    }
  }
  return bytes;
}
