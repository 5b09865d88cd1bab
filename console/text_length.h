// The length of a line's text just written: the store and the view measure a
// line right after building it, and a vector strlen over bytes still on
// their way to memory waits for them to land (its wide load spans several
// narrow stores). Short lines, the most in a flood, are measured a byte at a
// time, which reads each byte from its own store; longer ones go on with
// strlen.
#pragma once

#include <cstddef>
#include <cstring>

[[gnu::always_inline]] inline size_t TextLength(const char* text) {
  constexpr size_t SHORT_TEXT = 16;
  for (size_t i = 0; i < SHORT_TEXT; ++i)
    if (text[i] == '\0') return i;
  return SHORT_TEXT + std::strlen(text + SHORT_TEXT);
}
