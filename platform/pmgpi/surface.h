// Window surfaces: each window draws into a backing store of its own; the
// compositor (platform/pmwin) reads the visible parts of them in z-order.
// Coordinates here are pixels, top-down (y grows downwards), within the
// surface. Drawing may be recorded and rasterised only when the area is read,
// so that a row that scrolls away before it is presented costs almost nothing.
#pragma once

#include <cstdint>

struct SurfaceRect {
  int x, y, width, height;
};

struct Surface;
struct FontFace;

Surface* SurfaceCreate(int width, int height, uint32_t fill);
void SurfaceDestroy(Surface* surface);
// The contents are lost (filled); the window layer invalidates the window.
void SurfaceResize(Surface* surface, int width, int height, uint32_t fill);
int SurfaceWidth(const Surface* surface);
int SurfaceHeight(const Surface* surface);

void SurfaceFillRect(Surface* surface, SurfaceRect rect, uint32_t rgb);
// Moves the pixels of `area` by (dx, dy), clipped to `area`; what is uncovered
// keeps undefined contents (the window layer invalidates it). Cheap for
// whole-width vertical scrolls.
void SurfaceScroll(Surface* surface, SurfaceRect area, int dx, int dy);
// Draws bytes as text with its baseline at baselineY, clipped to `clip`.
// Returns the advance in pixels.
int SurfaceDrawText(Surface* surface, const FontFace* font, int x, int baselineY, const char* bytes, int count,
                    uint32_t rgb, SurfaceRect clip);
// Copies `area` of the surface into dst (rasterising what is still recorded).
void SurfaceRead(Surface* surface, SurfaceRect area, uint32_t* dst, int dstStride);
// Plain pixel access for controls that draw images (icons): rgb per pixel.
void SurfaceBlit(Surface* surface, int x, int y, const uint32_t* pixels, int width, int height, int stride,
                 SurfaceRect clip);
