// FindLine: which text is line n, and the finger that keeps lookups cheap
// giving exactly what a walk from the first line gives.
#include <malloc.h>

#include <random>
#include <string>

#include "console/line_arena.h"

#include "console/line_store_fixture.h"

namespace {

const LineNode* WalkFromFirst(const ConsoleRecord& console, LONG n) {
  if (n < 1) return nullptr;
  const LineNode* node = console.firstLine;
  for (LONG k = 1; node && k < n; ++k) node = node->next;
  return node;
}

struct FindCase {
  LONG n;
  const char* text;  // none: no line
};

TEST_F(LineStoreTest, FindLineNumbersLinesFromOne) {
  Write("abc\nde");
  const FindCase cases[] = {{-5, nullptr}, {0, nullptr}, {1, "abc"}, {2, "de"}, {3, nullptr}, {INT32_MAX, nullptr}};
  for (const auto& c : cases) {
    const LineNode* line = FindLine(&console, c.n);
    EXPECT_STREQ(line ? line->text : nullptr, c.text) << "n=" << c.n;
  }
}

TEST_F(LineStoreTest, FindLineOfLineCountIsNoneOnceTheLastLineIsComplete) {
  Write("abc\n");
  EXPECT_EQ(console.lineCount, 2u);
  EXPECT_EQ(FindLine(&console, 2), nullptr);
  EXPECT_STREQ(FindLine(&console, 1)->text, "abc");
}

TEST_F(LineStoreTest, FindLineGivesTheEditLineWhileAnEchoIsPending) {
  Write("abc\n> ");
  Echo("hi", false);
  EXPECT_EQ(LinesToShow(&console), 3u);
  EXPECT_EQ(FindLine(&console, 2), console.editLine);
  EXPECT_STREQ(FindLine(&console, 2)->text, "> hi");
  EXPECT_STREQ(FindLine(&console, 1)->text, "abc");
  EXPECT_EQ(FindLine(&console, 3), nullptr);
  Echo("hi", true);
  EXPECT_EQ(LinesToShow(&console), 3u);
  EXPECT_STREQ(FindLine(&console, 2)->text, "> hi");
  EXPECT_NE(FindLine(&console, 2), console.editLine);
}

// Lookups in every order, interleaved with every kind of change to the list,
// agree with a walk from the first line: a finger left on a released or
// renumbered node would show here.
TEST_F(LineStoreTest, FindLineAgreesWithAWalkFromTheFirstLine) {
  std::mt19937 random(7);
  auto check = [&](LONG n) {
    ASSERT_EQ(FindLine(&console, n), WalkFromFirst(console, n)) << "n=" << n << " of " << console.lineCount;
  };
  auto sweep = [&] {
    LONG count = static_cast<LONG>(console.lineCount);
    for (LONG n = 0; n <= count + 1; ++n) check(n);
    for (LONG n = count + 1; n >= 0; --n) check(n);
    for (int k = 0; k < 300; ++k) check(static_cast<LONG>(random() % (count + 2)));
    for (LONG top = 1; top < count; top += 37)  // repainting a 50-row view
      for (LONG row = 0; row < 50; ++row) check(top + row);
  };
  for (int k = 1; k <= 1000; ++k) Write("line " + std::to_string(k) + "\n");
  sweep();
  check(1000);
  Write("partial");  // appends an unfinished node
  check(1001);
  Write(" more");  // replaces it
  check(1001);
  EXPECT_STREQ(FindLine(&console, 1001)->text, "partial more");
  sweep();
  check(600);
  ClearLines(&console);
  check(600);
  check(1);
  for (int k = 1; k <= 700; ++k) Write("again " + std::to_string(k) + "\n");
  check(600);
  EXPECT_STREQ(FindLine(&console, 600)->text, "again 600");
  sweep();
  LinesBetweenClears = 700;
  check(650);
  Write("overflow\nnew\n");  // the first line passes the new limit and clears
  check(650);
  check(1);
  sweep();
}

// Past several spacings of the index: lookups near and across its entries,
// with the last node replaced while it is an indexed one, agree with a walk.
TEST_F(LineStoreTest, FindLineThroughTheIndexAgreesWithAWalk) {
  std::mt19937 random(11);
  auto check = [&](LONG n) {
    ASSERT_EQ(FindLine(&console, n), WalkFromFirst(console, n)) << "n=" << n << " of " << console.lineCount;
  };
  auto sample = [&] {
    const LONG count = static_cast<LONG>(console.lineCount);
    for (LONG spaced = 1; spaced <= count + 1; spaced += static_cast<LONG>(LINE_INDEX_SPACING))
      for (LONG n : {spaced - 1, spaced, spaced + 1, spaced + static_cast<LONG>(LINE_INDEX_SPACING / 2),
                     spaced + static_cast<LONG>(LINE_INDEX_SPACING / 2) + 1})
        check(n);
    for (int k = 0; k < 300; ++k) check(static_cast<LONG>(random() % (count + 2)));
  };
  const LONG spacing = static_cast<LONG>(LINE_INDEX_SPACING);
  for (LONG k = 1; k <= 2 * spacing; ++k) Write(std::to_string(k) + "\n");
  Write("partial");  // line 2 * spacing + 1: unfinished, and an indexed node
  Write(" more");
  sample();
  EXPECT_STREQ(FindLine(&console, 2 * spacing + 1)->text, "partial more");
  Write("\n");
  for (LONG k = 2 * spacing + 2; k <= 3 * spacing + 100; ++k) Write(std::to_string(k) + "\n");
  sample();
  EXPECT_STREQ(FindLine(&console, 3 * spacing + 1)->text, std::to_string(3 * spacing + 1).c_str());
  ClearLines(&console);
  check(1);
  check(spacing + 1);
  for (LONG k = 1; k <= spacing + 10; ++k) Write("again " + std::to_string(k) + "\n");
  sample();
  EXPECT_STREQ(FindLine(&console, spacing + 1)->text, ("again " + std::to_string(spacing + 1)).c_str());
}

// Stored lines are laid end to end: a line of six digits takes 24 bytes of
// heap (its links, its mark and its text), not a heap block of its own.
// A node of 24 bytes and two bytes of arrival time.
TEST_F(LineStoreTest, ShortLinesTakeTwentySixBytesOfHeapEach) {
  const size_t before = mallinfo2().uordblks;
  const int lines = 100000;
  for (int k = 0; k < lines; ++k) Write(std::to_string(100000 + k) + "\n");
  const size_t used = mallinfo2().uordblks - before;
  EXPECT_LE(used, static_cast<size_t>(lines) * 26 + 65536) << used / static_cast<double>(lines) << " bytes a line";
  EXPECT_STREQ(FindLine(&console, lines)->text, std::to_string(100000 + lines - 1).c_str());
}

}  // namespace
