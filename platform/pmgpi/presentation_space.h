// Presentation spaces: an HPS draws into one window's surface, in PM window
// coordinates (origin bottom left, y up), clipped to a rectangle.
#pragma once

#include "os2def.h"
#include "pmgpi/surface.h"

// What the window layer tells a presentation space about its window.
struct PaintTarget {
  Surface* surface;
  int width;  // window size in pixels
  int height;
  SurfaceRect clip;                                // top-down, within the surface
  void (*damaged)(HWND window, SurfaceRect rect);  // told after each drawing call
  HWND window;
};

HPS PresentationSpaceCreate(const PaintTarget& target);
void PresentationSpaceDestroy(HPS hps);
// The colour of a CLR_ index as 0x00RRGGBB.
uint32_t ColourOfIndex(LONG colour);
