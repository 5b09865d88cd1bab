// Inside the presentation spaces: the state behind an HPS, shared by the
// drawing calls (presentation_space.cpp) and the font and text calls
// (gpi_text.cpp).
#pragma once

#include <map>

#include "os2gpi.h"
#include "pmgpi/presentation_space.h"

struct PresentationSpace {
  PaintTarget target{};
  POINTL position{0, 0};  // current position, PM window coordinates
  LONG colour = CLR_DEFAULT;
  LONG backColour = CLR_DEFAULT;
  std::map<LONG, const FontFace*> logicalFonts;  // by local id
  LONG charSet = LCID_DEFAULT;
};

// The state of a live handle, or null for a handle that is not (or no
// longer) a presentation space.
PresentationSpace* PresentationSpaceOf(HPS hps);

// The top-down surface row of a PM y coordinate in this presentation space.
inline int SurfaceYOf(const PresentationSpace* ps, LONG pmY) { return ps->target.height - pmY; }

// Tells the window layer what a drawing call touched (nothing if empty).
void ReportDamage(const PresentationSpace* ps, SurfaceRect rect);
SurfaceRect IntersectRect(SurfaceRect a, SurfaceRect b);
