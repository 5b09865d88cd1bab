// WriteText by cells: a well-formed UTF-8 sequence is one character of 0, 1
// or 2 cells, any other byte one cell; widths, tabs, carriage-return
// overwrites and wraps count cells and never split a character, and a
// sequence cut by the end of a write is finished by the next one.
#include <string>

#include "console/line_store_fixture.h"

namespace {

using namespace std::string_literals;

const std::string E_ACUTE = "\xC3\xA9";       // é, two bytes, one cell
const std::string NI = "\xE6\x97\xA5";        // 日, three bytes, two cells
const std::string EURO = "\xE2\x82\xAC";      // €, three bytes, one cell
const std::string ACUTE = "\xCC\x81";         // combining acute, no cell
const std::string GRIN = "\xF0\x9F\x98\x80";  // 😀, four bytes, two cells
const std::string BLOCK = "\xE2\x96\x88";     // █

std::string Times(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct CellCase {
  const char* name;
  std::vector<std::string> writes;  // one WriteText each
  std::vector<StoredLine> lines;
  LONG widthLimit = 12;  // lines of at most 10 cells
};

const CellCase cellCases[] = {
    {"TwoByteLettersWrapLikeOneByteOnes",
     {Times(E_ACUTE, 25)},
     {{Times(E_ACUTE, 10), true}, {Times(E_ACUTE, 10), true}, {Times(E_ACUTE, 5), false}}},
    {"ThreeByteCharactersOfOneCell", {Times(BLOCK, 12) + "\n"}, {{Times(BLOCK, 10), true}, {Times(BLOCK, 2), true}}},
    {"WideCharactersTakeTwoCells", {Times(NI, 6)}, {{Times(NI, 5), true}, {NI, false}}},
    {"EmojiTakesTwoCells", {GRIN + GRIN + GRIN + GRIN + GRIN + "x"}, {{Times(GRIN, 5), true}, {"x", false}}},
    {"CombiningMarksTakeNoCell", {Times("e" + ACUTE, 11)}, {{Times("e" + ACUTE, 10), true}, {"e" + ACUTE, false}}},
    {"WideCharacterThatDoesNotFitMovesOn", {"123456789" + NI}, {{"123456789", true}, {NI, false}}},
    {"TabAfterTwoByteLetters", {E_ACUTE + E_ACUTE + E_ACUTE + "\t|"}, {{Times(E_ACUTE, 3) + "     |", false}}, 80},
    {"TabAfterWideCharacters", {NI + NI + NI + "\t|"}, {{Times(NI, 3) + "  |", false}}, 80},
    {"CarriageReturnOneByteOverTwoByte", {E_ACUTE + "a\rX\n"}, {{"Xa", true}}},
    {"CarriageReturnTwoByteOverOneByte", {"abc\r" + E_ACUTE + "\n"}, {{E_ACUTE + "bc", true}}},
    {"CarriageReturnNarrowOverHalfAWideOne", {NI + "a\rX\n"}, {{"X a", true}}},
    {"CarriageReturnWideOverTwoNarrow", {"abc\r" + NI + "\n"}, {{NI + "c", true}}},
    {"CarriageReturnTakesTheMarksWithTheCharacter", {"e" + ACUTE + "x\rY\n"}, {{"Yx", true}}},
    {"ProgressBarRedrawnStaysClean",
     {Times(BLOCK, 2) + "  50%\r", Times(BLOCK, 4) + " 100%\n"},
     {{Times(BLOCK, 4) + " 100%", true}}},
    {"MarkAfterAFullLineStaysOnIt",
     {Times(E_ACUTE, 9) + "e" + ACUTE + "z"},
     {{Times(E_ACUTE, 9) + "e" + ACUTE, true}, {"z", false}}},
    {"StrayContinuationBytesAreOneCellEach",
     {"\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80"},
     {{std::string(10, '\x80'), true}, {"\x80", false}}},
    {"LeadByteBeforeAsciiIsOneCell",
     {"\xC3"
      "A\n"},
     {{"\xC3"
       "A",
       true}}},
    {"SequenceSplitAcrossTwoWrites", {"abcdefgh\xE6\x97", "\xA5z"}, {{"abcdefgh" + NI, true}, {"z", false}}},
    {"SequenceSplitAcrossThreeWrites",
     {"a\xF0", "\x9F\x98",
      "\x80"
      "b"},
     {{"a" + GRIN + "b", false}}},
    {"CutSequenceIsHeldUntilItEnds", {"a\xE2\x82"}, {{"a", false}}},
    {"CutSequenceNotContinuedIsOneCellPerByte", {"abcdefgh\xE2\x82", "z\n"}, {{"abcdefgh\xE2\x82", true}, {"z", true}}},
    {"LineFeedAfterACutSequence", {"a\xE2", "\n"}, {{"a\xE2", true}}},
    {"OverlongFormIsTwoCells", {"123456789\xC0\xAF"}, {{"123456789\xC0", true}, {"\xAF", false}}},
};

class CellCases : public LineStoreTest, public ::testing::WithParamInterface<CellCase> {};

TEST_P(CellCases, StoresLines) {
  const CellCase& c = GetParam();
  console.widthLimit = c.widthLimit;
  for (const auto& w : c.writes) Write(w);
  EXPECT_EQ(Lines(), c.lines);
}

INSTANTIATE_TEST_SUITE_P(LineStore, CellCases, ::testing::ValuesIn(cellCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The same text written one byte at a time (as a stream's put of single
// characters does) is stored as written whole.
TEST_F(LineStoreTest, ByteAtATimeIsStoredAsWrittenWhole) {
  console.widthLimit = 12;
  const std::string text = "Gr" + E_ACUTE +
                           "\xC3\x9F"
                           "e " +
                           NI + NI + " " + EURO + GRIN + "\n" + Times(BLOCK, 11);
  for (char byte : text) Write(std::string(1, byte));
  std::vector<StoredLine> byByte = Lines();
  ReleaseLineStore(&console);
  InitLineStore(&console);
  console.widthLimit = 12;
  Write(text);
  EXPECT_EQ(byByte, Lines());
  EXPECT_EQ(byByte.size(), 4u);
}

}  // namespace
