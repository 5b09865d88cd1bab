// The line store and what clients really write: a progress line rewritten
// after carriage returns, cut into writes anywhere; lines wrapped at the
// width limit marked as going on; control sequences kept in the text without
// taking cells, held when a write ends inside one, erase in line, and the
// colour state a line starts in.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/control_sequence.h"
#include "console/line_store_fixture.h"
#include "console/text_style.h"

namespace {

using namespace std::string_literals;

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
     {"\r\x1b[32m 10%\x1b[0m", "\r\x1b[33m 20%\x1b[0m", "\r\x1b[32m 30%\x1b[0m\n"},
     {{"\x1b[32m 30%\x1b[0m", true}}},
    {"OscHyperlinkKeepsItsText",
     {"\x1b]8;;http://x/\x1b\\link\x1b]8;;\x1b\\\n"},
     {{"\x1b]8;;http://x/\x1b\\link\x1b]8;;\x1b\\", true}}},
    {"LoneC1ByteIsACharacter",
     {"a\x9b"
      "31mb\n"},
     {{"a\x9b"
       "31mb",
       true}}},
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
  for (int i = 0; i < 76; ++i)
    bytes += "\x1b[38;2;" + std::to_string(i * 20) + ";10;200;48;5;" + std::to_string(i) + "mw";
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

// The sequence StyleChange writes takes the one state to the other, and
// only says what changes when nothing is turned off.
TEST(StyleChange, TakesOneStateToTheOther) {
  const TextStyle red{COLOUR_INDEXED | 1, 0, 0, 0};
  const TextStyle boldRed{COLOUR_INDEXED | 1, 0, STYLE_BOLD, 0};
  const TextStyle green{COLOUR_INDEXED | 2, 0, 0, 0};
  const TextStyle brightOnCube{COLOUR_INDEXED | 12, COLOUR_INDEXED | 200, 0, 0};
  const TextStyle direct{COLOUR_RGB | 0x0A141E, COLOUR_RGB | 0xFFFFFF, 0, 0};
  const TextStyle every{COLOUR_RGB | 0xFFFFFF, COLOUR_RGB | 0xFFFFFF,
                        STYLE_BOLD | STYLE_FAINT | STYLE_ITALIC | STYLE_UNDERLINE | STYLE_DOUBLE_UNDERLINE |
                            STYLE_BLINK | STYLE_INVERSE | STYLE_CONCEAL | STYLE_STRIKE,
                        0};
  const TextStyle single{0, 0, STYLE_UNDERLINE, 0};
  const TextStyle doubled{0, 0, STYLE_UNDERLINE | STYLE_DOUBLE_UNDERLINE, 0};
  const struct {
    TextStyle from, to;
    const char* expected;  // nullptr: only the round trip is checked
  } cases[] = {
      {{}, red, "\x1b[31m"},
      {red, green, "\x1b[32m"},
      {red, boldRed, "\x1b[1m"},
      {boldRed, red, "\x1b[0;31m"},
      {red, {}, "\x1b[0m"},
      {{}, brightOnCube, "\x1b[94;48;5;200m"},
      {brightOnCube, {}, "\x1b[0m"},
      {{}, direct, "\x1b[38;2;10;20;30;48;2;255;255;255m"},
      {green, direct, nullptr},
      {{}, every, nullptr},
      {every, green, nullptr},
      {single, doubled, "\x1b[21m"},
      {doubled, single, "\x1b[0;4m"},
      {{}, doubled, "\x1b[21m"},
      {red, red, ""},
  };
  for (const auto& c : cases) {
    char out[STYLE_CHANGE_ROOM];
    const size_t length = StyleChange(c.from, c.to, out);
    ASSERT_LE(length, STYLE_CHANGE_ROOM);
    const std::string change(out, length);
    if (c.expected) {
      EXPECT_EQ(change, c.expected);
    }
    if (length == 0) continue;
    EXPECT_EQ(ControlSequenceLength(out, length), static_cast<long>(length)) << change;
    EXPECT_TRUE(IsStyleSequence(out, length)) << change;
    TextStyle style = c.from;
    ApplySequenceStyle(&style, out, length);
    EXPECT_EQ(style, c.to) << change;
  }
}

// A line rewritten again and again in alternating colours, over a drawn ESC
// or coloured old text, stays the size it was after the first rewrites.
TEST_F(LineStoreTest, RewritingInOtherColoursDoesNotGrowTheLine) {
  const std::string rewrites[] = {"\x1b[31mred \x1b[1mbold\x1b[0m plain", "\x1b[3%dmstep %d\x1b[0m %d%%",
                                  "\x1b[4%dm\x1b\r\x1b[0m \x1b[3%dmx", "\x1b[1;3%dm\x1b[K%d\x1b[22m %d"};
  for (const std::string& format : rewrites) {
    ClearLines(&console);
    std::vector<size_t> lengths;
    for (int i = 0; i < 200; ++i) {
      char piece[96];
      std::snprintf(piece, sizeof piece, format.c_str(), 1 + i % 2, 1 + i % 2, 10 + i % 2);
      Write(std::string("\r") + piece);
      lengths.push_back(std::strlen(console.lastLine->text));
    }
    EXPECT_EQ(lengths[199], lengths[3]) << format;
    EXPECT_EQ(lengths[198], lengths[2]) << format;
  }
}

// An ESC that is no sequence as written stays a drawn character whatever is
// put after it later: a tab's spaces, or the old text a carriage return
// leaves after it.
TEST_F(LineStoreTest, DrawnEscapeNeverBecomesASequence) {
  const struct {
    const char* name;
    std::vector<std::string> writes;
    std::string shown;  // the line without its sequences
  } cases[] = {
      {"tab after it", {"\x1b\tW\n"}, "\x1b       W"},
      {"old text after it",
       {"abcd\r\x1b\r\n"},
       "\x1b"
       "bcd"},
      {"old text after it in colour",
       {"\x1b[32mabcd\r\x1b\r\n"},
       "\x1b"
       "bcd"},
      {"a sequence made of the bytes after it", {"x\x1b\x1b[31m\r\x1b\rm\n"}, "m\x1b"},
      // The next write goes on at the zero byte that ended the stored line.
      {"text after it over a zero byte", {"x\x1b\0"s, "[31mz\n"}, "x\x1b[31mz"},
      {"a tab in what would have been its sequence", {"\x1b[1\tm\n"}, "\x1b[1     m"},
  };
  for (const auto& c : cases) {
    ClearLines(&console);
    for (const std::string& w : c.writes) Write(w);
    const std::string text = console.lastLine->text;
    std::string shown(text.size(), '\0');
    shown.resize(StripControlSequences(text.data(), text.size(), shown.data()));
    EXPECT_EQ(shown, c.shown) << c.name;
    EXPECT_EQ(TextUnitCells(text.data(), text.size()), static_cast<long>(c.shown.size())) << c.name;
  }
  // Where nothing but the bytes that followed it comes after it, the line
  // holds the bytes as they came (Save As writes them so).
  ClearLines(&console);
  Write("a\x1b\x1c\x1b\x80\x1b\x1b[31mb\n");
  EXPECT_EQ(std::string(console.lastLine->text), "a\x1b\x1c\x1b\x80\x1b\x1b[31mb");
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
  // reset came while it was unfinished, so the fifth starts plain and the
  // fourth ends in the reset.
  EXPECT_EQ(Lines()[3].text, "\x1b[4munder\x1b[0m");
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
