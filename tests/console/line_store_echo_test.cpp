// EchoInput: keyboard input shown after a prompt, with and without commit
// and across a wrap; and FitCursorLine.
#include <string>

#include "console/line_store_fixture.h"

namespace {

struct EchoCase {
  const char* name;
  LONG widthLimit;
  const char* typed;
  bool commit;
  LONG result;
  std::vector<StoredLine> lines;  // after the prompt "> " and the echo
  const char* shown;              // the text last drawn in the row of the line in progress
  bool echoPending;
  ULONG lineCount;
  bool committed;  // the echo ended in a commit, so it was drawn a row above the line in progress
};

const EchoCase echoCases[] = {
    {"ShownNotCommitted", 80, "hi", false, -1, {{"> ", false}}, "> hi", true, 1, false},
    {"Committed", 80, "hi", true, 4, {{"> hi", true}}, "> hi", false, 2, true},
    {"EmptyInputCommitted", 80, "", true, 2, {{"> ", true}}, "> ", false, 2, true},
    // Width limit 10: a line holds 8 characters; the wrap commits the prompt
    // and the input up to it, the rest goes on in the EditLine.
    {"WrapNotCommitted", 10, "abcdefghij", false, 4, {{"> abcdef", true}}, "ghij", false, 2, false},
    {"WrapThenCommitted", 10, "abcdefghij", true, 4, {{"> abcdef", true}, {"ghij", true}}, "ghij", false, 3, true},
    // The wrap falls on the last byte: shown, not committed, even though
    // commit was asked for.
    {"WrapOnLastByteIsNotCommitted", 10, "abcdefg", true, 1, {{"> abcdef", true}}, "g", false, 2, false},
};

class EchoInputCases : public LineStoreTest, public ::testing::WithParamInterface<EchoCase> {};

TEST_P(EchoInputCases, ShowsAndCommits) {
  const EchoCase& c = GetParam();
  console.widthLimit = c.widthLimit;
  Write("> ");
  ClearViewCalls();
  std::string typed = c.typed;
  EXPECT_EQ(Echo(typed, c.commit), c.result);
  EXPECT_EQ(Lines(), c.lines);
  EXPECT_EQ(console.echoPending != 0, c.echoPending);
  EXPECT_EQ(console.lineCount, c.lineCount);
  LONG row = static_cast<LONG>(console.lineCount) - console.topLine + 1;
  const ViewCall* lastDraw = nullptr;
  for (const auto& call : ViewCalls)
    if (call.kind == ViewCall::DRAW_ROW) lastDraw = &call;
  ASSERT_NE(lastDraw, nullptr);
  EXPECT_EQ(*lastDraw, Drawn(&console, c.committed ? row - 1 : row, c.shown)) << Describe(ViewCalls);
}

INSTANTIATE_TEST_SUITE_P(LineStore, EchoInputCases, ::testing::ValuesIn(echoCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The line editor passes everything typed so far on each call; each call
// starts again after the prompt.
TEST_F(LineStoreTest, EachEchoStartsAfterThePrompt) {
  Write("> ");
  Echo("h", false);
  Echo("hi", false);
  EXPECT_STREQ(console.editLine->text, "> hi");
  EXPECT_EQ(console.editLength, 2);
  Echo("h", false);  // a backspace
  EXPECT_STREQ(console.editLine->text, "> h");
  EXPECT_EQ(Echo("ho", true), 4);
  EXPECT_EQ(Lines(), (std::vector<StoredLine>{{"> ho", true}}));
}

struct FitCase {
  LONG cursorLine, topLine, newRows, fitted;
};

TEST(FitCursorLine, KeepsTheCursorLineWithinTheNewRows) {
  const FitCase cases[] = {
      {10, 5, 10, 10},                   // inside
      {14, 5, 10, 14},                   // last row
      {15, 5, 10, 14},                   // one below
      {400, 5, 10, 14}, {3, 5, 10, 14},  // above the top line counts as far off
      {5, 5, 1, 5},
  };
  for (const auto& c : cases) {
    ConsoleRecord console{};
    console.cursorLine = c.cursorLine;
    console.topLine = c.topLine;
    FitCursorLine(&console, c.newRows);
    EXPECT_EQ(console.cursorLine, c.fitted) << c.cursorLine << "/" << c.topLine << "/" << c.newRows;
    EXPECT_EQ(console.topLine, c.topLine);
  }
}

}  // namespace
