// The text rule: a UTF-8 sequence is one character of 0, 1 or 2 cells, every
// other byte its code page 437 glyph in one cell; glyphs from other fonts
// fitted into their cells; and the clipboard's UTF-8 conversion.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "codepage437.h"
#include "pmgpi/font_face.h"
#include "pmgpi/pmgpi_support.h"

namespace {

const FontFace* ConsoleFace() { return FontByMatch(ConsoleMetrics().lMatch); }

struct RuleCase {
  const char* name;
  std::string bytes;
  std::vector<uint32_t> cells;  // the character that starts in each cell, 0 for none
};

}  // namespace

TEST(TextRule, CellsShowUtf8SequencesOrCodePage437) {
  const std::vector<RuleCase> cases = {
      {"ascii and controls", "A\x01\x0D\x7F", {'A', 0x263A, 0x266A, 0x2302}},
      {"two-byte sequence", "\xC3\xA9x", {0xE9, 'x'}},
      {"three-byte sequence", "\xE2\x94\x80", {0x2500}},
      {"wide three-byte sequence", "\xE6\x97\xA5|", {0x65E5, 0, '|'}},
      {"wide four-byte sequence", "\xF0\x9F\x98\x80!", {0x1F600, 0, '!'}},
      {"lone lead byte", "\xC3", {0x251C}},
      {"lead byte before ascii",
       "\xC3"
       "A",
       {0x251C, 'A'}},
      {"stray continuation", "\x80\xA9", {0xC7, 0x2310}},
      {"overlong two bytes", "\xC0\x80", {0x2514, 0xC7}},
      {"overlong three bytes", "\xE0\x80\x80", {0x3B1, 0xC7, 0xC7}},
      {"surrogate", "\xED\xA0\x80", {0x3C6, 0xE1, 0xC7}},
      {"past U+10FFFF", "\xF4\x90\x80\x80", {0x2320, 0xC9, 0xC7, 0xC7}},
      {"cut short", "\xE2\x98", {0x393, 0xFF}},
      {"zero byte", std::string("\0Z", 2), {0, 'Z'}},
  };
  const FontFace* font = ConsoleFace();
  ASSERT_NE(font, nullptr);
  const int cw = ConsoleMetrics().lAveCharWidth;
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PlacedGlyph> placed;
    int advance = LayoutText(font, c.bytes.data(), static_cast<int>(c.bytes.size()), &placed);
    EXPECT_EQ(advance, static_cast<int>(c.cells.size()) * cw);
    std::vector<std::pair<const Glyph*, int>> expected, got;
    for (size_t cell = 0; cell < c.cells.size(); ++cell) {
      if (!c.cells[cell]) continue;
      const Glyph* glyph = FontGlyph(font, c.cells[cell]);
      if (!glyph->Empty()) expected.emplace_back(glyph, static_cast<int>(cell) * cw);
    }
    for (const PlacedGlyph& p : placed) got.emplace_back(p.glyph, p.x);
    EXPECT_EQ(got, expected);
  }
}

// The same glyph pixels for é written as UTF-8 and as code page 437 0x82.
TEST(TextRule, Utf8AndCodePage437DrawTheSamePixels) {
  const FONTMETRICS& m = ConsoleMetrics();
  FATTRS attrs{};
  attrs.usRecordLength = sizeof attrs;
  attrs.lMatch = m.lMatch;
  std::memcpy(attrs.szFacename, m.szFacename, FACESIZE);
  auto draw = [&](const char* bytes) {
    TestCanvas canvas(4 * m.lAveCharWidth, 2 * m.lMaxBaselineExt);
    GpiCreateLogFont(canvas.hps, nullptr, 1, &attrs);
    GpiSetCharSet(canvas.hps, 1);
    POINTL at{m.lAveCharWidth, m.lMaxDescender + 4};
    GpiCharStringAt(canvas.hps, &at, static_cast<LONG>(std::strlen(bytes)), bytes);
    return canvas.Pixels();
  };
  std::vector<uint32_t> utf8 = draw("\xC3\xA9");
  std::vector<uint32_t> cp437 = draw("\x82");
  EXPECT_EQ(utf8, cp437);
  EXPECT_NE(utf8, draw("e")) << "the accent is drawn";
  EXPECT_EQ(draw("\x01"), draw("\xE2\x98\xBA")) << "0x01 is the smiling face";
}

TEST(TextRule, CellsOfCharacters) {
  const std::vector<std::pair<uint32_t, int>> cases = {
      {'a', 1},     {0xE9, 1},   {0x416, 1},  {0x2500, 1}, {0x2588, 1}, {0x20AC, 1},  {0x65E5, 2},
      {0x1F600, 2}, {0x231A, 2}, {0xFF21, 2}, {0x1100, 2}, {0xAC00, 2}, {0x20000, 2}, {0x301, 0},
      {0x20D7, 0},  {0x200B, 0}, {0x200D, 0}, {0x1160, 0}, {0xAD, 1},   {0xE000, 1},
  };
  for (const auto& [codepoint, cells] : cases) EXPECT_EQ(CharacterCells(codepoint), cells) << std::hex << codepoint;
  EXPECT_EQ(TextCells("G\xC3\xBC\xE6\x97\xA5"
                      "e\xCC\x81\x80",
                      10),
            6);
}

// A combining mark is drawn on the character before it and moves nothing
// after it.
TEST(TextRule, CombiningMarkGoesOnTheCharacterBefore) {
  const FontFace* font = ConsoleFace();
  ASSERT_NE(font, nullptr);
  const int cw = font->cellWidth;
  std::vector<PlacedGlyph> placed;
  EXPECT_EQ(LayoutText(font, "ae\xCC\x81z", 5, &placed), 3 * cw);
  ASSERT_EQ(placed.size(), 4u);
  EXPECT_EQ(placed[3].x, 2 * cw) << "z in the third cell";
  const Glyph* mark = placed[2].glyph;
  const int inkLeft = placed[2].x + mark->left;
  EXPECT_GE(inkLeft, cw);
  EXPECT_LE(inkLeft + mark->width, 2 * cw) << "the accent stays over the e";
}

// A character the console font lacks comes from another installed font,
// fitted into its cells; only a character no font has is the missing box.
TEST(TextRule, FallbackGlyphsFitTheirCells) {
  const FontFace* font = ConsoleFace();
  ASSERT_NE(font, nullptr);
  const Glyph* box = FontGlyph(font, 0x10FFFD);  // private use: no font has it
  for (uint32_t codepoint : {0x65E5u, 0x8A9Eu, 0x3042u, 0xAC00u}) {
    SCOPED_TRACE(codepoint);
    const Glyph* glyph = FontGlyph(font, codepoint);
    ASSERT_FALSE(glyph->Empty());
    EXPECT_NE(glyph->alpha, box->alpha) << "a font with CJK is installed (scripts/install-deps.sh)";
    const int room = CharacterCells(codepoint) * font->cellWidth;
    EXPECT_GE(glyph->left, 0);
    EXPECT_LE(glyph->left + glyph->width, room);
    EXPECT_GE(glyph->top, 0);
    EXPECT_LE(glyph->top + glyph->rows, font->ascent + font->descent);
    EXPECT_GE(glyph->width, room / 2) << "scaled into the cells, not shrunk to nothing";
  }
}

TEST(CodePage437, ToUtf8KeepsUtf8AndConvertsOtherBytes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain line\r\n", "plain line\r\n"},
      {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
      {"\x82t\x82", "\xC3\xA9t\xC3\xA9"},
      {"\xB3\xC4\xDA", "\xE2\x94\x82\xE2\x94\x80\xE2\x94\x8C"},
      {"\x01\x1B\x7F", "\x01\x1B\x7F"},
      {"\xC3\xA9\x82", "\xC3\xA9\xC3\xA9"},
      {"\xC3", "\xE2\x94\x9C"},
      {"\xFF", "\xC2\xA0"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Cp437ToUtf8(in), out) << in;
}

// Every byte has its own character, and every high byte converts to a single
// well-formed sequence that names it.
TEST(CodePage437, TableIsAOneToOneMapOntoUnicode) {
  std::set<uint32_t> seen;
  for (int byte = 0; byte < 256; ++byte) {
    uint32_t c = Cp437ToUnicode(static_cast<unsigned char>(byte));
    EXPECT_TRUE(seen.insert(c).second) << "byte " << byte;
    if (byte >= 0x20 && byte < 0x7F) {
      EXPECT_EQ(c, static_cast<uint32_t>(byte));
    }
    if (byte < 0x80) continue;
    std::string utf8 = Cp437ToUtf8(std::string(1, static_cast<char>(byte)));
    uint32_t decoded = 0;
    EXPECT_EQ(Utf8SequenceAt(utf8.data(), utf8.size(), &decoded), static_cast<int>(utf8.size()));
    EXPECT_EQ(decoded, c);
  }
}
