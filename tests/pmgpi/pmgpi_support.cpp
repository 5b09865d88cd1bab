// Test support for the graphics layer.
#include "pmgpi/pmgpi_support.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
// Gives the tests an off-screen surface with a presentation space over it, and ways to look at the
// result. TestCanvas creates the surface first, because the space refers to it, and destroys the
// two in reverse order. Damage travels through RecordDamage, which appends to the vector
// currentDamage points at, so reports go to the canvas constructed last, which need not be the one
// drawn on. FindInk and SaveArtefact work on pixels copied out of the surface by Pixels.
std::vector<SurfaceRect>* currentDamage = nullptr;
void RecordDamage(HWND, SurfaceRect rect) {
  // Once the newest canvas is destroyed the pointer is null, and reports are dropped even if an
  // older canvas is still alive.
  if (currentDamage) currentDamage->push_back(rect);
}
}  // namespace

TestCanvas::TestCanvas(int w, int h, uint32_t fill) : TestCanvas(w, h, {0, 0, w, h}, fill) {}

TestCanvas::TestCanvas(int w, int h, SurfaceRect clip, uint32_t fill) : width(w), height(h) {
  surface = SurfaceCreate(w, h, fill);
  currentDamage = &damage;
  hps = PresentationSpaceCreate({surface, w, h, clip, RecordDamage, 1});
}

TestCanvas::~TestCanvas() {
  PresentationSpaceDestroy(hps);
  SurfaceDestroy(surface);
  // A newer canvas may have taken over the pointer, so only its current owner clears it.
  if (currentDamage == &damage) currentDamage = nullptr;
}

std::vector<uint32_t> TestCanvas::Pixels(SurfaceRect area) const {
  // Pixels outside the surface keep this filler, which FindInk would count as ink, so areas should
  // stay within the canvas.
  std::vector<uint32_t> out(static_cast<size_t>(area.width) * area.height, 0xDEADBEEF);
  SurfaceRead(surface, area, out.data(), area.width);
  return out;
}

uint32_t TestCanvas::At(int x, int y) const { return Pixels({x, y, 1, 1})[0]; }

Ink FindInk(const std::vector<uint32_t>& pixels, int width, int height, uint32_t background) {
  Ink ink;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (pixels[static_cast<size_t>(y) * width + x] == background) continue;
      // Rows are visited downwards, so the first hit fixes top and the latest one is bottom;
      // columns need a true minimum and maximum.
      if (ink.top < 0) ink.top = y;
      ink.bottom = y;
      if (ink.left < 0 || x < ink.left) ink.left = x;
      if (x > ink.right) ink.right = x;
    }
  }
  return ink;
}

Ink FindInk(const TestCanvas& canvas, SurfaceRect area, uint32_t background) {
  Ink ink = FindInk(canvas.Pixels(area), area.width, area.height, background);
  // Without ink the -1 marks must stay as they are, so the area's offset is added only to real
  // positions.
  if (ink.Any()) {
    ink.top += area.y;
    ink.bottom += area.y;
    ink.left += area.x;
    ink.right += area.x;
  }
  return ink;
}

const FONTMETRICS& ConsoleMetrics() {
  // Chosen once per process: if no font fits, the failure is recorded on the first call and later
  // calls quietly return the same zeroed metrics.
  static FONTMETRICS chosen = [] {
    LONG count = 0;
    LONG total = GpiQueryFonts(NULLHANDLE, QF_PUBLIC, nullptr, &count, sizeof(FONTMETRICS), nullptr);
    std::vector<FONTMETRICS> all(total > 0 ? total : 0);
    count = total;
    if (total > 0) GpiQueryFonts(NULLHANDLE, QF_PUBLIC, nullptr, &count, sizeof(FONTMETRICS), all.data());
    for (const FONTMETRICS& m : all) {
      if (m.fsType == FM_TYPE_FIXED && m.lEmHeight <= 10) return m;
    }
    ADD_FAILURE() << "no fixed-pitch font with an em height of at most 10";
    return FONTMETRICS{};
  }();
  return chosen;
}

void SaveArtefact(const TestCanvas& canvas, const char* name) {
  const char* dir = std::getenv("VELLIX_ARTEFACTS");
  if (!dir || !*dir) return;
  mkdir(dir, 0755);
  std::string path = std::string(dir) + "/" + name + ".png";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, canvas.width, canvas.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint32_t> pixels = canvas.Pixels();
    std::vector<png_byte> row(static_cast<size_t>(canvas.width) * 3);
    for (int y = 0; y < canvas.height; ++y) {
      for (int x = 0; x < canvas.width; ++x) {
        uint32_t p = pixels[static_cast<size_t>(y) * canvas.width + x];
        row[x * 3] = (p >> 16) & 0xFF;
        row[x * 3 + 1] = (p >> 8) & 0xFF;
        row[x * 3 + 2] = p & 0xFF;
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}
