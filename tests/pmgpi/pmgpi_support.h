// Test support for the graphics layer: a surface with a paint target over
// it, pixel reads, and ink finding in rasterised text.
#pragma once

#include <cstdint>
#include <vector>

#include "os2.h"
#include "pmgpi/fonts.h"
#include "pmgpi/presentation_space.h"
#include "pmgpi/surface.h"

struct TestCanvas {
  Surface* surface = nullptr;
  HPS hps = NULLHANDLE;
  int width = 0, height = 0;
  std::vector<SurfaceRect> damage;  // what the drawing calls reported

  TestCanvas(int w, int h, uint32_t fill = 0xFFFFFF);
  TestCanvas(int w, int h, SurfaceRect clip, uint32_t fill = 0xFFFFFF);
  ~TestCanvas();
  TestCanvas(const TestCanvas&) = delete;
  TestCanvas& operator=(const TestCanvas&) = delete;

  std::vector<uint32_t> Pixels(SurfaceRect area) const;
  std::vector<uint32_t> Pixels() const { return Pixels({0, 0, width, height}); }
  uint32_t At(int x, int y) const;  // top-down
};

// Rows (top-down) and columns of `pixels` that differ from `background`.
struct Ink {
  int top = -1, bottom = -1;  // inclusive; -1 when there is none
  int left = -1, right = -1;
  bool Any() const { return top >= 0; }
};
Ink FindInk(const std::vector<uint32_t>& pixels, int width, int height, uint32_t background);
Ink FindInk(const TestCanvas& canvas, SurfaceRect area, uint32_t background = 0xFFFFFF);

// Saves the canvas as $VELLIX_ARTEFACTS/NAME.png for a person to look at
// (nothing without the variable).
void SaveArtefact(const TestCanvas& canvas, const char* name);

// The first fixed-pitch public font with an em height of at most 10, chosen
// as the console does.
const FONTMETRICS& ConsoleMetrics();
