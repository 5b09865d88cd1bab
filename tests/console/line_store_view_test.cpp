// What the line store asks of the view: which rows it draws, when it scrolls
// and updates the scroll bar, the top and cursor lines, and clearing at
// LinesBetweenClears.
#include <string>

#include "console/line_store_fixture.h"

namespace {

#define EXPECT_CALLS(...)                                                                                     \
  do {                                                                                                        \
    std::vector<ViewCall> expected{__VA_ARGS__};                                                              \
    EXPECT_EQ(ViewCalls, expected) << "got:\n" << Describe(ViewCalls) << "expected:\n" << Describe(expected); \
  } while (0)

TEST_F(LineStoreTest, LinesAreDrawnInTheRowsOfTheirNumbers) {
  const ConsoleRecord* c = &console;
  Write("abc\nde");
  EXPECT_CALLS(Drawn(c, 1, "abc"), ScrollBarAt(c, 1), Drawn(c, 2, "de"));
  ClearViewCalls();
  Write("f\n");
  EXPECT_CALLS(Drawn(c, 2, "def"), ScrollBarAt(c, 1));
  EXPECT_EQ(console.cursorLine, 3);
}

// Rows 1 to 4 of a 5-row view are drawn; when the line in progress would
// reach row 5 the view scrolls by one row, so it stays in row 4.
TEST_F(LineStoreTest, FollowingTheOutputScrollsOneRowPerLine) {
  const ConsoleRecord* c = &console;
  console.rows = 5;
  Write("1\n2\n3\n");
  ClearViewCalls();
  Write("4\n5\n");
  EXPECT_CALLS(Drawn(c, 4, "4"), Scrolled(c, 1), ScrollBarAt(c, 2), Drawn(c, 4, "5"), Scrolled(c, 1),
               ScrollBarAt(c, 3));
  EXPECT_EQ(console.topLine, 3);
  EXPECT_EQ(console.cursorLine, 6);
  Write("six");
  EXPECT_EQ(ScreenRows(&console), (std::vector<std::string>{"3", "4", "5", "six"}));
}

TEST_F(LineStoreTest, ViewHeldStillWhileScrolledBack) {
  console.rows = 5;
  for (int k = 1; k <= 20; ++k) Write(std::to_string(k) + "\n");
  // The user pages back to the start.
  console.topLine = 1;
  console.cursorLine = 2;
  auto screen = ScreenRows(&console);
  ClearViewCalls();
  Write("more\nand more\n");
  EXPECT_EQ(console.topLine, 1);
  EXPECT_EQ(console.cursorLine, 2);
  EXPECT_EQ(console.lineCount, 23u);
  EXPECT_EQ(ScreenRows(&console), screen);
  for (const auto& call : ViewCalls) EXPECT_NE(call.kind, ViewCall::SCROLL_ROWS) << Describe(call);
  EXPECT_EQ(ViewCalls.back(), ScrollBarAt(&console, 1));
}

TEST_F(LineStoreTest, CountingPastTheLimitClearsIncludingTheNewLine) {
  const ConsoleRecord* c = &console;
  LinesBetweenClears = 3;
  Write("a\nb\n");
  EXPECT_EQ(console.lineCount, 3u);
  ClearViewCalls();
  Write("c\n");
  // Drawn, then every drawn row blanked: the rows no longer show the lines
  // that went.
  std::vector<ViewCall> expected{Drawn(c, 3, "c"), ScrollBarAt(c, 1)};
  for (LONG row = 1; row < console.rows; ++row) expected.push_back(Drawn(c, row, ""));
  EXPECT_EQ(ViewCalls, expected) << Describe(ViewCalls);
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(console.lineCount, 1u);
  EXPECT_EQ(console.topLine, 1);
  EXPECT_EQ(console.cursorLine, 1);
  EXPECT_EQ(ScreenRows(&console), std::vector<std::string>(static_cast<size_t>(console.rows - 1), ""));
  Write("d\n");
  EXPECT_EQ(Lines(), (std::vector<StoredLine>{{"d", true}}));
  EXPECT_EQ(ScreenRows(&console)[0], "d");
}

// After an automatic clear the rows show exactly the lines the store holds
// (row r the line topLine + r - 1, blank past the last), whether the view had
// scrolled or not and however many lines came after the clear.
TEST_F(LineStoreTest, ScreenShowsTheStoreAfterAutomaticClears) {
  struct Case {
    ULONG limit;
    int lines;
    LONG rows;
  } cases[] = {{5, 12, 25}, {5, 10, 25}, {3, 4, 25}, {7, 12, 5}, {4, 30, 5}, {1, 3, 25}};
  for (const Case& k : cases) {
    SCOPED_TRACE("limit " + std::to_string(k.limit) + ", " + std::to_string(k.lines) + " lines, " +
                 std::to_string(k.rows) + " rows");
    ClearLines(&console);
    ForgetScreens();
    console.rows = k.rows;
    LinesBetweenClears = k.limit;
    for (int n = 1; n <= k.lines; ++n) Write("row " + std::to_string(n) + "\n");
    Write("\n");  // the line break when the client leaves
    std::vector<std::string> expected;
    for (LONG row = 1; row < console.rows; ++row) {
      const LineNode* line = FindLine(&console, console.topLine + row - 1);
      expected.push_back(line ? line->text : "");
    }
    EXPECT_EQ(ScreenRows(&console), expected);
  }
}

TEST_F(LineStoreTest, FormFeedLinesCountTowardsTheLimit) {
  LinesBetweenClears = 10;
  Write("top\f");
  // Twenty-five line feeds: the 10th and the 20th clear, five lines remain.
  EXPECT_EQ(console.lineCount, 6u);
  EXPECT_EQ(Lines(), std::vector<StoredLine>(5, StoredLine{"", true}));
}

TEST_F(LineStoreTest, LimitIsComparedUnsigned) {
  LinesBetweenClears = 3000000000u;
  Write("a\nb\nc\n");
  EXPECT_EQ(console.lineCount, 4u);
  EXPECT_EQ(Lines().size(), 3u);
}

// The Clear command: everything stored goes, the EditLine's text, the width
// limit and a pending carriage return stay, and nothing is drawn.
TEST_F(LineStoreTest, ClearLinesForgetsLinesOnly) {
  const ConsoleRecord* c = &console;
  console.rows = 5;
  Write("1\n2\n3\n4\n5\nabc\r");
  ClearViewCalls();
  ClearLines(&console);
  EXPECT_CALLS(ScrollBarAt(c, 1));
  EXPECT_EQ(console.firstLine, nullptr);
  EXPECT_EQ(console.lastLine, nullptr);
  EXPECT_EQ(console.editLength, 0);
  EXPECT_EQ(console.lineCount, 1u);
  EXPECT_EQ(console.cursorLine, 1);
  EXPECT_EQ(console.widthLimit, 80);
  EXPECT_TRUE(CrPending());
  Write("XY");
  EXPECT_EQ(Lines(), (std::vector<StoredLine>{{"XY", false}}));
}

}  // namespace
