// Presentation spaces on a surface: PM coordinates, colours, clipping and
// the damage each drawing call reports.
#include <gtest/gtest.h>

#include <cstring>

#include "pmgpi/pmgpi_support.h"

// Each test draws through the PM calls on a TestCanvas and then checks two results: the pixels
// read back, and the rectangles the canvas collected in its damage vector. PM points count y
// upward from the bottom edge, while At, FindInk and the damage rectangles count down from the
// top, so expected rows are mirrored by hand. The damage vector grows until a test clears it, so
// the size checks depend on the order of the calls.
TEST(Drawing, FillRectUsesPmCoordinatesAndColourIndexes) {
  TestCanvas canvas(20, 10, 0x123456);
  RECTL bottomLeft{0, 0, 5, 3};  // right and top excluded
  EXPECT_TRUE(WinFillRect(canvas.hps, &bottomLeft, CLR_BLACK));
  // Height 10 turns PM rows 0 to 2 into top-down rows 9 to 7, so (4, 7) is the far corner inside,
  // while (5, 9) and (0, 6) lie just past the right and top edges.
  EXPECT_EQ(canvas.At(0, 9), 0x000000u);
  EXPECT_EQ(canvas.At(4, 7), 0x000000u);
  EXPECT_EQ(canvas.At(5, 9), 0x123456u);
  EXPECT_EQ(canvas.At(0, 6), 0x123456u);
  ASSERT_EQ(canvas.damage.size(), 1u);
  EXPECT_EQ(canvas.damage[0].y, 7);
  EXPECT_EQ(canvas.damage[0].height, 3);

  const std::pair<LONG, uint32_t> colours[] = {
      {CLR_WHITE, 0xFFFFFF}, {CLR_BLACK, 0x000000},    {CLR_BACKGROUND, 0xFFFFFF},
      {CLR_BLUE, 0x0000FF},  {CLR_DARKGRAY, 0x808080}, {CLR_PALEGRAY, 0xCCCCCC},
      {CLR_RED, 0xFF0000},   {CLR_DARKBLUE, 0x000080}, {CLR_NEUTRAL, 0x000000},
  };
  for (auto [index, rgb] : colours) {
    RECTL all{0, 0, 20, 10};
    WinFillRect(canvas.hps, &all, index);
    EXPECT_EQ(canvas.At(10, 5), rgb) << "CLR_ index " << index;
  }
  // Left equals right, so no column is covered: the call still succeeds but reports no damage.
  RECTL empty{5, 5, 5, 8};
  canvas.damage.clear();
  EXPECT_TRUE(WinFillRect(canvas.hps, &empty, CLR_RED));
  EXPECT_TRUE(canvas.damage.empty());
  EXPECT_FALSE(WinFillRect(NULLHANDLE, &empty, CLR_RED));
}

TEST(Drawing, ClipsToThePaintTargetAndReportsWhatItTouched) {
  const SurfaceRect clip{10, 5, 20, 10};
  TestCanvas canvas(40, 30, clip);
  // The extent, 2^32 - 1, does not fit a signed 32-bit integer, so clipping is tested at the
  // limits too.
  RECTL everything{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  WinFillRect(canvas.hps, &everything, CLR_BLACK);
  Ink filled = FindInk(canvas, {0, 0, 40, 30});
  EXPECT_EQ(filled.left, 10);
  EXPECT_EQ(filled.right, 29);
  EXPECT_EQ(filled.top, 5);
  EXPECT_EQ(filled.bottom, 14);
  ASSERT_EQ(canvas.damage.size(), 1u);
  EXPECT_EQ(canvas.damage[0].x, 10);
  EXPECT_EQ(canvas.damage[0].width, 20);

  // Text across the clip's edges: ink only inside, damage inside too.
  TestCanvas text(60, 40, {12, 10, 20, 8});
  const FONTMETRICS& m = ConsoleMetrics();
  FATTRS attrs{};
  attrs.usRecordLength = sizeof attrs;
  attrs.lMatch = m.lMatch;
  std::memcpy(attrs.szFacename, m.szFacename, FACESIZE);
  GpiCreateLogFont(text.hps, nullptr, 1, &attrs);
  GpiSetCharSet(text.hps, 1);
  GpiSetColor(text.hps, CLR_BLUE);
  // The baseline lands at top-down row 15, inside clip rows 10 to 17, and the string starts 12
  // pixels left of the clip.
  POINTL at{0, 40 - 15};
  const char* bars = "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB";
  ASSERT_EQ(GpiCharStringAt(text.hps, &at, 10, bars), GPI_OK);
  Ink ink = FindInk(text, {0, 0, 60, 40});
  ASSERT_TRUE(ink.Any());
  EXPECT_EQ(ink.left, 12);
  EXPECT_EQ(ink.right, 31);
  EXPECT_GE(ink.top, 10);
  EXPECT_LE(ink.bottom, 17);
  EXPECT_EQ(text.At(20, 12), 0x0000FFu) << "full block in CLR_BLUE";
  ASSERT_EQ(text.damage.size(), 1u);
  const SurfaceRect d = text.damage[0];
  EXPECT_GE(d.x, 12);
  EXPECT_LE(d.x + d.width, 32);
  EXPECT_GE(d.y, 10);
  EXPECT_LE(d.y + d.height, 18);

  // A string wholly outside the clip reports nothing.
  text.damage.clear();
  POINTL outside{0, 2};
  GpiCharStringAt(text.hps, &outside, 3, "abc");
  EXPECT_TRUE(text.damage.empty());
  EXPECT_EQ(GpiCharStringAt(text.hps, &outside, 1 << 20, bars), GPI_ERROR) << "beyond any window";
}
