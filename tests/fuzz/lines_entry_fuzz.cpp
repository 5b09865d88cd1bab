// Fuzzes the lines dialog's entry rules against the C library's own unsigned
// conversion, applied to the whole entry.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pm/lines_dialog.h"

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

LinesEntryVerdict Reference(const std::string& text, ULONG* value) {
  const char* p = text.c_str();
  while (Blank(*p)) ++p;
  // A minus sign is settled before any digit is looked at, so "-5" and "-x" both count as not
  // above zero; strtoull would accept "-5" and wrap it round to a huge value.
  if (*p == '\0' || *p == '-') return LINES_ENTRY_NOT_ABOVE_ZERO;
  if (!Digit(p[0]) && !(p[0] == '+' && Digit(p[1]))) return LINES_ENTRY_NOT_A_NUMBER;
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(p, &end, 10);
  // ERANGE covers values past 64 bits; the comparison covers those from 4294967296 up, which
  // strtoull still converts without an error.
  const bool tooLarge = errno == ERANGE || v > 0xFFFFFFFFull;
  while (Blank(*end)) ++end;
  // Trailing text outranks size: "99999999999x" is not a number, while "99999999999" is too large.
  if (*end) return LINES_ENTRY_NOT_A_NUMBER;
  if (tooLarge) return LINES_ENTRY_TOO_LARGE;
  if (v == 0) return LINES_ENTRY_NOT_ABOVE_ZERO;
  *value = (ULONG)v;
  return LINES_ENTRY_ACCEPTED;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input has no terminator of its own, so the text ends at the first zero byte or at size.
  std::string text((const char*)data, strnlen((const char*)data, size));
  ULONG got = 12345;
  LinesEntryVerdict verdict = ParseLinesEntry(text.c_str(), &got);
  if (verdict != LINES_ENTRY_ACCEPTED && got != 12345) std::abort();  // a refusal leaves the value alone

  ULONG expected = 0;
  if (verdict != Reference(text, &expected)) std::abort();
  if (verdict == LINES_ENTRY_ACCEPTED && got != expected) std::abort();
  return 0;
}
