// What the Find dialog looks for, made ready for the search: a plain text
// (byte for byte, or folded when case is ignored) or a regular expression
// (RE2, whose matching time is linear in the text whatever the pattern).
#pragma once

#include <memory>
#include <string>

#include "console/line_search.h"

namespace re2 {
class RE2;
}

struct FindPattern {
  FindPattern();
  ~FindPattern();
  FindPattern(const FindPattern&) = delete;  // the matcher points into it
  FindPattern& operator=(const FindPattern&) = delete;
  std::string text;  // as the user gave it
  bool matchCase = false;
  bool regex = false;
  LiteralPattern literal;
  std::unique_ptr<re2::RE2> compiled;
  SearchMatcher matcher{};
};

// The most bytes of pattern taken; a longer one is refused with a message.
constexpr size_t FIND_PATTERN_LIMIT = 65534;

// Makes the pattern ready. False, with the reason in *problem (the regular
// expression library's own message for a pattern it refuses), when it
// cannot be used.
bool PreparePattern(FindPattern* pattern, const std::string& text, bool matchCase, bool regex, std::string* problem);
