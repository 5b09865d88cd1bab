// ECMA-48 control sequences in the text a console is given, read as xterm
// reads them: CSI (ESC [ parameters, intermediates, a final byte), OSC
// (ESC ] ... BEL or ESC \), the string forms DCS, SOS, PM and APC (ESC P,
// ESC X, ESC ^, ESC _ ... ESC \) and the short ESC forms (ESC 7, ESC ( B).
// The 8-bit C1 forms are not sequences here: a lone 0x9B is a character.
// A complete sequence takes no cell and is not drawn; anything else that
// starts with ESC is drawn byte by byte, so nothing a client sends is hidden.
#pragma once

#include <cstddef>

#include "codepage437.h"

// The most bytes a CSI or short ESC form may take, and a string form.
constexpr size_t CSI_SEQUENCE_BOUND = 256;
constexpr size_t STRING_SEQUENCE_BOUND = 4096;

constexpr char ESCAPE = '\x1b';

// The bytes of the complete control sequence at bytes[0]. 0 when bytes[0] is
// not ESC or what follows is no sequence: a byte a sequence may not hold, a
// line feed, or no end within the bound. -1 when the `length` bytes end
// before the sequence does and more bytes could complete it.
long ControlSequenceLength(const char* bytes, size_t length);

// Copies text to out without its complete control sequences (out may be
// text itself) and gives the bytes copied.
size_t StripControlSequences(const char* text, size_t length, char* out);

// The unit of stored text at text[0] (count at least 1): a complete control
// sequence, which takes no cell (*sequence set), or else a character by the
// text rule. Returns its bytes and puts its cells into *cells.
inline int NextTextUnit(const char* text, size_t count, int* cells, bool* sequence = nullptr) {
  if (text[0] == ESCAPE) {
    const long length = ControlSequenceLength(text, count);
    if (length > 0) {
      *cells = 0;
      if (sequence) *sequence = true;
      return static_cast<int>(length);
    }
  }
  if (sequence) *sequence = false;
  return NextCharacter(text, count, cells);
}

// Cells the first count bytes of a stored text take, sequences taking none.
long TextUnitCells(const char* text, size_t count);
// Bytes of the complete control sequences in the first count bytes.
size_t SequenceBytes(const char* text, size_t count);
