// Window surfaces: plain pixel backing stores.
#include "pmgpi/surface.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pmgpi/font_face.h"
#include "pmgpi/raster.h"

struct Surface {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  std::vector<PlacedGlyph> layout;  // reused between text calls
  uint32_t* Row(int y) { return pixels.data() + static_cast<size_t>(y) * width; }
};

namespace {

SurfaceRect Intersect(SurfaceRect a, SurfaceRect b) {
  int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
  return {x0, y0, x1 - x0, y1 - y0};
}

SurfaceRect Bounds(const Surface* s) { return {0, 0, s->width, s->height}; }

}  // namespace

Surface* SurfaceCreate(int width, int height, uint32_t fill) {
  auto* surface = new Surface;
  SurfaceResize(surface, width, height, fill);
  return surface;
}

void SurfaceDestroy(Surface* surface) { delete surface; }

void SurfaceResize(Surface* surface, int width, int height, uint32_t fill) {
  surface->width = std::max(0, width);
  surface->height = std::max(0, height);
  surface->pixels.assign(static_cast<size_t>(surface->width) * surface->height, fill);
}

int SurfaceWidth(const Surface* surface) { return surface->width; }
int SurfaceHeight(const Surface* surface) { return surface->height; }

void SurfaceFillRect(Surface* surface, SurfaceRect rect, uint32_t rgb) {
  SurfaceRect r = Intersect(rect, Bounds(surface));
  for (int y = r.y; y < r.y + r.height; ++y) FillSpan(surface->Row(y), r.x, r.x + r.width, rgb);
}

void SurfaceScroll(Surface* surface, SurfaceRect area, int dx, int dy) {
  SurfaceRect a = Intersect(area, Bounds(surface));
  if (a.width == 0 || std::abs(dx) >= a.width || std::abs(dy) >= a.height) return;
  int width = a.width - std::abs(dx);
  int srcX = a.x + std::max(0, -dx), dstX = a.x + std::max(0, dx);
  int rows = a.height - std::abs(dy);
  auto move = [&](int y) {
    std::memmove(surface->Row(y + dy) + dstX, surface->Row(y) + srcX, width * sizeof(uint32_t));
  };
  if (dy > 0) {
    for (int y = a.y + rows - 1; y >= a.y; --y) move(y);
  } else {
    for (int y = a.y - dy; y < a.y - dy + rows; ++y) move(y);
  }
}

int SurfaceDrawText(Surface* surface, const FontFace* font, int x, int baselineY, const char* bytes,
                    int count, uint32_t rgb, SurfaceRect clip) {
  if (!font || !bytes || count <= 0) return 0;
  surface->layout.clear();
  int advance = LayoutText(font, bytes, count, &surface->layout);
  SurfaceRect c = Intersect(clip, Bounds(surface));
  int cellTop = baselineY - font->ascent;
  for (const PlacedGlyph& placed : surface->layout) {
    const Glyph* glyph = placed.glyph;
    int y0 = std::max(c.y, cellTop + glyph->top);
    int y1 = std::min(c.y + c.height, cellTop + glyph->top + glyph->rows);
    for (int y = y0; y < y1; ++y) {
      BlendGlyphRow(surface->Row(y), glyph, x + placed.x, y - cellTop - glyph->top, rgb, c.x,
                    c.x + c.width);
    }
  }
  return advance;
}

void SurfaceRead(Surface* surface, SurfaceRect area, uint32_t* dst, int dstStride) {
  SurfaceRect a = Intersect(area, Bounds(surface));
  for (int y = a.y; y < a.y + a.height; ++y) {
    std::memcpy(dst + static_cast<ptrdiff_t>(y - area.y) * dstStride + (a.x - area.x),
                surface->Row(y) + a.x, a.width * sizeof(uint32_t));
  }
}

void SurfaceBlit(Surface* surface, int x, int y, const uint32_t* pixels, int width, int height,
                 int stride, SurfaceRect clip) {
  SurfaceRect r = Intersect(Intersect({x, y, width, height}, clip), Bounds(surface));
  for (int row = r.y; row < r.y + r.height; ++row) {
    std::memcpy(surface->Row(row) + r.x,
                pixels + static_cast<ptrdiff_t>(row - y) * stride + (r.x - x),
                r.width * sizeof(uint32_t));
  }
}
