// The Find dialog's pattern: its text brought to the rule the lines are
// searched by (bytes that are not UTF-8 read as code page 437 characters,
// so a pattern matches what it would show as), then a literal for the plain
// search or an RE2 program for a regular expression.
#include "pm/find_pattern.h"

#include <re2/re2.h>

#include <memory>

namespace {

// RE2 reads lines joined by line feeds: ^ and $ are line ends, and nothing
// may match a line feed, so no match runs from one line into the next.
constexpr const char* LINE_MODE = "(?m)";

int FindRegex(const void* self, const char* text, size_t length, size_t from, size_t* start, size_t* end) {
  const auto* regex = static_cast<const re2::RE2*>(self);
  if (from > length) return 0;
  re2::StringPiece match;
  if (!regex->Match(re2::StringPiece(text, length), from, length, re2::RE2::UNANCHORED, &match, 1)) return 0;
  *start = static_cast<size_t>(match.data() - text);
  *end = *start + match.size();
  return 1;
}

// Another thread's own program for the same expression.
const void* CopyRegex(const void* self) {
  const auto* regex = static_cast<const re2::RE2*>(self);
  auto copy = std::make_unique<re2::RE2>(regex->pattern(), regex->options());
  return copy->ok() ? copy.release() : nullptr;
}

void DropRegex(const void* copy) { delete static_cast<const re2::RE2*>(copy); }

int FindNothing(const void*, const char*, size_t, size_t, size_t*, size_t*) { return 0; }

// The library's message, without the line mode put in front of the pattern.
std::string RegexProblem(const re2::RE2& regex) {
  std::string message = regex.error();
  const size_t mode = message.find(LINE_MODE);
  if (mode != std::string::npos) message.erase(mode, std::char_traits<char>::length(LINE_MODE));
  return message.empty() ? "The regular expression is not valid" : message;
}

}  // namespace

FindPattern::FindPattern() = default;
FindPattern::~FindPattern() = default;

bool PreparePattern(FindPattern* pattern, const std::string& text, bool matchCase, bool regex, std::string* problem) {
  pattern->text = text;
  pattern->matchCase = matchCase;
  pattern->regex = regex;
  pattern->compiled.reset();
  pattern->matcher = SearchMatcher{FindNothing, nullptr, 0};
  if (text.empty()) {
    *problem = "Enter the text to find";
    return false;
  }
  if (text.size() > FIND_PATTERN_LIMIT) {
    *problem = "The text to find is too long (at most 65,534 bytes)";
    return false;
  }
  if (!regex) {
    // Case folded here and in the lines alike.
    pattern->literal.bytes = ShownText(text.data(), text.size(), !matchCase);
    // Lines hold no line feed, and the search joins them with one.
    if (pattern->literal.bytes.find('\n') == std::string::npos)
      pattern->matcher = SearchMatcher{FindLiteral, &pattern->literal, matchCase ? 0 : 1};
    return true;
  }
  re2::RE2::Options options;
  options.set_log_errors(false);
  options.set_never_nl(true);
  options.set_case_sensitive(matchCase);
  options.set_max_mem(64 << 20);
  const std::string shown = ShownText(text.data(), text.size(), false);
  pattern->compiled = std::make_unique<re2::RE2>(LINE_MODE + shown, options);
  if (!pattern->compiled->ok()) {
    *problem = RegexProblem(*pattern->compiled);
    pattern->compiled.reset();
    return false;
  }
  pattern->matcher = SearchMatcher{FindRegex, pattern->compiled.get(), 0, CopyRegex, DropRegex};
  return true;
}
