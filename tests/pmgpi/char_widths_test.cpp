// The cells of every code point against the Unicode data the table was made
// from: read here on their own, with the rule "combining marks and format
// characters 0, East Asian Wide and Fullwidth 2, everything else 1" and the
// short list of code points where the console knowingly differs from it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "codepage437.h"

namespace {

constexpr uint32_t kCodePoints = 0x110000;

// One value per code point from a "RANGE ; VALUE # ..." file; with defaults,
// its "# @missing:" lines give the values of what the file does not list.
std::vector<std::string> PropertyValues(const std::string& path, bool defaults) {
  std::vector<std::string> values(kCodePoints);
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::vector<std::string> lines, missing;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("# @missing: ", 0) == 0)
      missing.push_back(line.substr(12));
    else if (!line.empty() && line[0] != '#')
      lines.push_back(line.substr(0, line.find('#')));
  }
  if (defaults) lines.insert(lines.begin(), missing.begin(), missing.end());
  for (const std::string& line : lines) {
    unsigned first = 0, last = 0;
    char value[64] = "";
    if (std::sscanf(line.c_str(), "%x..%x ; %63[A-Za-z_]", &first, &last, value) != 3) {
      last = 0;
      if (std::sscanf(line.c_str(), "%x ; %63[A-Za-z_]", &first, value) != 2) continue;
      last = first;
    }
    for (unsigned c = first; c <= last && c < kCodePoints; ++c) values[c] = value;
  }
  return values;
}

struct Difference {
  uint32_t first, last;
  int cells;
  const char* why;
};

// Where the console gives other cells than the plain rule, and why.
const std::vector<Difference> kDocumentedDifferences = {
    {0x00AD, 0x00AD, 1, "soft hyphen (Cf): shown, as terminals show it"},
    {0x0600, 0x0605, 1, "prepended concatenation marks (Cf): shown before the digits they span"},
    {0x06DD, 0x06DD, 1, "prepended concatenation mark (Cf)"},
    {0x070F, 0x070F, 1, "prepended concatenation mark (Cf)"},
    {0x0890, 0x0891, 1, "prepended concatenation marks (Cf)"},
    {0x08E2, 0x08E2, 1, "prepended concatenation mark (Cf)"},
    {0x110BD, 0x110BD, 1, "prepended concatenation mark (Cf)"},
    {0x110CD, 0x110CD, 1, "prepended concatenation mark (Cf)"},
    {0x1160, 0x11FF, 0, "Hangul medial and final jamo: join the syllable before them"},
    {0xD7B0, 0xD7FF, 0, "Hangul medial and final jamo (Extended-B)"},
};

}  // namespace

TEST(CharacterWidths, EveryCodePointFollowsTheUnicodeData) {
  const std::string dir = VELLIX_UNICODE_DATA;
  const auto category = PropertyValues(dir + "/extracted/DerivedGeneralCategory.txt", false);
  const auto eastAsian = PropertyValues(dir + "/extracted/DerivedEastAsianWidth.txt", true);
  ASSERT_EQ(category['A'], "Lu");
  ASSERT_EQ(eastAsian[0x4E00], "W");
  ASSERT_EQ(eastAsian[0x3FFFD], "Wide") << "the default of unassigned plane 3";

  std::vector<int> expected(kCodePoints);
  for (uint32_t c = 0; c < kCodePoints; ++c) {
    const std::string& gc = category[c];
    const std::string& ea = eastAsian[c];
    if (gc == "Mn" || gc == "Me" || gc == "Cf")
      expected[c] = 0;
    else if (ea == "W" || ea == "F" || ea == "Wide" || ea == "Fullwidth")
      expected[c] = 2;
    else
      expected[c] = 1;
  }
  for (const Difference& d : kDocumentedDifferences) {
    bool differs = false;
    for (uint32_t c = d.first; c <= d.last; ++c) {
      differs = differs || expected[c] != d.cells;
      expected[c] = d.cells;
    }
    EXPECT_TRUE(differs) << std::hex << d.first << ": " << d.why << " no longer differs from the data";
  }

  int wrong = 0;
  for (uint32_t c = 0; c < kCodePoints; ++c) {
    if (CharacterCells(c) == expected[c]) continue;
    if (++wrong <= 20)
      ADD_FAILURE() << "U+" << std::hex << std::uppercase << c << " (" << category[c] << ", " << eastAsian[c]
                    << "): " << CharacterCells(c) << " cells, the data gives " << expected[c];
  }
  EXPECT_EQ(wrong, 0) << "code points whose cells differ from the data";
}

// The code points the table made from python's data got wrong, each named.
TEST(CharacterWidths, UnassignedNewAndJoiningCharacters) {
  const std::vector<std::pair<uint32_t, int>> cases = {
      {0xFFFE, 1},  {0xFFFF, 1},  {0xFDD0, 1},  {0x50000, 1}, {0x10FFFD, 1},  // unassigned, noncharacters
      {0x9FFF, 2},  {0x2FFFD, 2}, {0x3134F, 2},                               // unassigned in the wide blocks
      {0x10EFD, 0}, {0x11F00, 0}, {0x0ECE, 0},                                // combining marks new in 15
      {0x0600, 1},  {0x110CD, 1}, {0x08E2, 1},                                // prepended concatenation marks
      {0xD7B0, 0},  {0xD7FB, 0},  {0x11A8, 0},                                // medial and final jamo
      {0x0903, 1},  {0x1F6DC, 2}, {0x31350, 2},                               // a spacing mark; new wide in 15
  };
  for (const auto& [codepoint, cells] : cases) EXPECT_EQ(CharacterCells(codepoint), cells) << std::hex << codepoint;
}
