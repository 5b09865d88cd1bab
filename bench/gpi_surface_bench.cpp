// Benchmark of the graphics layer's share of following console output: the
// drawing work of one line (scroll by a line, fill and draw the new row,
// repaint the band scrolled in) on a 1000 x 700 window, against moving every
// pixel of that window once in the same run; and full screens of text
// rasterised per second. Prints figures; never fails.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os2.h"
#include "pmgpi/fonts.h"
#include "pmgpi/presentation_space.h"
#include "pmgpi/surface.h"

namespace {

using Clock = std::chrono::steady_clock;

const int kWidth = 1000, kHeight = 700;

volatile uint32_t sink;

void NoDamage(HWND, SurfaceRect) {}

// Runs `work` in growing batches until at least `seconds` have passed;
// returns the time of one call in nanoseconds.
template <typename Work>
double TimePerCall(Work&& work, double seconds = 0.6) {
  long calls = 0;
  long batch = 1;
  auto start = Clock::now();
  double elapsed = 0;
  while (elapsed < seconds) {
    for (long i = 0; i < batch; ++i) work();
    calls += batch;
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (elapsed < seconds / 10) batch *= 2;
  }
  return elapsed * 1e9 / calls;
}

struct Console {
  Surface* surface;
  FATTRS font{};
  int lh = 0, cw = 0, descender = 0, columns = 0, rows = 0;
  long line = 0;
  std::string text;

  Console() {
    surface = SurfaceCreate(kWidth, kHeight, 0xFFFFFF);
    LONG count = 0;
    LONG total = GpiQueryFonts(NULLHANDLE, QF_PUBLIC, nullptr, &count, sizeof(FONTMETRICS), nullptr);
    std::vector<FONTMETRICS> all(total > 0 ? total : 0);
    count = total;
    if (total > 0) GpiQueryFonts(NULLHANDLE, QF_PUBLIC, nullptr, &count, sizeof(FONTMETRICS), all.data());
    const FONTMETRICS* chosen = nullptr;
    for (const FONTMETRICS& m : all) {
      if (m.fsType == FM_TYPE_FIXED && m.lEmHeight <= 10) {
        chosen = &m;
        break;
      }
    }
    if (!chosen) {
      std::fprintf(stderr, "gpi_surface_bench: no fixed-pitch font, nothing measured\n");
      std::exit(0);
    }
    font.usRecordLength = sizeof font;
    font.lMatch = chosen->lMatch;
    std::memcpy(font.szFacename, chosen->szFacename, FACESIZE);
    lh = chosen->lMaxBaselineExt + 2;
    cw = chosen->lAveCharWidth;
    descender = chosen->lMaxDescender;
    columns = (kWidth + 1) / cw + 1;
    rows = (kHeight + 1) / lh + 1;
  }
  ~Console() { SurfaceDestroy(surface); }

  HPS GetPS(SurfaceRect clip) {
    HPS hps = PresentationSpaceCreate({surface, kWidth, kHeight, clip, NoDamage, 1});
    GpiCreateLogFont(hps, nullptr, 1, &font);
    GpiSetCharSet(hps, 1);
    return hps;
  }

  void DrawRow(HPS hps, int row, const std::string& bytes) {
    RECTL rect{0, kHeight - row * lh, columns * cw, kHeight - (row - 1) * lh};
    WinFillRect(hps, &rect, CLR_WHITE);
    GpiSetColor(hps, CLR_BLACK);
    POINTL at{0, kHeight - row * lh + descender};
    GpiCharStringAt(hps, &at, static_cast<LONG>(bytes.size()), bytes.data());
  }

  // What the console does for one line of output, as the graphics layer
  // sees it: the row drawn, the window scrolled, the band repainted (white,
  // then the image rows the band reaches).
  void Line(int chars) {
    text = std::to_string(++line);
    text.resize(chars, 'x');
    text.resize(columns, ' ');
    HPS hps = GetPS({0, 0, kWidth, kHeight});
    DrawRow(hps, rows - 1, text);
    PresentationSpaceDestroy(hps);
    SurfaceScroll(surface, {0, 0, kWidth, kHeight}, 0, -lh);
    SurfaceRect band{0, kHeight - lh, kWidth, lh};
    HPS paint = GetPS(band);
    RECTL update{0, 0, kWidth, lh};
    WinFillRect(paint, &update, CLR_WHITE);
    for (int r = (kHeight - lh) / lh; r <= (kHeight - 1) / lh && r < rows - 1; ++r) {
      POINTL at{0, kHeight - (r + 1) * lh + descender};
      GpiCharStringAt(paint, &at, columns, text.data());
    }
    PresentationSpaceDestroy(paint);
  }

  void ReadAll(std::vector<uint32_t>& frame) {
    SurfaceRead(surface, {0, 0, kWidth, kHeight}, frame.data(), kWidth);
    sink = frame[kWidth * (kHeight / 2) + 7];
  }
};

}  // namespace

int main() {
  Console console;
  std::vector<uint32_t> frame(static_cast<size_t>(kWidth) * kHeight);
  std::vector<uint32_t> window(static_cast<size_t>(kWidth) * kHeight, 0xFFFFFF);

  // Moving every pixel of the window once: what a plain pixel scroll pays.
  double memmoveNs = TimePerCall([&] {
    std::memmove(window.data(), window.data() + kWidth * console.lh,
                 (window.size() - kWidth * console.lh) * sizeof(uint32_t));
    sink = window[kWidth * 3];
  });

  double shortLineNs = TimePerCall([&] { console.Line(7); });
  double fullLineNs = TimePerCall([&] { console.Line(120); });

  // A full screen of 120-character rows, drawn again each time so that
  // every read rasterises all of it.
  std::string dense;
  for (int i = 0; i < 120; ++i) dense.push_back(static_cast<char>('!' + i % 90));
  double recordScreenNs = TimePerCall([&] {
    HPS hps = console.GetPS({0, 0, kWidth, kHeight});
    for (int row = 1; row < console.rows; ++row) console.DrawRow(hps, row, dense);
    PresentationSpaceDestroy(hps);
  });
  double screenNs = TimePerCall([&] {
    HPS hps = console.GetPS({0, 0, kWidth, kHeight});
    for (int row = 1; row < console.rows; ++row) console.DrawRow(hps, row, dense);
    PresentationSpaceDestroy(hps);
    console.ReadAll(frame);
  });

  // A million lines at the measured line cost, presented 60 times a second
  // with the whole window rasterised each time.
  double drawing = 1e6 * fullLineNs * 1e-9;
  double million = drawing / (1 - 60 * screenNs * 1e-9);

  std::printf("gpi_surface_bench: window %dx%d, line height %d, %d columns, %d rows\n", kWidth, kHeight, console.lh,
              console.columns, console.rows);
  std::printf("  move every pixel of the window once (memmove)  %10.0f ns\n", memmoveNs);
  std::printf("  one console line, 7 characters of text         %10.0f ns  %6.0fx cheaper\n", shortLineNs,
              memmoveNs / shortLineNs);
  std::printf("  one console line, 120 characters of text       %10.0f ns  %6.0fx cheaper\n", fullLineNs,
              memmoveNs / fullLineNs);
  std::printf("  record a full screen of text (%d rows)          %10.0f ns\n", console.rows - 1, recordScreenNs);
  std::printf("  record and rasterise a full screen of text     %10.0f ns  %6.0f screens/s\n", screenNs,
              1e9 / screenNs);
  std::printf("  1,000,000 lines of 120 characters, 60 frames/s %10.3f s (drawing share)\n", million);
  return 0;
}
