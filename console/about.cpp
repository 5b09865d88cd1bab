// The About box's caption and text: built in, until the program sets its own.
#include "console/about.h"

#include <cstring>

#include "console/memory.h"

namespace {

const char kBuiltInCaption[] = "About KESTRA Default Windowing System";
const char kBuiltInText[] = "KESTRA Default Windowing System\nVersion 1.0";

const char* Copy(const char* text) {
  const size_t size = std::strlen(text) + 1;
  char* copy = static_cast<char*>(ConsoleAlloc(size));
  std::memcpy(copy, text, size);
  return copy;
}

// The copy is made before the old text goes, so a text may be set from
// itself.
void Replace(const char** stored, const char* builtIn, const char* text) {
  const char* old = *stored;
  *stored = Copy(text);
  if (old != builtIn) ConsoleFree(const_cast<char*>(old));
}

}  // namespace

const char* AboutCaption = kBuiltInCaption;
const char* AboutText = kBuiltInText;

int SetAboutText(const char* caption, const char* text) {
  if (caption) Replace(&AboutCaption, kBuiltInCaption, caption);
  if (!text) return 1;
  Replace(&AboutText, kBuiltInText, text);
  return 1;
}
