// The public font list, metrics against rendered ink, font selection in a
// presentation space, and the state with no fonts at all.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "pmgpi/pmgpi_support.h"

namespace {

std::vector<FONTMETRICS> AllFonts() {
  LONG count = 0;
  LONG total = GpiQueryFonts(NULLHANDLE, QF_PUBLIC, nullptr, &count, sizeof(FONTMETRICS), nullptr);
  std::vector<FONTMETRICS> all(total);
  count = total;
  EXPECT_EQ(GpiQueryFonts(NULLHANDLE, QF_PUBLIC, nullptr, &count, sizeof(FONTMETRICS), all.data()), 0);
  EXPECT_EQ(count, total);
  return all;
}

FATTRS AttrsOf(const FONTMETRICS& m) {
  FATTRS attrs{};
  attrs.usRecordLength = sizeof(FATTRS);
  attrs.lMatch = m.lMatch;
  std::memcpy(attrs.szFacename, m.szFacename, FACESIZE);
  return attrs;
}

void Select(HPS hps, const FONTMETRICS& m) {
  FATTRS attrs = AttrsOf(m);
  ASSERT_EQ(GpiCreateLogFont(hps, nullptr, 1, &attrs), FONT_MATCH);
  ASSERT_TRUE(GpiSetCharSet(hps, 1));
}

// For a person to look at: every font with code page 437 and some UTF-8.
void SaveSampleSheet(const std::vector<FONTMETRICS>& all) {
  int height = 0;
  for (const FONTMETRICS& m : all) height += 3 * (m.lMaxBaselineExt + 2);
  TestCanvas canvas(130 * 14, height);
  int top = 0;
  for (const FONTMETRICS& m : all) {
    Select(canvas.hps, m);
    const int lh = m.lMaxBaselineExt + 2;
    std::string lines[3] = {m.szFacename + (" " + std::to_string(m.lEmHeight)) +
                            " caf\xC3\xA9 \xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90 \xE4\xB8\xAD "
                            "na\xC3\xAFve \x01\x02\x03\x7F"};
    for (int byte = 1; byte < 256; ++byte) lines[1 + byte / 128].push_back(static_cast<char>(byte));
    for (const std::string& line : lines) {
      top += lh;
      POINTL at{2, canvas.height - top + m.lMaxDescender};
      GpiCharStringAt(canvas.hps, &at, static_cast<LONG>(line.size()), line.data());
    }
  }
  SaveArtefact(canvas, "pmgpi_fonts");
}

}  // namespace

TEST(FontList, OffersFixedConsoleFontsAndAProportionalFace) {
  std::vector<FONTMETRICS> all = AllFonts();
  ASSERT_FALSE(all.empty());
  const FONTMETRICS& console = ConsoleMetrics();
  EXPECT_EQ(console.fsType, FM_TYPE_FIXED);
  EXPECT_GT(console.lAveCharWidth, 0);
  EXPECT_EQ(console.lMaxBaselineExt, console.lMaxAscender + console.lMaxDescender);
  EXPECT_GT(console.lMaxDescender, 0);

  std::set<LONG> matches;
  int fixed = 0, proportional = 0;
  for (const FONTMETRICS& m : all) {
    EXPECT_TRUE(matches.insert(m.lMatch).second) << "lMatch " << m.lMatch << " twice";
    EXPECT_GT(m.lMatch, 0);
    EXPECT_NE(m.szFacename[0], 0);
    (m.fsType == FM_TYPE_FIXED ? fixed : proportional)++;
  }
  EXPECT_GE(fixed, 2) << "the fixed face at several em heights";
  EXPECT_GE(proportional, 1);
  ASSERT_NE(SystemFont(), nullptr);

  // A partial query returns how many remain; a facename narrows the list.
  FONTMETRICS two[2];
  LONG asked = 2;
  EXPECT_EQ(GpiQueryFonts(NULLHANDLE, QF_PUBLIC, nullptr, &asked, sizeof(FONTMETRICS), two),
            static_cast<LONG>(all.size()) - 2);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(two[1].lMatch, all[1].lMatch);
  LONG none = 0;
  LONG sameFace = GpiQueryFonts(NULLHANDLE, QF_PUBLIC, console.szFacename, &none, sizeof(FONTMETRICS), nullptr);
  EXPECT_EQ(sameFace, fixed);
  EXPECT_EQ(GpiQueryFonts(NULLHANDLE, QF_PRIVATE, nullptr, &none, sizeof(FONTMETRICS), nullptr), 0);
  SaveSampleSheet(all);
}

// Every code page 437 glyph of every font is drawn at a baseline: the ink
// lies within the ascender and descender the metrics give and reaches both.
TEST(FontMetrics, AreTheInkOfTheRenderedFont) {
  std::string all;
  for (int byte = 1; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
  for (const FONTMETRICS& m : AllFonts()) {
    SCOPED_TRACE(std::string(m.szFacename) + " em " + std::to_string(m.lEmHeight));
    int height = 3 * m.lMaxBaselineExt;
    TestCanvas canvas(256 * m.lMaxCharInc + 16, height);
    Select(canvas.hps, m);
    FONTMETRICS selected;
    ASSERT_TRUE(GpiQueryFontMetrics(canvas.hps, sizeof selected, &selected));
    EXPECT_EQ(selected.lMatch, m.lMatch);

    const LONG pmBaseline = m.lMaxBaselineExt;
    const int baseline = height - pmBaseline;  // the top-down row just below it
    POINTL at{8, pmBaseline};
    ASSERT_EQ(GpiCharStringAt(canvas.hps, &at, static_cast<LONG>(all.size()), all.data()), GPI_OK);
    Ink ink = FindInk(canvas, {0, 0, canvas.width, height});
    ASSERT_TRUE(ink.Any());
    EXPECT_EQ(ink.top, baseline - m.lMaxAscender);
    EXPECT_EQ(ink.bottom, baseline + m.lMaxDescender - 1);

    TestCanvas letters(8 * m.lMaxCharInc, height);
    Select(letters.hps, m);
    POINTL origin{2, pmBaseline};
    GpiCharStringAt(letters.hps, &origin, 1, "x");
    Ink x = FindInk(letters, {0, 0, letters.width, height});
    EXPECT_EQ(x.bottom, baseline - 1) << "x stands on the baseline";
    EXPECT_EQ(x.top, baseline - m.lXHeight);
  }
}

// A fixed font advances lAveCharWidth per character of one cell, whatever
// the byte or the sequence.
TEST(FontMetrics, FixedFontsAdvanceOneCellPerCharacter) {
  for (const FONTMETRICS& m : AllFonts()) {
    if (m.fsType != FM_TYPE_FIXED) continue;
    SCOPED_TRACE(m.lEmHeight);
    TestCanvas canvas(40 * m.lAveCharWidth, 2 * m.lMaxBaselineExt);
    Select(canvas.hps, m);
    POINTL at{3, m.lMaxDescender};
    GpiCharStringAt(canvas.hps, &at, 7, "ab\xC3\xA9\x01 W");
    GpiCharString(canvas.hps, 1, "|");
    // The bar is the seventh cell (the sequence takes one); it starts where
    // six cells end.
    int cell = 3 + 6 * m.lAveCharWidth;
    Ink bar = FindInk(canvas, {cell, 0, m.lAveCharWidth, canvas.height});
    ASSERT_TRUE(bar.Any());
    Ink before = FindInk(canvas, {cell - m.lAveCharWidth, 0, m.lAveCharWidth, canvas.height});
    EXPECT_TRUE(before.Any()) << "W in the sixth cell";
    EXPECT_EQ(FontTextWidth(FontByMatch(m.lMatch), "ab\xC3\xA9\x01 W", 7), 6 * m.lAveCharWidth);
  }
}

// The console's own geometry: row r of a window h high, with line height
// lMaxBaselineExt + 2, has its baseline at h - r * lh + lMaxDescender; its
// text stays inside the row.
TEST(FontMetrics, ConsoleRowsHoldTheirText) {
  const FONTMETRICS& m = ConsoleMetrics();
  const int lh = m.lMaxBaselineExt + 2;
  const int rows = 6;
  std::string all;
  for (int byte = 1; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
  TestCanvas canvas(256 * m.lAveCharWidth, rows * lh);
  Select(canvas.hps, m);
  for (int r = 1; r <= rows; ++r) {
    POINTL at{0, canvas.height - r * lh + m.lMaxDescender};
    GpiCharStringAt(canvas.hps, &at, static_cast<LONG>(all.size()), all.data());
    Ink ink = FindInk(canvas, {0, (r - 1) * lh, canvas.width, lh});
    ASSERT_TRUE(ink.Any());
    EXPECT_EQ(ink.top, (r - 1) * lh + 2) << "two free rows above the cell";
    EXPECT_EQ(ink.bottom, r * lh - 1);
  }
  SaveArtefact(canvas, "pmgpi_console_rows");
}

TEST(FontSelection, ByMatchByNameAndDefault) {
  const FONTMETRICS& console = ConsoleMetrics();
  TestCanvas canvas(10, 10);
  FATTRS attrs = AttrsOf(console);
  EXPECT_EQ(GpiCreateLogFont(canvas.hps, nullptr, 1, &attrs), FONT_MATCH);
  FONTMETRICS m;
  ASSERT_TRUE(GpiSetCharSet(canvas.hps, 1));
  ASSERT_TRUE(GpiQueryFontMetrics(canvas.hps, sizeof m, &m));
  EXPECT_EQ(m.lMatch, console.lMatch);

  // A face and a baseline extent without a match number.
  std::vector<FONTMETRICS> all = AllFonts();
  const FONTMETRICS& larger = all[1];
  FATTRS byName{};
  byName.usRecordLength = sizeof byName;
  std::memcpy(byName.szFacename, larger.szFacename, FACESIZE);
  byName.lMaxBaselineExt = larger.lMaxBaselineExt;
  EXPECT_EQ(GpiCreateLogFont(canvas.hps, nullptr, 2, &byName), FONT_MATCH);
  ASSERT_TRUE(GpiSetCharSet(canvas.hps, 2));
  GpiQueryFontMetrics(canvas.hps, sizeof m, &m);
  EXPECT_EQ(m.lMaxBaselineExt, larger.lMaxBaselineExt);

  // Nothing known: the default font, said so.
  FATTRS unknown{};
  unknown.usRecordLength = sizeof unknown;
  unknown.lMatch = 99999;
  std::strcpy(unknown.szFacename, "No Such Face");
  EXPECT_EQ(GpiCreateLogFont(canvas.hps, nullptr, 3, &unknown), FONT_DEFAULT);

  EXPECT_EQ(GpiCreateLogFont(canvas.hps, nullptr, 0, &attrs), GPI_ERROR);
  EXPECT_EQ(GpiCreateLogFont(canvas.hps, nullptr, 255, &attrs), GPI_ERROR);
  EXPECT_FALSE(GpiSetCharSet(canvas.hps, 7));

  // Deleting the current id returns the space to the default font.
  EXPECT_TRUE(GpiDeleteSetId(canvas.hps, 2));
  GpiQueryFontMetrics(canvas.hps, sizeof m, &m);
  FONTMETRICS system;
  FontMetrics(SystemFont(), &system);
  EXPECT_EQ(m.lMatch, system.lMatch);
  EXPECT_FALSE(GpiDeleteSetId(canvas.hps, 2));

  // A released handle is refused, even once its slot is reused.
  HPS stale = canvas.hps;
  PresentationSpaceDestroy(stale);
  TestCanvas other(4, 4);
  EXPECT_FALSE(GpiSetColor(stale, CLR_RED));
  EXPECT_EQ(GpiCreateLogFont(stale, nullptr, 1, &attrs), GPI_ERROR);
  canvas.hps = NULLHANDLE;
}

namespace {

// Runs in a child process: exits 0 when every check holds.
void CheckWithoutFonts() {
  std::string pathTemplate = testing::TempDir() + "vellix-nofonts-XXXXXX";
  char* path = pathTemplate.data();
  int fd = mkstemp(path);
  const char config[] = "<?xml version=\"1.0\"?><fontconfig></fontconfig>\n";
  if (fd < 0 || write(fd, config, sizeof config - 1) < 0) std::_Exit(10);
  close(fd);
  setenv("FONTCONFIG_FILE", path, 1);
  LONG count = 0;
  LONG total = GpiQueryFonts(NULLHANDLE, QF_PUBLIC, nullptr, &count, sizeof(FONTMETRICS), nullptr);
  unlink(path);
  if (total != 0 || FontCount() != 0 || SystemFont() != nullptr) std::_Exit(11);
  Surface* surface = SurfaceCreate(20, 20, 0xFFFFFF);
  HPS hps = PresentationSpaceCreate({surface, 20, 20, {0, 0, 20, 20}, nullptr, 1});
  FATTRS attrs{};
  attrs.usRecordLength = sizeof attrs;
  attrs.lMatch = 1;
  if (GpiCreateLogFont(hps, nullptr, 1, &attrs) != GPI_ERROR) std::_Exit(12);
  POINTL at{0, 5};
  if (GpiCharStringAt(hps, &at, 3, "abc") != GPI_ERROR) std::_Exit(13);
  if (SurfaceDrawText(surface, nullptr, 0, 10, "abc", 3, 0, {0, 0, 20, 20}) != 0) std::_Exit(14);
  std::_Exit(0);
}

}  // namespace

// With no font at all (fontconfig configured with no font directories) the
// list is empty and text calls fail without crashing.
TEST(FontListDeathTest, EmptyWhenFontconfigFindsNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CheckWithoutFonts(), testing::ExitedWithCode(0), "no usable font");
}
