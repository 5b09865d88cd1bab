// The line store and what clients really write: a progress line rewritten
// after carriage returns, cut into writes anywhere; lines wrapped at the
// width limit marked as going on; control sequences kept in the text without
// taking cells, held when a write ends inside one, erase in line, and the
// colour state a line starts in.
#include <cstring>
#include <string>

#include "console/control_sequence.h"
#include "console/line_store_fixture.h"
#include "console/text_style.h"

namespace {

std::string Progress() {
  // for i in $(seq 10 10 100); do printf '\rdownloading: %3d%% [%-10s]' ...
  std::string bytes;
  for (int i = 10; i <= 100; i += 10) {
    char piece[64];
    std::snprintf(piece, sizeof piece, "\rdownloading: %3d%% [%-10s]", i, std::string(i / 10, '#').c_str());
    bytes += piece;
  }
  return bytes + "\n";
}

// How the bytes are cut into writes never changes what the lines hold: the
// example cut in two at every byte, and in three at every pair of places a
// few bytes apart, against the whole of it written at once.
TEST_F(LineStoreTest, ProgressLineIsTheSameWhereverTheWritesAreCut) {
  const std::string bytes = Progress() + "\x1b[31mred \x1b[1mbold\x1b[0m plain\nbuilding 10%\r\x1b[Kbuilding 20%\n";
  Write(bytes);
  const auto whole = Lines();
  ASSERT_EQ(whole.size(), 3u);
  EXPECT_EQ(whole[0], (StoredLine{"downloading: 100% [##########]", true}));
  EXPECT_EQ(whole[1], (StoredLine{"\x1b[31mred \x1b[1mbold\x1b[0m plain", true}));
  EXPECT_EQ(whole[2], (StoredLine{"\x1b[Kbuilding 20%", true}));
  for (size_t cut = 1; cut < bytes.size(); ++cut) {
    ReleaseLineStore(&console);
    InitLineStore(&console);
    console.widthLimit = 80;
    Write(bytes.substr(0, cut));
    Write(bytes.substr(cut));
    ASSERT_EQ(Lines(), whole) << "cut at byte " << cut;
    ASSERT_EQ(console.penStyle, TextStyle{}) << "cut at byte " << cut;
  }
  for (size_t first = 1; first + 3 < bytes.size(); first += 5) {
    ReleaseLineStore(&console);
    InitLineStore(&console);
    console.widthLimit = 80;
    Write(bytes.substr(0, first));
    Write(bytes.substr(first, 3));
    Write(bytes.substr(first + 3));
    ASSERT_EQ(Lines(), whole) << "cut at bytes " << first << " and " << first + 3;
  }
}

// The marks a stored line carries: `continues` on each line the store made
// by wrapping the one before at the width limit, never after a line feed.
TEST_F(LineStoreTest, WrappedLinesAreMarkedAsGoingOn) {
  console.widthLimit = 12;  // lines of 10 cells
  Write(std::string(25, 'x') + "\nshort\n" + std::string(10, 'y') + "z");
  std::vector<int> marks;
  for (const LineNode* line = console.firstLine; line; line = line->next) marks.push_back(line->continues);
  EXPECT_EQ(marks, (std::vector<int>{0, 1, 1, 0, 0, 1}));
  // A line feed right after a full line ends an empty line of its own.
  ClearLines(&console);
  Write(std::string(10, 'a') + "\nb\n");
  marks.clear();
  for (const LineNode* line = console.firstLine; line; line = line->next) marks.push_back(line->continues);
  EXPECT_EQ(marks, (std::vector<int>{0, 1, 0}));
}

struct SequenceCase {
  const char* name;
  std::vector<std::string> writes;
  std::vector<StoredLine> lines;
  LONG widthLimit = 80;
};

const SequenceCase sequenceCases[] = {
    // Complete sequences take no cell: ten coloured cells fill a line of ten.
    {"ColouredCellsWrapByCells",
     {"\x1b[31ma\x1b[32mb\x1b[33mc\x1b[34md\x1b[35me\x1b[36mf\x1b[37mg\x1b[90mh\x1b[91mi\x1b[92mjk"},
     {{"\x1b[31ma\x1b[32mb\x1b[33mc\x1b[34md\x1b[35me\x1b[36mf\x1b[37mg\x1b[90mh\x1b[91mi\x1b[92mj", true},
      {"k", false}},
     12},
    {"SplitAcrossWrites", {"ab\x1b[3", "8;5;2", "00mcd\n"}, {{"ab\x1b[38;5;200mcd", true}}},
    // Cut by a line feed: every byte stays, as characters.
    {"CutByALineFeed", {"a\x1b[31", "\nb\n"}, {{"a\x1b[31", true}, {"b", true}}},
    {"EraseToTheEndAfterACarriageReturn", {"building 10%\r\x1b[Kbuilding 20%\n"}, {{"\x1b[Kbuilding 20%", true}}},
    // From the start to the write position (the cell after y) included; the
    // sequence stays where it was written, and what follows keeps its cells.
    {"EraseToTheStart", {"abcdef\r", "xy\x1b[1K\n"}, {{"  \x1b[1K def", true}}},
    // Cursor movement is taken and ignored: ESC [ 3 C moves nothing.
    {"EraseToTheStartAfterIgnoredMovement", {"abcdef\r\x1b[3C", "x\x1b[1K\n"}, {{"\x1b[3C \x1b[1K cdef", true}}},
    {"EraseTheWholeLine", {"abcdef\rxy\x1b[2Kz\n"}, {{"  \x1b[2Kz", true}}},
    // Sequences written in one place inside the line replace those there.
    {"RewrittenColoursDoNotGrowTheLine",
     {"\r\x1b[32m 10%\x1b[0m", "\r\x1b[33m 20%\x1b[0m", "\r\x1b[32m 30%\x1b[0m\n"}, {{"\x1b[32m 30%\x1b[0m", true}}},
    {"OscHyperlinkKeepsItsText", {"\x1b]8;;http://x/\x1b\\link\x1b]8;;\x1b\\\n"},
     {{"\x1b]8;;http://x/\x1b\\link\x1b]8;;\x1b\\", true}}},
    {"LoneC1ByteIsACharacter", {"a\x9b" "31mb\n"}, {{"a\x9b" "31mb", true}}},
};

class SequenceCases : public LineStoreTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(SequenceCases, StoresLines) {
  console.widthLimit = GetParam().widthLimit;
  for (const auto& w : GetParam().writes) Write(w);
  EXPECT_EQ(Lines(), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(LineStore, SequenceCases, ::testing::ValuesIn(sequenceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A line of 76 cells in 24-bit colours holds many times 76 bytes.
TEST_F(LineStoreTest, SequenceBytesDoNotCountTowardsTheLine) {
  std::string bytes;
  for (int i = 0; i < 76; ++i) bytes += "\x1b[38;2;" + std::to_string(i * 20) + ";10;200;48;5;" + std::to_string(i) + "mw";
  Write(bytes + "\n");
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, bytes);
  EXPECT_GT(bytes.size(), 76u * 20);
  EXPECT_EQ(TextUnitCells(lines[0].text.data(), lines[0].text.size()), 76);
}

// A sequence cut short that never ends within its bound is shown byte by
// byte: nothing a client sends is hidden.
TEST_F(LineStoreTest, SequenceOverItsBoundIsStoredAsCharacters) {
  console.widthLimit = 1000;
  const std::string open = "\x1b[" + std::string(300, '1');
  Write(open.substr(0, 100));
  EXPECT_EQ(console.heldSequenceCount, 100u);
  EXPECT_TRUE(Lines().empty()) << "a write of held bytes alone shows nothing";
  Write(open.substr(100) + "m\n");
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, open + "m");
  EXPECT_EQ(TextUnitCells(lines[0].text.data(), lines[0].text.size()), 303);
}

// The colour state carries from line to line and is kept beside each line
// that starts in it; a reset (the relay's, between clients) ends it.
TEST_F(LineStoreTest, LinesKeepTheStateTheyStartIn) {
  Write("\x1b[1;31mred\nstill red\n\x1b[0mplain\n\x1b[4munder");
  ResetTextStyle(&console);
  Write("\nnext client\n");
  std::vector<TextStyle> starts;
  for (const LineNode* line = console.firstLine; line; line = line->next) starts.push_back(LineStartStyle(line));
  const TextStyle red{COLOUR_INDEXED | 1, 0, STYLE_BOLD, 0};
  const TextStyle under{0, 0, STYLE_UNDERLINE, 0};
  EXPECT_EQ(starts, (std::vector<TextStyle>{{}, red, red, {}, {}}));
  // The fourth line started plain; its own sequence set the underline, and the
  // reset came while it was unfinished, so the fifth starts plain.
  EXPECT_EQ(Lines()[3].text, "\x1b[4munder");
  ResetTextStyle(&console);
  Write("\x1b[4mx\n");
  ResetTextStyle(&console);
  Write("y\n");
  EXPECT_EQ(LineStartStyle(console.lastLine), TextStyle{});
  EXPECT_NE(under, TextStyle{});
  // Styled lines keep the state after their terminator, plain ones cost
  // nothing more.
  EXPECT_FALSE(console.firstLine->styled);
  EXPECT_TRUE(console.firstLine->next->styled);
}

}  // namespace
