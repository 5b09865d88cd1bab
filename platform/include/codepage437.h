// Code page 437 and UTF-8: the byte rule text drawing follows (a well-formed
// UTF-8 sequence is one character, any other byte is its code page 437
// glyph), and the conversion the clipboard uses to export such bytes as UTF-8.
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

// Appends the UTF-8 form of a character.
void AppendUtf8(std::string* out, uint32_t codepoint);

// The bytes as UTF-8 text: well-formed multi-byte sequences and every byte
// below 0x80 stay as they are (so line ends, tabs and the terminator keep
// their meaning); every other byte becomes its code page 437 character.
// Valid UTF-8 therefore comes back unchanged.
std::string Cp437ToUtf8(std::string_view bytes);
