// Code page 437 and UTF-8: the text rule that drawing and the console's cell
// counting follow (a well-formed UTF-8 sequence is one character, any other
// byte is its code page 437 character; a character takes 0, 1 or 2 cells),
// and the conversion the clipboard uses to export such bytes as UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The Unicode character code page 437 shows for a byte, control bytes
// included (0x01 is U+263A, 0x7F is U+2302); 0x00 gives U+0000 (blank).
uint32_t Cp437ToUnicode(unsigned char byte);

// Length (2 to 4) of the well-formed multi-byte UTF-8 sequence that starts
// bytes[0], its character in *codepoint; 0 when the bytes do not start one
// (ASCII bytes, stray continuation bytes, overlong forms, surrogates, values
// past U+10FFFF, sequences cut short by count).
int Utf8SequenceAt(const char* bytes, size_t count, uint32_t* codepoint);

// Whether the bytes (1 to 3 of them) begin a well-formed multi-byte sequence
// that more bytes could complete: a sequence cut short at the end of a write.
bool Utf8SequenceCutShort(const char* bytes, size_t count);

// Cells a UTF-8 character takes, as terminals give them: 0 for combining
// marks and format characters (drawn on the cell before), 2 for East Asian
// Wide and Fullwidth characters (emoji presentation included), else 1.
int CharacterCells(uint32_t codepoint);

// The character that starts bytes[0] (count at least 1): a well-formed UTF-8
// sequence, or else the one byte, a code page 437 character of one cell.
// Returns its length in bytes and puts its width in cells into *cells.
inline int NextCharacter(const char* bytes, size_t count, int* cells) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  if (b[0] < 0x80) {
    *cells = 1;
    return 1;
  }
  // The common forms decoded here: two bytes, and three bytes whose lead
  // allows any continuation (neither E0 nor ED); the rest below.
  if (b[0] >= 0xC2 && b[0] <= 0xDF && count >= 2 && (b[1] & 0xC0) == 0x80) {
    const uint32_t c = (uint32_t(b[0] & 0x1F) << 6) | (b[1] & 0x3F);
    *cells = c < 0x300 ? 1 : CharacterCells(c);
    return 2;
  }
  if (b[0] >= 0xE1 && b[0] <= 0xEF && b[0] != 0xED && count >= 3 && (b[1] & 0xC0) == 0x80 && (b[2] & 0xC0) == 0x80) {
    *cells = CharacterCells((uint32_t(b[0] & 0x0F) << 12) | (uint32_t(b[1] & 0x3F) << 6) | (b[2] & 0x3F));
    return 3;
  }
  uint32_t codepoint;
  int length = Utf8SequenceAt(bytes, count, &codepoint);
  if (length == 0) {
    *cells = 1;
    return 1;
  }
  *cells = CharacterCells(codepoint);
  return length;
}

// Cells the first count bytes of a text take by that rule.
long TextCells(const char* bytes, size_t count);

// Appends the UTF-8 form of a character.
void AppendUtf8(std::string* out, uint32_t codepoint);

// The bytes as UTF-8 text, by the rule the screen draws them with, one
// sequence at a time: well-formed multi-byte sequences and every byte below
// 0x80 stay as they are (so line ends, tabs and the terminator keep their
// meaning); every other byte becomes its code page 437 character. Valid UTF-8
// therefore comes back unchanged, and a stray byte changes only itself. Text
// that leaves for other programs (the clipboard, a selection, a title) goes
// through here, so that it reads as the screen shows it.
std::string Cp437ToUtf8(std::string_view bytes);
