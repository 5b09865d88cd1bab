// Fuzzes the lines dialog's entry rules against the C library's own unsigned
// conversion, applied to the eleven characters the dialog reads.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pm/lines_dialog.h"

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool Reference(const std::string& text, ULONG* value) {
  if (text.empty()) return false;
  const char* p = text.c_str();
  while (Blank(*p)) ++p;
  if (*p == '-') return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(p, &end, 10);
  if (errno == ERANGE || v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
  while (Blank(*end)) ++end;
  if (*end) return false;
  if (v == 0) return false;
  *value = (ULONG)v;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text((const char*)data, strnlen((const char*)data, size));
  ULONG got = 12345;
  bool accepted = ParseLinesEntry(text.c_str(), &got);
  if (!accepted && got != 12345) std::abort();  // a refusal leaves the value alone

  ULONG expected = 0;
  bool expectedAccepted = Reference(text.substr(0, 11), &expected);
  if (accepted != expectedAccepted) std::abort();
  if (accepted && got != expected) std::abort();
  return 0;
}
