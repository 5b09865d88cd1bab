// WriteText: how bytes become stored lines (line feeds, carriage returns,
// tabs, form feeds, wrapping, zero bytes) and how the EditLine keeps up with
// a wide console.
#include <string>

#include "console/line_store_fixture.h"

namespace {

using namespace std::string_literals;

// One row of the table below. The last two fields have defaults, so a row names them only where
// the width or the height matters, and rows can be given only together with a width.
struct WriteCase {
  const char* name;
  std::vector<std::string> writes;  // one WriteText each
  std::vector<StoredLine> lines;
  // Number of the line in progress, so one more than the complete lines: both "abc\n" and
  // "abc\nde" give 2.
  ULONG lineCount;
  // A line holds two cells fewer than this: 80 wraps after 78 characters, 12 after 10, 300 after
  // 298.
  LONG widthLimit = 80;
  // A form feed acts as this many line feeds.
  LONG rows = 25;
};

std::string Run(char c, size_t n) { return std::string(n, c); }

const WriteCase writeCases[] = {
    {"LineThenUnfinished", {"abc\nde"}, {{"abc", true}, {"de", false}}, 2},
    {"UnfinishedLineContinuedAndEnded", {"abc\nde", "f\n"}, {{"abc", true}, {"def", true}}, 3},
    {"LineFeedAtEndLeavesNoUnfinishedNode", {"abc\n", "x"}, {{"abc", true}, {"x", false}}, 2},
    {"CarriageReturnOverwritesFromStart", {"ab\rX\n"}, {{"Xb", true}}, 2},
    {"CarriageReturnEndingAWriteRestartsTheNext", {"abc\r", "XY"}, {{"XYc", false}}, 1},
    // The write position a carriage return and the text after it left goes
    // on into the next write, as on a terminal.
    {"CarriageReturnPositionCarriesToTheNextWrite", {"abc\rd", "XY"}, {{"dXY", false}}, 1},
    {"CarriageReturnLineFeedEndsLine", {"ab\r\n", "c\r", "\n"}, {{"ab", true}, {"c", true}}, 3},
    {"TabAtLengthZero", {"\t|"}, {{Run(' ', 8) + "|", false}}, 1},
    {"TabAtLengthFive", {"abcde\t|"}, {{"abcde   |", false}}, 1},
    {"TabAtLengthEight", {"abcdefgh\t|"}, {{"abcdefgh" + Run(' ', 8) + "|", false}}, 1},
    // After a carriage return the tab still counts from the edit length (6).
    {"TabCountsFromEditLengthNotColumn", {"abcdef\r\tX"}, {{"  Xdef", false}}, 1},
    {"TabAcrossWrap", {"abcdefgh\t|\n"}, {{"abcdefgh  ", true}, {"      |", true}}, 3, 12},
    {"HundredBytesWrapAt78", {Run('x', 100)}, {{Run('x', 78), true}, {Run('x', 22), false}}, 2},
    // The wrap ends the line, and the line feed that follows ends another.
    {"FullLineThenLineFeed", {Run('x', 78) + "\n"}, {{Run('x', 78), true}, {"", true}}, 3},
    {"WrapEveryCharacterBeforeFirstResize", {"ab"}, {{"a", true}, {"b", true}}, 3, 0},
    {"FormFeedFillsTheView",
     {"ab\f"},
     [] {
       std::vector<StoredLine> lines{{"ab", true}};
       lines.insert(lines.end(), 24, StoredLine{"", true});
       return lines;
     }(),
     26},
    {"FormFeedWithoutRowsProducesNothing", {"ab\f"}, {{"ab", false}}, 1, 80, 0},
    {"ZeroByteEndsStoredLine", {"ab\0cd\n"s}, {{"ab", true}}, 2},
    // Lines are measured a byte at a time up to 16 bytes, then on by strlen.
    {"LinesAroundSixteenBytes",
     {Run('p', 15) + "\n" + Run('q', 16) + "\n" + Run('r', 17) + "\n"},
     {{Run('p', 15), true}, {Run('q', 16), true}, {Run('r', 17), true}},
     4},
    {"ZeroByteAroundSixteenBytes",
     {Run('s', 15) + "\0t\n"s, Run('u', 16) + "\0v\n"s, Run('w', 17) + "\0x\n"s},
     {{Run('s', 15), true}, {Run('u', 16), true}, {Run('w', 17), true}},
     4},
    {"ControlBytesAreStored", {"\x1b[1m\a\n"}, {{"\x1b[1m\a", true}}, 2},
    {"WideConsoleWrapsAtItsWidth", {Run('y', 400)}, {{Run('y', 298), true}, {Run('y', 102), false}}, 2, 300},
};

class WriteTextCases : public LineStoreTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteTextCases, StoresLines) {
  const WriteCase& c = GetParam();
  console.widthLimit = c.widthLimit;
  console.rows = c.rows;
  // Separate calls matter here: a carriage return that ends one write takes effect in the next.
  for (const auto& w : c.writes) Write(w);
  EXPECT_EQ(Lines(), c.lines);
  EXPECT_EQ(console.lineCount, c.lineCount);
  // The unfinished line is the one in progress, complete ones precede it.
  ULONG nodes = static_cast<ULONG>(c.lines.size());
  bool unfinished = !c.lines.empty() && !c.lines.back().complete;
  // Both sides come from the table, so this catches a row whose lines and lineCount disagree:
  // "abc\nde" has 2 nodes, 2 - 1 complete and 1 unfinished.
  EXPECT_EQ(nodes, c.lineCount - 1 + (unfinished ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(LineStore, WriteTextCases, ::testing::ValuesIn(writeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineStoreTest, ZeroByteWriteChangesNothing) {
  Write("abc\nde\r");
  auto lines = Lines();
  ClearViewCalls();
  // The pointer leads to real bytes, so storing anything would show that the length was ignored.
  WriteText(&console, "zz", 0);
  EXPECT_TRUE(ViewCalls.empty()) << Describe(ViewCalls);
  EXPECT_EQ(Lines(), lines);
  EXPECT_EQ(console.lineCount, 2u);
  // The carriage return moves the writing position but leaves the length of "de" as it was.
  EXPECT_EQ(console.editLength, 2);
  EXPECT_TRUE(CrPending());
  // Overwriting "d" instead of appending proves that the pending carriage return outlived the
  // empty write.
  Write("X");
  EXPECT_EQ(Lines().back(), (StoredLine{"Xe", false}));
}

TEST_F(LineStoreTest, CarriageReturnPendingOnlyAfterTrailingCarriageReturn) {
  Write("abc\r");
  EXPECT_TRUE(CrPending());
  Write("\r\n");
  EXPECT_FALSE(CrPending());
  Write("x\ry");
  EXPECT_FALSE(CrPending());
}

TEST_F(LineStoreTest, NewStoreStartsAtLineOneWithDefaultRoom) {
  EXPECT_EQ(console.lineCount, 1u);
  EXPECT_EQ(console.topLine, 1);
  EXPECT_EQ(console.cursorLine, 1);
  EXPECT_EQ(console.firstLine, nullptr);
  EXPECT_EQ(EditLineRoom(&console), 130u);
  ASSERT_NE(console.editLine, nullptr);
  // Index 129 is the last byte of the 130.
  EXPECT_EQ(console.editLine->text[129], '\0');
}

// The width limit is raised by the view after text has arrived; the EditLine
// grows to keep the line in progress and the longer lines now allowed.
TEST_F(LineStoreTest, EditLineGrowsWithWidthLimitKeepingTheLineInProgress) {
  Write("abc");
  console.widthLimit = 1000;
  Write(std::string(900, 'x'));
  // A full line of 998 characters and its ending zero need 999 bytes.
  EXPECT_GE(EditLineRoom(&console), 999u);
  EXPECT_EQ(Lines(), (std::vector<StoredLine>{{"abc" + std::string(900, 'x'), false}}));
  Write(std::string(200, 'y'));
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  // 903 characters are already there, so 95 of the 200 fill the line to 998 and 105 go on to the
  // next.
  EXPECT_EQ(lines[0], (StoredLine{"abc" + std::string(900, 'x') + std::string(95, 'y'), true}));
  EXPECT_EQ(lines[1], (StoredLine{std::string(105, 'y'), false}));
}

TEST_F(LineStoreTest, EchoOnWideConsoleFitsTheEditLine) {
  console.widthLimit = 600;
  Write("> ");
  std::string typed(500, 'k');
  // The 502 characters fit the 598 allowed but not the default room of 130, so the echo has to
  // enlarge the EditLine; -1 means neither wrapped nor committed.
  EXPECT_EQ(Echo(typed, false), -1);
  EXPECT_EQ(std::string(console.editLine->text), "> " + typed);
  // The result is the length of the committed line, prompt included; 502 rather than 1002 because
  // the second echo starts again after the prompt.
  EXPECT_EQ(Echo(typed, true), 502);
  EXPECT_EQ(Lines(), (std::vector<StoredLine>{{"> " + typed, true}}));
}

}  // namespace
