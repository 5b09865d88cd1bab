// Helper of bench/x11_present.sh, which runs it under a private Xvfb: the X11
// display driver's time from a present call to its pixels being readable from
// the X server (median and 99th percentile), and the frames presented per
// second for full-window damage, with MIT-SHM and without; then the same
// latency from a drawing call of the window layer (WinFillRect), composed and
// presented as when the program goes idle.
#include "display/driver.h"  // before the X headers, which make None a macro
#include "os2.h"
#include "pmwin/core/display_state.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1024, kHeight = 768;

double NowMicros() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

// The desktop window, found by its title from a second connection.
Window FindWindow(Display* peer, const char* title) {
  Window root = DefaultRootWindow(peer), parent, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(peer, root, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      if (XFetchName(peer, children[i], &name) && name) {
        if (strcmp(name, title) == 0) found = children[i];
        XFree(name);
      }
    }
    if (children) XFree(children);
  }
  return found;
}

uint32_t PixelAt(Display* peer, Window window, int x, int y) {
  XImage* image = XGetImage(peer, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0xFFFFFFFF;
  uint32_t value = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
  XDestroyImage(image);
  return value;
}

// Polls the server until the pixel has the colour; false after a second.
bool WaitForPixel(Display* peer, Window window, int x, int y, uint32_t rgb) {
  double deadline = NowMicros() + 1e6;
  while (NowMicros() < deadline)
    if (PixelAt(peer, window, x, y) == rgb) return true;
  return false;
}

void Run(const char* mode) {
  const DisplayDriver& driver = x11DisplayDriver;
  int width = kWidth, height = kHeight;
  std::string reason;
  if (!driver.open(&width, &height, &reason)) {
    printf("x11_present: %s\n", reason.c_str());
    return;
  }
  driver.setTitle("x11 present bench");
  driver.flush();
  Display* peer = XOpenDisplay(nullptr);
  Window window = peer ? FindWindow(peer, "x11 present bench") : 0;
  if (!window) {
    printf("x11_present: cannot find the window\n");
    driver.close();
    return;
  }
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0x202020);
  DisplayFramebuffer fb{pixels.data(), width, height, width};
  DisplayRect all{0, 0, width, height};
  driver.present(&fb, &all, 1);
  driver.flush();
  WaitForPixel(peer, window, 0, 0, 0x202020);

  // Latency: one small damaged area (a text row's worth), then flush as the
  // window layer does when the program goes idle; polled from another
  // connection until the new colour is readable.
  std::vector<double> latencies;
  const int rounds = 400;
  for (int i = 0; i < rounds; ++i) {
    uint32_t colour = 0x010000u * static_cast<uint32_t>(i % 200 + 20) | 0x40;
    DisplayRect row{0, (i * 16) % (height - 16), 640, 16};
    for (int y = row.y; y < row.y + row.height; ++y)
      std::fill(pixels.begin() + static_cast<long>(y) * width + row.x,
                pixels.begin() + static_cast<long>(y) * width + row.x + row.width, colour);
    double start = NowMicros();
    driver.present(&fb, &row, 1);
    driver.flush();
    if (!WaitForPixel(peer, window, row.x + 320, row.y + 8, colour)) {
      printf("x11_present: pixels never arrived\n");
      break;
    }
    latencies.push_back(NowMicros() - start);
  }
  std::sort(latencies.begin(), latencies.end());
  if (!latencies.empty())
    printf("x11 present-to-pixels latency (%s): median %.3f ms, p99 %.3f ms (%zu rounds)\n", mode,
           latencies[latencies.size() / 2] / 1000, latencies[latencies.size() * 99 / 100] / 1000, latencies.size());

  // Throughput: every frame changes the whole window.
  int frames = 0;
  double start = NowMicros();
  uint32_t colour = 0;
  while (NowMicros() - start < 2e6) {
    colour = 0x000100u * static_cast<uint32_t>(frames % 250 + 1);
    std::fill(pixels.begin(), pixels.end(), colour);
    driver.present(&fb, &all, 1);
    driver.flush();
    ++frames;
  }
  bool arrived = WaitForPixel(peer, window, width - 1, height - 1, colour);
  double seconds = (NowMicros() - start) / 1e6;
  printf("x11 full-window frames per second (%s, %dx%d): %.0f%s\n", mode, width, height, frames / seconds,
         arrived ? "" : " (last frame never arrived)");
  XCloseDisplay(peer);
  driver.close();
}

MRESULT EXPENTRY PlainProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_PAINT) {
    RECTL r;
    HPS hps = WinBeginPaint(hwnd, 0, &r);
    WinFillRect(hps, &r, CLR_WHITE);
    WinEndPaint(hps);
    return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

void RunWindowLayer() {
  unsetenv("OS2_DISPLAY");
  unsetenv("OS2_X11_NOSHM");
  HAB hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(hab, 0);
  if (!PmDisplayAvailable()) {
    printf("x11_present: %s\n", PmDisplayError().c_str());
    return;
  }
  WinRegisterClass(hab, "BENCH", PlainProc, CS_SIZEREDRAW, 0);
  ULONG fcf = FCF_TITLEBAR | FCF_SIZEBORDER | FCF_TASKLIST;
  HWND client = 0;
  HWND frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fcf, "BENCH", "x11 layer bench", 0, 0, 0, &client);
  WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_MAXIMIZE | SWP_ACTIVATE);
  WinSetWindowText(frame, "x11 layer bench");  // the X window's title follows
  QMSG q;
  while (WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE)) WinDispatchMsg(hab, &q);
  PmDisplayFlush();
  Display* peer = XOpenDisplay(nullptr);
  Window window = 0;
  for (int tries = 0; peer && !window && tries < 100; ++tries) {
    window = FindWindow(peer, "x11 layer bench");
    if (!window) usleep(10000);
  }
  if (!window) {
    printf("x11_present: cannot find the layer's window\n");
    WinTerminate(hab);
    return;
  }
  SWP desk;
  WinQueryWindowPos(HWND_DESKTOP, &desk);
  std::vector<double> latencies;
  static const LONG colours[] = {CLR_BLUE, CLR_RED, CLR_DARKGREEN, CLR_BLACK};
  static const uint32_t rgb[] = {0x0000FF, 0xFF0000, 0x008000, 0x000000};
  for (int i = 0; i < 400; ++i) {
    RECTL row{0, 16 * (i % 20), 640, 16 * (i % 20) + 16};
    POINTL probe{320, row.yBottom + 8};
    WinMapWindowPoints(client, HWND_DESKTOP, &probe, 1);
    double start = NowMicros();
    HPS hps = WinGetPS(client);
    WinFillRect(hps, &row, colours[i % 4]);
    WinReleasePS(hps);
    PmDisplayFlush();  // what the idle wait does before it sleeps
    if (!WaitForPixel(peer, window, probe.x, desk.cy - 1 - probe.y, rgb[i % 4])) {
      printf("x11_present: the layer's pixels never arrived\n");
      break;
    }
    latencies.push_back(NowMicros() - start);
  }
  std::sort(latencies.begin(), latencies.end());
  if (!latencies.empty())
    printf(
        "x11 drawing-call-to-pixels latency (WinFillRect, window layer, MIT-SHM): median %.3f ms, p99 %.3f ms "
        "(%zu rounds)\n",
        latencies[latencies.size() / 2] / 1000, latencies[latencies.size() * 99 / 100] / 1000, latencies.size());
  XCloseDisplay(peer);
  WinDestroyWindow(frame);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
}

}  // namespace

int main() {
  if (!getenv("VELLIX_X11_BENCH")) {
    printf("x11_present: run through bench/x11_present.sh (needs its own X server)\n");
    return 0;
  }
  char size[32];
  snprintf(size, sizeof size, "%dx%d", kWidth, kHeight);
  setenv("OS2_DESKTOP", size, 1);
  unsetenv("OS2_X11_NOSHM");
  Run("MIT-SHM");
  setenv("OS2_X11_NOSHM", "1", 1);
  Run("no MIT-SHM");
  RunWindowLayer();
  return 0;
}
