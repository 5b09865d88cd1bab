// Formatted output to streams: the printf family over the stream layer.
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "crt/crt_internal.h"

int CrtVfprintf(CrtStream* stream, const char* format, va_list args) {
  if (!format) return -1;
  // A string passed through as it is (the relay prints every read this way)
  // goes to the stream without formatting or copying.
  if (format[0] == '%' && format[1] == 's' && format[2] == '\0') {
    va_list again;
    va_copy(again, args);
    const char* string = va_arg(again, const char*);
    va_end(again);
    if (!string) string = "(null)";
    const size_t length = std::strlen(string);
    if (length <= static_cast<size_t>(INT_MAX))
      return crt::PutBytes(stream, string, length) == 0 ? static_cast<int>(length) : -1;
  }
  char local[512];
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(local, sizeof local, format, args);
  if (length < 0) {
    va_end(again);
    return -1;
  }
  const char* text = local;
  std::unique_ptr<char[]> large;
  if (static_cast<size_t>(length) >= sizeof local) {
    large.reset(new (std::nothrow) char[static_cast<size_t>(length) + 1]);
    if (!large) {
      va_end(again);
      return -1;
    }
    std::vsnprintf(large.get(), static_cast<size_t>(length) + 1, format, again);
    text = large.get();
  }
  va_end(again);
  return crt::PutBytes(stream, text, static_cast<size_t>(length)) == 0 ? length : -1;
}

int CrtFprintf(CrtStream* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = CrtVfprintf(stream, format, args);
  va_end(args);
  return result;
}

int CrtPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = CrtVfprintf(crtStdout, format, args);
  va_end(args);
  return result;
}
