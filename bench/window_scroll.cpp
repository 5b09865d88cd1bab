// The window core's figures, measured side by side in one run on the headless
// display (1000x700): one console line's drawing work (WinScrollWindow by one
// line, filling and drawing one 120-character row, the WM_PAINT of the band
// scrolled in) against moving every pixel of that window once; and frames
// composed per second for full-screen damage.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "os2.h"
#include "pmwin/core/display_state.h"

namespace {

constexpr int kWidth = 1000, kHeight = 700, kLine = 16, kColumns = 120;
char gRow[kColumns + 1];
HAB gHab;

MRESULT EXPENTRY ConsoleLikeProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_PAINT) {
    // As the console view repaints a band: white, then the rows' text from its image.
    RECTL r;
    HPS hps = WinBeginPaint(hwnd, 0, &r);
    WinFillRect(hps, &r, CLR_WHITE);
    for (LONG y = r.yBottom - r.yBottom % kLine; y < r.yTop; y += kLine) {
      POINTL p{0, y + 3};
      GpiCharStringAt(hps, &p, kColumns, gRow);
    }
    WinEndPaint(hps);
    return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

struct Layer {
  HWND window = 0;
  Layer() {
    setenv("OS2_DISPLAY", "headless:1000x700", 1);
    gHab = WinInitialize(0);
    WinCreateMsgQueue(gHab, 0);
    WinRegisterClass(gHab, "BENCH", ConsoleLikeProc, CS_SIZEREDRAW, 0);
    window = WinCreateWindow(HWND_DESKTOP, "BENCH", "", WS_VISIBLE, 0, 0, kWidth, kHeight, 0, HWND_TOP, 1, 0, 0);
    for (int i = 0; i < kColumns; ++i) gRow[i] = (char)('A' + i % 26);
    Pump();
  }
  void Pump() {
    QMSG q;
    while (WinPeekMsg(gHab, &q, 0, 0, 0, PM_REMOVE)) WinDispatchMsg(gHab, &q);
  }
};

Layer& L() {
  static Layer layer;
  return layer;
}

void BM_ConsoleLine(benchmark::State& state) {
  Layer& l = L();
  if (!l.window) {
    state.SkipWithError("no window");
    return;
  }
  RECTL all{0, 0, kWidth, kHeight};
  for (auto _ : state) {
    WinScrollWindow(l.window, 0, kLine, &all, &all, 0, nullptr, SW_INVALIDATERGN);
    HPS hps = WinGetPS(l.window);
    RECTL row{0, kLine, kWidth, 2 * kLine};
    WinFillRect(hps, &row, CLR_WHITE);
    GpiSetColor(hps, CLR_BLACK);
    POINTL p{0, kLine + 3};
    GpiCharStringAt(hps, &p, kColumns, gRow);
    WinReleasePS(hps);
    QMSG q;
    while (WinPeekMsg(gHab, &q, 0, 0, 0, PM_REMOVE)) WinDispatchMsg(gHab, &q);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConsoleLine);

void BM_MoveEveryPixel(benchmark::State& state) {
  std::vector<uint32_t> a((size_t)kWidth * kHeight, 0xFFFFFF), b(a.size());
  for (auto _ : state) {
    memmove(b.data(), a.data(), a.size() * sizeof(uint32_t));
    benchmark::DoNotOptimize(b.data());
    std::swap(a, b);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MoveEveryPixel);

void BM_ComposeFullScreen(benchmark::State& state) {
  Layer& l = L();
  for (auto _ : state) {
    // Hiding and showing the full-screen window damages the whole screen once.
    WinShowWindow(l.window, FALSE);
    WinShowWindow(l.window, TRUE);
    PmDisplayFlush();
  }
  state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ComposeFullScreen);

}  // namespace

BENCHMARK_MAIN();
