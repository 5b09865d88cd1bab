// Pixel spans: the few loops every surface path shares (solid fills and
// anti-aliased glyph rows blended over 0x00RRGGBB pixels).
#pragma once

#include <algorithm>
#include <cstdint>

#include "pmgpi/font_face.h"

inline void FillSpan(uint32_t* row, int x0, int x1, uint32_t rgb) {
  if (x1 > x0) std::fill(row + x0, row + x1, rgb);
}

inline uint32_t Blend(uint32_t dst, uint32_t rgb, unsigned alpha) {
  if (alpha == 255) return rgb;
  unsigned inverse = 255 - alpha;
  // Two channels at a time: red and blue in one word, green in another.
  uint32_t rb = ((rgb & 0xFF00FF) * alpha + (dst & 0xFF00FF) * inverse + 0x800080);
  uint32_t g = ((rgb & 0x00FF00) * alpha + (dst & 0x00FF00) * inverse + 0x008000);
  rb = ((rb + ((rb >> 8) & 0xFF00FF)) >> 8) & 0xFF00FF;
  g = ((g + ((g >> 8) & 0x00FF00)) >> 8) & 0x00FF00;
  return rb | g;
}

// Blends one row of a glyph's mask (`maskRow` counts from the mask's top)
// placed with its pen at penX, onto `row`, limited to columns [x0, x1).
inline void BlendGlyphRow(uint32_t* row, const Glyph* glyph, int penX, int maskRow, uint32_t rgb, int x0, int x1) {
  int left = penX + glyph->left;
  int from = std::max(x0, left);
  int to = std::min(x1, left + glyph->width);
  const uint8_t* mask = glyph->alpha.data() + static_cast<size_t>(maskRow) * glyph->width - left;
  for (int x = from; x < to; ++x) {
    unsigned alpha = mask[x];
    if (alpha) row[x] = Blend(row[x], rgb, alpha);
  }
}
