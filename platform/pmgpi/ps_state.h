// Inside the presentation spaces: the state behind an HPS, shared by the
// drawing calls (presentation_space.cpp) and the font and text calls
// (gpi_text.cpp).
#pragma once

#include <utility>
#include <vector>

#include "os2gpi.h"
#include "pmgpi/presentation_space.h"

struct PresentationSpace {
  PaintTarget target{};
  POINTL position{0, 0};  // current position, PM window coordinates
  LONG colour = CLR_DEFAULT;
  LONG backColour = CLR_DEFAULT;
  bool rgbColours = false;                                     // GpiCreateLogColorTable with LCOLF_RGB
  std::vector<std::pair<LONG, const FontFace*>> logicalFonts;  // local id, font
  LONG charSet = LCID_DEFAULT;
  const FontFace* font = nullptr;  // the current one: charSet's, or null for the default

  const FontFace** LogicalFont(LONG lcid) {
    for (auto& [id, face] : logicalFonts) {
      if (id == lcid) return &face;
    }
    return nullptr;
  }
};

inline uint32_t ColourOf(const PresentationSpace* ps, LONG colour) {
  if (ps->rgbColours && colour >= 0) return static_cast<uint32_t>(colour) & 0xFFFFFF;
  return ColourOfIndex(colour);
}

// The state of a live handle, or null for a handle that is not (or no
// longer) a presentation space.
PresentationSpace* PresentationSpaceOf(HPS hps);

// The top-down surface row of a PM y coordinate in this presentation space.
inline int SurfaceYOf(const PresentationSpace* ps, LONG pmY) { return ps->target.height - pmY; }

// Tells the window layer what a drawing call touched (nothing if empty).
void ReportDamage(const PresentationSpace* ps, SurfaceRect rect);
inline SurfaceRect IntersectRect(SurfaceRect a, SurfaceRect b) {
  int x0 = a.x > b.x ? a.x : b.x, y0 = a.y > b.y ? a.y : b.y;
  int ax1 = a.x + a.width, bx1 = b.x + b.width, ay1 = a.y + a.height, by1 = b.y + b.height;
  int x1 = ax1 < bx1 ? ax1 : bx1, y1 = ay1 < by1 ? ay1 : by1;
  if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
  return {x0, y0, x1 - x0, y1 - y0};
}
