// The search over a console's lines, headless: a table of texts and patterns
// (literal and regular, case on and off, wraps, colours, both ends, empty
// matches), each walked with Find Next round the whole console and with
// Find Previous the other way, against the matches expected and their count;
// then the count while lines arrive, a pattern refused, a clear in the middle
// of a search and patterns no line can hold.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "console/line_search.h"
#include "console/line_store.h"
#include "console/search_workers.h"
#include "layer_fixture.h"
#include "pm/find_pattern.h"

namespace {

struct SearchCase {
  const char* name;
  std::vector<std::string> lines;  // written one after another, each ended by a line feed
  const char* pattern;
  bool matchCase;
  bool regex;
  // Every match from the top, as "line:byte-line:byte" in the stored lines.
  std::vector<std::string> matches;
  LONG widthLimit = 0;  // 0: the window's
};

const SearchCase searchCases[] = {
    {"LiteralFirstAndLastLine",
     {"needle one", "nothing", "two needle"},
     "needle",
     true,
     false,
     {"1:0-1:6", "3:4-3:10"}},
    {"LiteralSeveralInALine", {"abab ab"}, "ab", true, false, {"1:0-1:2", "1:2-1:4", "1:5-1:7"}},
    {"LiteralCaseMatters", {"Error", "error", "ERROR"}, "error", true, false, {"2:0-2:5"}},
    {"LiteralCaseIgnoredAscii",
     {"Error", "error", "ERROR", "err"},
     "eRRor",
     false,
     false,
     {"1:0-1:5", "2:0-2:5", "3:0-3:5"}},
    // É as UTF-8, as a code page 437 byte (0x90) and é (0x82 and UTF-8).
    {"LiteralCaseIgnoredAccents",
     {"caf\xC3\xA9", "CAF\x90", "caf\x82", "CAFE"},
     "CAF\xC3\x89",
     false,
     false,
     {"1:0-1:5", "2:0-2:4", "3:0-3:4"}},
    {"LiteralCaseKeptAccents",
     {"caf\xC3\xA9", "CAF\x90", "CAF\xC3\x89"},
     "CAF\xC3\x89",
     true,
     false,
     {"2:0-2:4", "3:0-3:5"}},
    // Σ, σ and the final ς fold alike.
    {"LiteralCaseIgnoredSigma",
     {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82", "odos"},
     "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3",
     false,
     false,
     {"1:0-1:8", "2:0-2:8"}},
    {"RegexCaseIgnoredSigma",
     {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82", "odos"},
     "\xCE\xBF.\xCE\xBF\xCF\x83",
     false,
     true,
     {"1:0-1:8", "2:0-2:8"}},
    {"RegexCaseIgnoredAccents",
     {"caf\xC3\xA9", "CAF\x90", "cafe"},
     "caf\xC3\xA9$",
     false,
     true,
     {"1:0-1:5", "2:0-2:4"}},
    {"RegexDigits", {"a1 b22", "none", "333"}, "[0-9]+", true, true, {"1:1-1:2", "1:4-1:6", "3:0-3:3"}},
    {"RegexLineEnds", {"ab", "b a", "ba"}, "^b|a$", true, true, {"2:0-2:1", "2:2-2:3", "3:0-3:1", "3:1-3:2"}},
    {"RegexNeverCrossesLines", {"ab", "cd"}, "b[^x]c", true, true, {}},
    // The store wraps these at ten cells: a match may run on into the next row.
    {"LiteralAcrossAWrap", {"0123456789abcdef"}, "89ab", true, false, {"1:8-2:2"}, 12},
    {"RegexAcrossAWrap", {"xxxxxxxx error here"}, "e[a-z]+ h", true, true, {"1:9-2:6"}, 12},
    // Control sequences are not searched and do not part a match.
    {"InsideColouredText",
     {"\x1b[31merror\x1b[0m here",
      "\x1b]0;title\x07"
      "error"},
     "rror h",
     true,
     false,
     {"1:6-1:16"}},
    {"SequenceTextIsNotFound", {"\x1b[31mred\x1b[0m"}, "31m", true, false, {}},
    // Each empty match moves on: one a line, never twice in the same place.
    {"EmptyMatchAtEachLineStart", {"a", "b", "c"}, "^", true, true, {"1:0-1:0", "2:0-2:0", "3:0-3:0"}},
    {"EmptyMatchesBetweenCharacters", {"\xC3\xA9z"}, "x*", true, true, {"1:0-1:0", "1:2-1:2", "1:3-1:3"}},
    {"NoMatch", {"alpha", "beta"}, "gamma", true, false, {}},
};

class LineSearchTest : public ConsoleLayerTest {
 protected:
  void SetUp() override {
    ConsoleLayerTest::SetUp();
    c = standardIo;
  }
  void TearDown() override {
    LinesBetweenClears = savedLimit;
    ConsoleLayerTest::TearDown();
  }
  void Write(const std::string& text) { WriteText(c, text.data(), static_cast<ULONG>(text.size())); }

  // Runs the find to its end.
  SearchOutcome Finish(LineSearch* search) {
    SearchOutcome outcome;
    while ((outcome = RunFind(search, 0)) == SEARCH_RUNNING) {
    }
    return outcome;
  }
  std::string SpanText(LineSearch* search, const SearchMatch& m) {
    ShownLine shown;
    EXPECT_TRUE(ShowLineAsWritten(c, m.line, search->matcher.foldCase != 0, &shown));
    const StoredSpan s = SpanInStore(shown, m.start, m.end);
    return std::to_string(s.startLine) + ":" + std::to_string(s.startByte) + "-" + std::to_string(s.endLine) + ":" +
           std::to_string(s.endByte);
  }
  // Every match met going `direction` from the start of line 1 (down) or the
  // end of the last line (up), until the find comes round to the first one
  // again; that one must have passed an end.
  std::vector<std::string> Walk(LineSearch* search, int direction, size_t most) {
    std::vector<std::string> met;
    SearchMatch at{};
    bool first = true;
    while (met.size() <= most) {
      if (first)
        StartFind(search, direction, nullptr, direction > 0 ? 1 : LinesToShow(c));
      else
        StartFind(search, direction, &at, 0);
      const SearchOutcome outcome = Finish(search);
      if (outcome != SEARCH_FOUND) {
        EXPECT_EQ(outcome, SEARCH_NO_MATCH);
        break;
      }
      at = search->found;
      const std::string span = SpanText(search, at);
      if (!met.empty() && span == met.front()) {
        EXPECT_EQ(search->wrapped, 1) << "came round to " << span << " without passing an end";
        break;
      }
      met.push_back(span);
      first = false;
    }
    return met;
  }
  uint64_t Count(LineSearch* search) {
    while (!RunCount(search, 0)) {
    }
    return MatchCount(search);
  }

  ConsoleRecord* c = nullptr;
  ULONG savedLimit = LinesBetweenClears;
};

class SearchCases : public LineSearchTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SearchCases, FindsEveryMatchBothWaysAndCountsThem) {
  const SearchCase& t = GetParam();
  if (t.widthLimit) c->widthLimit = t.widthLimit;
  for (const std::string& line : t.lines) Write(line + "\n");
  FindPattern pattern;
  std::string problem;
  ASSERT_TRUE(PreparePattern(&pattern, t.pattern, t.matchCase, t.regex, &problem)) << problem;
  LineSearch search;
  BeginLineSearch(&search, c, pattern.matcher);

  EXPECT_EQ(Walk(&search, 1, t.matches.size() + 2), t.matches);
  std::vector<std::string> up(t.matches.rbegin(), t.matches.rend());
  EXPECT_EQ(Walk(&search, -1, t.matches.size() + 2), up);
  EXPECT_EQ(Count(&search), t.matches.size());
  for (size_t i = 0; i < t.matches.size(); ++i) {
    // Each match's number among all, as the status shows it.
    StartFind(&search, 1, nullptr, 1);
    SearchMatch m{};
    for (size_t k = 0; k <= i; ++k) {
      ASSERT_EQ(Finish(&search), SEARCH_FOUND);
      m = search.found;
      StartFind(&search, 1, &m, 0);
    }
    EXPECT_EQ(MatchNumber(&search, m), i + 1) << SpanText(&search, m);
  }
}

INSTANTIATE_TEST_SUITE_P(LineSearch, SearchCases, ::testing::ValuesIn(searchCases),
                         [](const auto& info) { return std::string(info.param.name); });

// On this thread alone, and with the chunks shared out to workers (which
// go on counting their copies while the store grows).
TEST_F(LineSearchTest, TheCountFollowsLinesThatArrive) {
  for (const int threads : {0, 3}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    ClearLines(c);
    FindPattern pattern;
    std::string problem;
    ASSERT_TRUE(PreparePattern(&pattern, "hit", true, false, &problem));
    LineSearch search;
    search.countThreads = threads;
    BeginLineSearch(&search, c, pattern.matcher);
    for (int i = 0; i < 60000; ++i) Write(i % 3 == 0 ? "a hit\n" : "miss\n");
    // Counted a chunk at a time, lines arriving between the pieces.
    ASSERT_FALSE(RunCount(&search, 0)) << "the lines should take more than one piece";
    for (int i = 0; i < 30; ++i) Write("hit hit\n");
    EXPECT_EQ(Count(&search), 20000u + 60u);
    // An unfinished last line is counted, and counted again as it grows.
    Write("hit");
    EXPECT_EQ(Count(&search), 20061u);
    Write(" and hit\n");
    EXPECT_EQ(Count(&search), 20062u);
  }
}

// The count on workers against grep on the same text saved to a file, and
// against the count on this thread alone: patterns with many matches a
// line, few in all, anchored, with case ignored. grep counts lines (-c) or,
// with -o, each match.
TEST_F(LineSearchTest, CountsOnWorkersAgreeWithGrep) {
  std::string text;
  const char* services[] = {"auth", "billing", "search", "Storage"};
  for (int i = 1; i <= 150000; ++i) {
    text += std::to_string(i * 7) + "\n";
    if (i % 5 == 0)
      text += (i % 15 == 0 ? "ERROR" : "info") + std::string(" took=") + std::to_string(i % 3000) + "ms path=/v1/" +
              services[i % 4] + "\n";
  }
  Write(text);
  const std::string file = testing::TempDir() + "vellix-counts-" + std::to_string(getpid());
  FILE* out = std::fopen(file.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), out), text.size());
  std::fclose(out);
  struct Case {
    const char* pattern;
    bool matchCase, regex;
    const char* grep;  // grep's options; the pattern and the file follow
  };
  for (const Case& t : std::vector<Case>{
           {"^[1-3]+9[0-9]*0$", true, true, "-c -E"},
           {"7", true, false, "-o -F"},
           {"12345", true, false, "-c -F"},
           {"error", false, false, "-c -i -F"},
           {"storage", false, true, "-c -i -E"},
           {"[0-9]{3}", true, true, "-o -E"},
           {"took= *[0-9]{4}ms path=/v1/(auth|search)", true, true, "-c -E"},
       }) {
    SCOPED_TRACE(t.pattern);
    std::string expected;
    FILE* grep =
        popen((std::string("grep ") + t.grep + " -- '" + t.pattern + "' " + file + (t.grep[1] == 'o' ? " | wc -l" : ""))
                  .c_str(),
              "r");
    ASSERT_NE(grep, nullptr);
    char buffer[64];
    while (std::fgets(buffer, sizeof buffer, grep)) expected += buffer;
    pclose(grep);
    const uint64_t fromGrep = std::stoull(expected);
    ASSERT_GT(fromGrep, 0u);
    FindPattern pattern;
    std::string problem;
    ASSERT_TRUE(PreparePattern(&pattern, t.pattern, t.matchCase, t.regex, &problem)) << problem;
    for (const int threads : {0, 3}) {
      LineSearch search;
      search.countThreads = threads;
      BeginLineSearch(&search, c, pattern.matcher);
      ASSERT_FALSE(RunCount(&search, 0));
      if (threads) {
        ASSERT_NE(search.workers, nullptr);
        EXPECT_EQ(search.workers->threads.size(), 3u) << "the chunks are counted on the workers";
      }
      EXPECT_EQ(Count(&search), fromGrep) << threads << " threads";
      // The checkpoints the count left number the first and the last match.
      StartFind(&search, 1, nullptr, 1);
      ASSERT_EQ(Finish(&search), SEARCH_FOUND);
      EXPECT_EQ(MatchNumber(&search, search.found), 1u);
      StartFind(&search, -1, nullptr, LinesToShow(c));
      ASSERT_EQ(Finish(&search), SEARCH_FOUND);
      EXPECT_EQ(MatchNumber(&search, search.found), fromGrep);
    }
  }
  std::remove(file.c_str());
}

// Going up through lines full of matches: the last match before where the
// find started is found with one look for its line, not one for each match
// (which took seconds over a chunk of these, a slice that did not end). The
// find looks at one chunk; counting every match looks at all of them, on
// this thread alone, and is the yardstick (the old way took 2,000 times
// as long).
TEST_F(LineSearchTest, FindPreviousThroughManyMatchesEndsInItsSlice) {
  for (int i = 0; i < 20000; ++i) Write("7 7 7 7 7 7 7 7 7 7\n");
  Write("the last 7 here\n");
  FindPattern pattern;
  std::string problem;
  ASSERT_TRUE(PreparePattern(&pattern, "7", true, false, &problem));
  LineSearch search;
  search.countThreads = 0;
  BeginLineSearch(&search, c, pattern.matcher);
  int64_t start = SearchClock();
  ASSERT_EQ(Count(&search), 200001u);
  const int64_t countTime = SearchClock() - start;
  StartFind(&search, -1, nullptr, 20000);
  start = SearchClock();
  ASSERT_EQ(Finish(&search), SEARCH_FOUND);
  // With room for the scheduler on a busy machine.
  EXPECT_LT(SearchClock() - start, 10 * countTime + 200'000'000) << "the count took " << countTime << " ns";
  EXPECT_EQ(SpanText(&search, search.found), "20000:18-20000:19");
}

// Threads that cannot be started, for real: a child under a limit of
// processes for its user that leaves it room for no more thread, or for
// one. The count is the same on the worker it got, and on this thread
// alone with none.
TEST_F(LineSearchTest, ACountWithoutTheThreadsItAskedFor) {
  for (int i = 0; i < 100000; ++i) Write(i % 4 == 0 ? "a hit and a hit\n" : "no match here\n");
  FindPattern pattern;
  std::string problem;
  ASSERT_TRUE(PreparePattern(&pattern, "h.t", true, true, &problem));
  for (const size_t threads : {0u, 1u}) {
    SCOPED_TRACE("room for " + std::to_string(threads) + " more threads");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      alarm(60);  // a count that never ends is a failure, not a hang
      // A user of its own, so that only this process's threads (a run-time
      // may have some of its own) count against the limit.
      const auto running = static_cast<rlim_t>(
          std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator{}));
      const rlimit processes{running + threads, running + threads};
      if (setrlimit(RLIMIT_NPROC, &processes) != 0 || setgid(61917) != 0 || setuid(61917) != 0) _exit(10);
      LineSearch search;
      search.countThreads = 3;
      BeginLineSearch(&search, c, pattern.matcher);
      if (RunCount(&search, 0)) _exit(11);
      const size_t started = search.workers->threads.size();
      while (!RunCount(&search, 0)) {
      }
      _exit(MatchCount(&search) != 50000 ? 12 : started != threads ? 13 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_NE(WEXITSTATUS(status), 10) << "could not take the limit and the user";
    EXPECT_NE(WEXITSTATUS(status), 12) << "the count is wrong";
    EXPECT_NE(WEXITSTATUS(status), 13) << "the threads started were not " << threads;
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

// A clear while workers hold chunks of the old lines: what they counted is
// dropped, and the count starts again on the new lines.
TEST_F(LineSearchTest, AClearWhileWorkersCountRestartsTheCount) {
  LinesBetweenClears = 200000;
  FindPattern pattern;
  std::string problem;
  ASSERT_TRUE(PreparePattern(&pattern, "needle", true, false, &problem));
  for (int i = 0; i < 150000; ++i) Write("haystack needle\n");
  LineSearch search;
  search.countThreads = 3;
  BeginLineSearch(&search, c, pattern.matcher);
  ASSERT_FALSE(RunCount(&search, 0));
  ASSERT_GT(ChunksOut(search.workers), 0u);
  for (int i = 0; i < 50000; ++i) Write("haystack line\n");
  Write("needle\n");
  EXPECT_EQ(Count(&search), 1u);
}

TEST_F(LineSearchTest, AFindGoesOnIntoLinesThatArriveMeanwhile) {
  FindPattern pattern;
  std::string problem;
  ASSERT_TRUE(PreparePattern(&pattern, "late", true, false, &problem));
  Write("late, but above where the find starts\n");
  for (int i = 0; i < 100000; ++i) Write("haystack line\n");
  LineSearch search;
  BeginLineSearch(&search, c, pattern.matcher);
  StartFind(&search, 1, nullptr, 2);
  ASSERT_EQ(RunFind(&search, 0), SEARCH_RUNNING);
  Write("late line\n");
  ASSERT_EQ(Finish(&search), SEARCH_FOUND);
  EXPECT_EQ(SpanText(&search, search.found), "100002:0-100002:4");
  EXPECT_EQ(search.wrapped, 0) << "found below, before going round";
}

TEST_F(LineSearchTest, AClearDuringAFindEndsItAndRestartsTheCount) {
  LinesBetweenClears = 200000;
  FindPattern pattern;
  std::string problem;
  ASSERT_TRUE(PreparePattern(&pattern, "needle", true, false, &problem));
  for (int i = 0; i < 150000; ++i) Write("haystack line\n");
  LineSearch search;
  BeginLineSearch(&search, c, pattern.matcher);
  StartFind(&search, 1, nullptr, 1);
  ASSERT_EQ(RunFind(&search, 0), SEARCH_RUNNING);
  // The limit is passed: the console clears itself, then a match arrives.
  for (int i = 0; i < 50000; ++i) Write("haystack line\n");
  Write("needle\n");
  EXPECT_EQ(RunFind(&search, 0), SEARCH_CLEARED);
  EXPECT_EQ(Count(&search), 1u);
  StartFind(&search, 1, nullptr, 1);
  ASSERT_EQ(Finish(&search), SEARCH_FOUND);
  EXPECT_EQ(SpanText(&search, search.found), "1:0-1:6");
}

TEST_F(LineSearchTest, PatternsThatCannotBeUsedOrFoundAreToldApart) {
  FindPattern pattern;
  std::string problem;
  EXPECT_FALSE(PreparePattern(&pattern, "", true, false, &problem));
  EXPECT_EQ(problem, "Enter the text to find");
  EXPECT_FALSE(PreparePattern(&pattern, std::string(3 << 20, 'x'), true, false, &problem));
  EXPECT_EQ(problem, "The text to find is too long (at most 65,534 bytes)");
  // The library's own message, without what the search puts around it.
  EXPECT_FALSE(PreparePattern(&pattern, "a(b", true, true, &problem));
  EXPECT_EQ(problem, "missing ): a(b");

  // A zero byte, a line feed or bytes that are not UTF-8 are sound patterns
  // that find what the lines hold.
  Write("x\xFFy\n");
  Write("plain\n");
  for (const auto& [text, regex, found] : std::vector<std::tuple<std::string, bool, uint64_t>>{
           {std::string("a\0b", 3), false, 0},
           {std::string("a\0b", 3), true, 0},
           {"in\nplain", false, 0},
           {"x\xFFy", false, 1},
           {"x\xFFy", true, 1},
       }) {
    ASSERT_TRUE(PreparePattern(&pattern, text, true, regex, &problem)) << problem;
    LineSearch search;
    BeginLineSearch(&search, c, pattern.matcher);
    EXPECT_EQ(Count(&search), found) << text << (regex ? " (regex)" : "");
  }
}

}  // namespace
