// Surfaces against a plain pixel model: random fills, text, scrolls, blits
// and reads, and the console's own pattern of drawing, compared pixel by
// pixel wherever the model's contents are defined.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "pmgpi/font_face.h"
#include "pmgpi/ps_state.h"
#include "pmgpi/pmgpi_support.h"

namespace {

// The reference: one pixel array, and which pixels have defined contents
// (a scroll leaves what it uncovers undefined).
struct Model {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  std::vector<bool> defined;

  Model(int w, int h, uint32_t fill) { Reset(w, h, fill); }
  // Stands for SurfaceResize as well as for creation: assign drops the old contents, so after it
  // every pixel has the fill colour and is defined again.
  void Reset(int w, int h, uint32_t fill) {
    width = w;
    height = h;
    pixels.assign(static_cast<size_t>(w) * h, fill);
    defined.assign(pixels.size(), true);
  }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  // Row-major index from the top row down. Callers test Inside first: an x of -1 would otherwise
  // give the last pixel of the row above.
  size_t At(int x, int y) const { return static_cast<size_t>(y) * width + x; }
  // The right and bottom edges are outside, so a rectangle with zero width or height holds no
  // pixel.
  static bool In(SurfaceRect r, int x, int y) {
    return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
  }

  void Fill(SurfaceRect r, uint32_t rgb) {
    for (int y = r.y; y < r.y + r.height; ++y) {
      for (int x = r.x; x < r.x + r.width; ++x) {
        if (!Inside(x, y)) continue;
        pixels[At(x, y)] = rgb;
        defined[At(x, y)] = true;
      }
    }
  }

  // Source and target overlap, so both arrays are copied before the first write. With an area of
  // rows 0 to 9 and dy = -3, row 0 takes row 3, while rows 7 to 9 would need rows 10 to 12 and
  // become undefined. Undefined pixels stay undefined when they move.
  void Scroll(SurfaceRect area, int dx, int dy) {
    std::vector<uint32_t> old = pixels;
    std::vector<bool> oldDefined = defined;
    for (int y = area.y; y < area.y + area.height; ++y) {
      for (int x = area.x; x < area.x + area.width; ++x) {
        if (!Inside(x, y)) continue;
        int sx = x - dx, sy = y - dy;
        // The source must lie in the area as well as on the surface: pixels beside the area are
        // not drawn into it.
        if (In(area, sx, sy) && Inside(sx, sy)) {
          pixels[At(x, y)] = old[At(sx, sy)];
          defined[At(x, y)] = oldDefined[At(sx, sy)];
        } else {
          defined[At(x, y)] = false;
        }
      }
    }
  }

  static uint32_t Mix(uint32_t dst, uint32_t src, unsigned a) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      unsigned s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
      // Doubling both parts lets half of 255 be added in whole numbers. For s = 128, d = 0, a = 1
      // the exact value is 0.502: (256 + 255) / 510 gives 1, where plain division by 255 would
      // give 0.
      unsigned v = (2 * (s * a + d * (255 - a)) + 255) / 510;  // rounded to nearest
      out |= v << shift;
    }
    return out;
  }

  // Glyph positions come from LayoutText, so this models how glyphs are painted and takes the
  // layout as given. The advance returned is that of the whole text, however much the clip hides.
  int Text(const FontFace* font, int x, int baseline, const std::string& bytes, uint32_t rgb, SurfaceRect clip) {
    std::vector<PlacedGlyph> placed;
    int advance = LayoutText(font, bytes.data(), static_cast<int>(bytes.size()), &placed);
    for (const PlacedGlyph& p : placed) {
      const Glyph* g = p.glyph;
      for (int row = 0; row < g->rows; ++row) {
        // A glyph's top counts down from the ascender line: with baseline 20, ascent 11 and top 3,
        // its first row is 12.
        int y = baseline - font->ascent + g->top + row;
        for (int col = 0; col < g->width; ++col) {
          int px = x + p.x + g->left + col;
          unsigned a = g->alpha[static_cast<size_t>(row) * g->width + col];
          if (!a || !Inside(px, y) || !In(clip, px, y)) continue;
          size_t i = At(px, y);
          // Full coverage hides whatever was below, so the pixel becomes defined. A partly covered
          // pixel depends on what was below, and so stays undefined if that was.
          if (a == 255) {
            pixels[i] = rgb;
            defined[i] = true;
          } else if (defined[i]) {
            pixels[i] = Mix(pixels[i], rgb, a);
          }
        }
      }
    }
    return advance;
  }

  // The image is packed, w pixels to a row. The clip drops pixels without shifting the rest of the
  // image.
  void Blit(int x, int y, const std::vector<uint32_t>& image, int w, int h, SurfaceRect clip) {
    for (int row = 0; row < h; ++row) {
      for (int col = 0; col < w; ++col) {
        if (!Inside(x + col, y + row) || !In(clip, x + col, y + row)) continue;
        pixels[At(x + col, y + row)] = image[static_cast<size_t>(row) * w + col];
        defined[At(x + col, y + row)] = true;
      }
    }
  }
};

// Reads `area` from the surface and compares it with the model; returns the
// number of mismatching pixels (reporting the first).
int Compare(Surface* surface, const Model& model, SurfaceRect area, const std::string& context) {
  // The drawing colours, and the mixes made of them, leave the top byte zero, so this value can't
  // be mistaken for a drawn pixel.
  const uint32_t sentinel = 0xDEADBEEF;
  // The area must not have a negative side, which would turn into a huge size here; RunRandom
  // skips empty areas before calling.
  std::vector<uint32_t> got(static_cast<size_t>(area.width) * area.height, sentinel);
  SurfaceRead(surface, area, got.data(), area.width);
  int bad = 0;
  for (int y = 0; y < area.height; ++y) {
    for (int x = 0; x < area.width; ++x) {
      int sx = area.x + x, sy = area.y + y;
      uint32_t value = got[static_cast<size_t>(y) * area.width + x];
      bool ok;
      if (!model.Inside(sx, sy)) {
        ok = value == sentinel;  // outside the surface nothing is written
      } else {
        ok = !model.defined[model.At(sx, sy)] || value == model.pixels[model.At(sx, sy)];
      }
      // The count goes up only for a bad pixel, and only the first is reported, so one fault
      // doesn't flood the log.
      if (!ok && bad++ == 0) {
        ADD_FAILURE() << context << ": pixel (" << sx << ", " << sy << ") is " << std::hex << value << ", expected "
                      << (model.Inside(sx, sy) ? model.pixels[model.At(sx, sy)] : sentinel);
      }
    }
  }
  return bad;
}

// The fixed face is looked up by the match number of ConsoleMetrics, so row heights and baselines
// worked out from those metrics fit the font drawn.
struct Fonts {
  const FontFace* fixed = FontByMatch(ConsoleMetrics().lMatch);
  const FontFace* proportional = SystemFont();
};

// Whole UTF-8 sequences, stray bytes and control bytes are mixed, and joining pieces can make new
// sequences: "\xC3" followed by "\x82" is one valid character. The text is never empty.
std::string RandomText(std::mt19937& rng) {
  static const char* pieces[] = {
      "Hello",    " ",    "0123456789", "\xC3\xA9", "\x82",         "\xDB\xDB",         "\xE2\x94\x80", "gjpq",
      "\x01\x02", "\xC3", "WWW",        "|||",      "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xFF\xFF",     "\xC2\xB0"};
  std::string text;
  int n = std::uniform_int_distribution<int>(1, 6)(rng);
  for (int i = 0; i < n; ++i) text += pieces[rng() % (sizeof pieces / sizeof *pieces)];
  return text;
}

SurfaceRect RandomRect(std::mt19937& rng, int width, int height, bool wholeWidth) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int y = pick(-4, height), h = pick(0, height / 2 + 4);
  // Covers the full width whatever is picked: at the extreme, x = -3 with width + 3 still ends
  // exactly at the right edge.
  if (wholeWidth) return {pick(-3, 0), y, width + pick(0, 3) + 3, h};
  // The rectangle may be empty or hang over any edge, so clipping is tested too.
  int x = pick(-6, width);
  return {x, y, pick(0, width / 2 + 6), h};
}

// `readPercent` of the steps read an area back; with few reads (and no
// resizes) drawing commands pile up between them.
void RunRandom(unsigned seed, int width, int height, int steps, int readPercent = 18) {
  const bool resizes = readPercent > 5;
  std::mt19937 rng(seed);
  Fonts fonts;
  ASSERT_NE(fonts.fixed, nullptr);
  Surface* surface = SurfaceCreate(width, height, 0xFFFFFF);
  Model model(width, height, 0xFFFFFF);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const uint32_t colours[] = {0xFFFFFF, 0x000000, 0x0000FF, 0x808080, 0xCCCCCC, 0x123456};
  for (int step = 0; step < steps; ++step) {
    std::string context = "seed " + std::to_string(seed) + " step " + std::to_string(step);
    uint32_t rgb = colours[rng() % 6];
    // The top of the range sets the share of reads: 18 gives 0 to 99 with 18 reads in 100 steps, 1
    // gives 0 to 82 with one read in 83. Without resizes, 80 and 81 do nothing.
    int op = pick(0, 81 + readPercent);
    if (op < 25) {
      SurfaceRect r = RandomRect(rng, width, height, pick(0, 2) != 0);
      SurfaceFillRect(surface, r, rgb);
      model.Fill(r, rgb);
    } else if (op < 50) {
      const FontFace* font = pick(0, 3) ? fonts.fixed : fonts.proportional;
      std::string text = RandomText(rng);
      int x = pick(-10, width), baseline = pick(-4, height + 8);
      SurfaceRect clip = pick(0, 2) ? SurfaceRect{0, 0, width, height} : RandomRect(rng, width, height, pick(0, 1));
      int advance = SurfaceDrawText(surface, font, x, baseline, text.data(), static_cast<int>(text.size()), rgb, clip);
      EXPECT_EQ(advance, model.Text(font, x, baseline, text, rgb, clip)) << context;
    } else if (op < 75) {
      SurfaceRect area =
          pick(0, 2) ? SurfaceRect{0, 0, width, height} : RandomRect(rng, width, height, pick(0, 2) != 0);
      int dy = pick(-height / 3, height / 3);
      int dx = pick(0, 4) ? 0 : pick(-width / 3, width / 3);
      // Now and then the scroll goes the full height or further, so no pixel has a source and the
      // whole area becomes undefined.
      if (pick(0, 30) == 0) dy = pick(0, 1) ? height + 5 : -height;
      SurfaceScroll(surface, area, dx, dy);
      model.Scroll(area, dx, dy);
    } else if (op < 80) {
      int w = pick(1, 12), h = pick(1, 12);
      std::vector<uint32_t> image(static_cast<size_t>(w) * h);
      for (auto& p : image) p = rng() & 0xFFFFFF;
      int x = pick(-5, width), y = pick(-5, height);
      SurfaceRect clip = RandomRect(rng, width, height, false);
      SurfaceBlit(surface, x, y, image.data(), w, h, w, clip);
      model.Blit(x, y, image, w, h, clip);
    } else if (op < 82 && resizes) {
      // Sizes are picked up to the present one, so the surface never grows during a run.
      int w = pick(1, width), h = pick(1, height);
      SurfaceResize(surface, w, h, rgb);
      model.Reset(w, h, rgb);
      // Later steps pick their coordinates from these, so they must follow the new size.
      width = w;
      height = h;
    } else if (op >= 82) {
      SurfaceRect area = pick(0, 3) ? RandomRect(rng, width, height, pick(0, 1)) : SurfaceRect{0, 0, width, height};
      // Stops at the first mismatch, since later steps would mostly repeat it; the final
      // comparison still runs.
      if (area.width > 0 && area.height > 0 && Compare(surface, model, area, context)) break;
    }
  }
  // The area reaches two pixels past each edge, to check that a read leaves the places outside the
  // surface untouched.
  Compare(surface, model, {-2, -2, width + 4, height + 4}, "final, seed " + std::to_string(seed));
  SurfaceDestroy(surface);
}

}  // namespace

TEST(Surface, RandomOperationsMatchAPlainPixelModel) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    RunRandom(seed, 64, 48, 2500);
    if (HasFailure()) break;
  }
}

TEST(Surface, WideRandomOperationsMatchAPlainPixelModel) {
  for (unsigned seed = 100; seed < 103; ++seed) RunRandom(seed, 300, 90, 1500);
}

// Long runs between reads: the surface reuses the commands no line holds.
TEST(Surface, RarelyReadSurfacesMatchAPlainPixelModel) {
  for (unsigned seed = 200; seed < 206; ++seed) RunRandom(seed, 40, 12, 4000, 1);
}

// The console's pattern: draw the bottom row, scroll the window up by one
// line, repaint the band scrolled in.
TEST(Surface, ConsoleLinesScrollAndRepaintLikeTheModel) {
  Fonts fonts;
  const FONTMETRICS& m = ConsoleMetrics();
  const int lh = m.lMaxBaselineExt + 2, cw = m.lAveCharWidth;
  const int width = 301, height = 10 * lh + 5;  // a partial last row
  // Rows count from 1 and include the partial one: with lh = 15, height is 155 and rows is 11, so
  // rows - 1 is the last whole row. The extra column makes the text reach past the right edge.
  const int rows = (height + 1) / lh + 1, columns = (width + 1) / cw + 1;
  Surface* surface = SurfaceCreate(width, height, 0xFFFFFF);
  Model model(width, height, 0xFFFFFF);
  std::mt19937 rng(7);
  const SurfaceRect all{0, 0, width, height};
  auto drawRow = [&](int row, const std::string& text) {
    SurfaceRect band{0, (row - 1) * lh, columns * cw, lh};
    SurfaceRect clipped = IntersectRect(band, all);
    SurfaceFillRect(surface, clipped, 0xFFFFFF);
    model.Fill(clipped, 0xFFFFFF);
    int baseline = row * lh - m.lMaxDescender;
    SurfaceDrawText(surface, fonts.fixed, 0, baseline, text.data(), static_cast<int>(text.size()), 0x000000, all);
    model.Text(fonts.fixed, 0, baseline, text, 0x000000, all);
  };
  for (int line = 1; line <= 5000; ++line) {
    std::string text = std::to_string(line) + " " + RandomText(rng);
    // Cuts or pads to a number of bytes, not characters, so a sequence may be split at the end.
    text.resize(columns, ' ');
    drawRow(rows - 1, text);
    SurfaceScroll(surface, all, 0, -lh);
    model.Scroll(all, 0, -lh);
    // The band uncovered at the bottom is painted again: white, then the
    // image rows it reaches (here: the partial row, blank).
    SurfaceRect band{0, height - lh, width, lh};
    SurfaceFillRect(surface, band, 0xFFFFFF);
    model.Fill(band, 0xFFFFFF);
    // With lh = 15 and height 155 the band starts at 140, so this runs over rows 9 and 10, counted
    // from 0; the + 1 below turns each into its baseline.
    for (int row = (height - lh) / lh; row <= (height - 1) / lh; ++row) {
      std::string blank(columns, ' ');
      // The model is not given this text, so any ink left by the spaces would show as a mismatch.
      SurfaceDrawText(surface, fonts.fixed, 0, (row + 1) * lh - m.lMaxDescender, blank.data(), columns, 0x000000, band);
    }
    // Row 1 is read after every line: whatever a row shows reaches it a few
    // lines later, while the rows below stay unread (still recorded).
    std::string context = "line " + std::to_string(line);
    if (Compare(surface, model, {0, 0, width, lh}, context)) break;
    if (rng() % 97 == 0 && Compare(surface, model, all, context)) break;
  }
  Compare(surface, model, all, "end");
  SurfaceDestroy(surface);
}
