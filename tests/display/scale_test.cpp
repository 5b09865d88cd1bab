// The desktop's scale factor from OS2_SCALE's text and from Xft.dpi.
#include <gtest/gtest.h>

#include "display/scale.h"

namespace {

TEST(DisplayScale, TextAndDpiGiveQuartersFromOneToFour) {
  struct Case {
    const char* text;
    bool ok;
    double scale;
  } texts[] = {{"1", true, 1},      {"1.25", true, 1.25}, {"1.5", true, 1.5}, {"2", true, 2},
               {"1.3", true, 1.25}, {"4", true, 4},       {"0.5", false, 0},  {"4.5", false, 0},
               {"", false, 0},      {"two", false, 0},    {"2x", false, 0},   {"nan", false, 0}};
  for (const Case& c : texts) {
    double scale = -1;
    EXPECT_EQ(DisplayScaleFromText(c.text, &scale), c.ok) << c.text;
    if (c.ok) {
      // Quarters are exact in binary floating point, so plain equality is enough.
      EXPECT_EQ(scale, c.scale) << c.text;
    }
  }
  struct Dpi {
    double dpi;
    bool ok;
    double scale;
  } dpis[] = {{96, true, 1}, {120, true, 1.25}, {144, true, 1.5}, {192, true, 2}, {200, true, 2},
              {72, true, 1}, {480, true, 4},    {0, false, 0},    {-96, false, 0}};
  for (const Dpi& d : dpis) {
    double scale = -1;
    EXPECT_EQ(DisplayScaleFromDpi(d.dpi, &scale), d.ok) << d.dpi;
    if (d.ok) {
      EXPECT_EQ(scale, d.scale) << d.dpi;
    }
  }
}

}  // namespace
