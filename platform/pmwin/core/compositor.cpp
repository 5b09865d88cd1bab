// The display and the compositor: opens the driver on first use, keeps the
// screen's damaged region, composes the visible parts of the window surfaces
// front to back into the layer's framebuffer and presents only what changed,
// coalesced to at most about once per display refresh, and always before the
// idle wait sleeps.
#include <poll.h>
#include <time.h>

#include <algorithm>

#include "doscalls/idle_wait.h"
#include "pmgpi/device_scale.h"
#include "pmwin/core/core.h"
#include "pmwin/core/display_state.h"

namespace {

struct Display {
  bool tried = false;
  bool open = false;
  std::string error;
  const DisplayDriver* driver = nullptr;  // &completed once chosen
  DisplayDriver completed{};
  std::vector<uint32_t> fb;
  int width = 0, height = 0;
  Region damage;
  // A rectangle the damage is known to cover: drawing calls come in runs
  // inside what the last scroll or fill already damaged, and those need no
  // region arithmetic. Emptied whenever the damage is.
  IRect covered;
  int64_t lastPresent = 0;
  int refresh = 16667;
  int source = 0;
};

// Inlined: reached on every drawing call.
[[gnu::always_inline]] inline Display& D() {
  static Display d;
  return d;
}

// The coarse clock is enough to keep presentation to about once per refresh.
int64_t NowMicros() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return (int64_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

bool DriverPending(void*) {
  const DisplayDriver* d = D().driver;
  return d && d->pending();
}

void BeforeSleep(void*) { PmDisplayFlush(); }

// Front to back: the window's children (top first) take their parts of
// `remaining` before the window itself.
void Visit(const Window* w, const IRect& screen, const IRect& clip, Region& remaining, uint32_t* fb, int stride) {
  IRect vis = Intersect(screen, clip);
  if (vis.empty() || !remaining.intersects(vis)) return;
  for (HWND c : w->children) {
    const Window* cw = WinPtr(c);
    if (!cw || !(cw->style & WS_VISIBLE) || cw->cx <= 0 || cw->cy <= 0) continue;
    IRect cs{screen.x0 + (int)cw->x, screen.y1 - (int)(cw->y + cw->cy), screen.x0 + (int)(cw->x + cw->cx),
             screen.y1 - (int)cw->y};
    Visit(cw, cs, vis, remaining, fb, stride);
    if (remaining.empty()) return;
  }
  Region part = remaining;
  part.intersect(vis);
  for (const IRect& r : part.rects()) {
    if (w->surface) {
      SurfaceRead(w->surface, SurfaceRect{r.x0 - screen.x0, r.y0 - screen.y0, r.width(), r.height()},
                  fb + (size_t)r.y0 * stride + r.x0, stride);
    } else {
      for (int y = r.y0; y < r.y1; ++y) std::fill_n(fb + (size_t)y * stride + r.x0, r.width(), PM_RGB_FACE);
    }
  }
  remaining.subtract(vis);
}

void ComposeAndPresent() {
  Display& d = D();
  if (!d.open || d.damage.empty()) return;
  IRect screen{0, 0, d.width, d.height};
  d.damage.intersect(screen);
  d.damage.simplify(32);
  std::vector<DisplayRect> rects;
  const Window* desk = DesktopWindow();
  for (const IRect& r : d.damage.rects()) {
    Region remaining(r);
    if (desk) Visit(desk, screen, screen, remaining, d.fb.data(), d.width);
    for (const IRect& left : remaining.rects())
      for (int y = left.y0; y < left.y1; ++y) std::fill_n(d.fb.data() + (size_t)y * d.width + left.x0, left.width(), 0);
    CoreCaretOverlay(d.fb.data(), d.width, r);
    rects.push_back(DisplayRect{r.x0, r.y0, r.width(), r.height()});
  }
  d.damage.clear();
  d.covered = IRect{};
  if (!rects.empty()) {
    DisplayFramebuffer fb{d.fb.data(), d.width, d.height, d.width};
    d.driver->present(&fb, rects.data(), (int)rects.size());
  }
  d.lastPresent = NowMicros();
}

}  // namespace

int64_t CoarseMillis() { return NowMicros() / 1000; }
int64_t CoarseMicros() { return NowMicros(); }

bool CoreMaybeDue(int64_t dueMillis) {
  // The coarse clock is the precise one as of its last tick: behind it by at
  // most its resolution.
  static const int64_t lagMillis = [] {
    timespec res;
    if (clock_getres(CLOCK_MONOTONIC_COARSE, &res) != 0) return int64_t(1000);
    return int64_t(res.tv_sec) * 1000 + res.tv_nsec / 1000000 + 2;
  }();
  return CoarseMillis() + lagMillis >= dueMillis;
}

bool PmDisplayAvailable() {
  Display& d = D();
  if (!d.open && !d.tried) {
    d.tried = true;
    const DisplayDriver* chosen = DisplaySelectDriver();
    if (!chosen) {
      d.error = "no display driver";
      return false;
    }
    d.completed = DisplayCompleteDriver(*chosen);
    d.driver = &d.completed;
    int w = 0, h = 0;
    std::string reason;
    if (!d.driver->open(&w, &h, &reason)) {
      d.error = reason.empty() ? std::string("cannot open the display (") + d.driver->name + ")" : reason;
      d.driver = nullptr;
      return false;
    }
    d.open = true;
    d.error.clear();
    // Before the first font is made: fonts are sized for the scale.
    SetDeviceScale(d.driver->scale());
    d.width = std::max(w, 1);
    d.height = std::max(h, 1);
    d.fb.assign((size_t)d.width * d.height, 0);
    d.refresh = d.driver->refreshMicros() > 0 ? d.driver->refreshMicros() : 16667;
    d.damage = Region(IRect{0, 0, d.width, d.height});
    int fd = d.driver->eventFd();
    IdleSource src;
    src.fd = fd;
    src.events = fd >= 0 ? POLLIN : 0;
    src.hasPending = DriverPending;
    src.beforeSleep = BeforeSleep;
    d.source = IdleAddSource(src);
  }
  if (d.open && CoreInitialized() && !DesktopWindow()) CoreCreateDesktop(d.width, d.height);
  return d.open;
}

const std::string& PmDisplayError() { return D().error; }

const DisplayDriver* PmDisplayDriver() { return D().open ? D().driver : nullptr; }

bool CoreDisplayOpen() { return D().open; }
int CoreScreenWidth() { return D().width; }
int CoreScreenHeight() { return D().height; }

void CoreDamageScreen(const IRect& r) {
  Display& d = D();
  if (!d.open) return;
  IRect c = Intersect(r, IRect{0, 0, d.width, d.height});
  if (c.empty() || d.covered.contains(c)) return;
  d.damage.add(c);
  if (d.damage.rects().size() > 48) {
    d.damage.simplify(1);
    d.covered = d.damage.bounds();
  } else if (c.area() > d.covered.area()) {
    d.covered = c;
  }
}

void CoreDamageWindowArea(const Window* w) {
  if (!D().open) return;
  // Its area as the ancestors show it, whether or not the window itself is visible.
  Window* p = WinPtr(w->parent);
  if (w->handle != HWND_DESKTOP && (!p || !IsShownTree(p))) return;
  IRect r = ScreenRect(w);
  for (const Window* a = p; a; a = WinPtr(a->parent)) {
    r = Intersect(r, ScreenRect(a));
    if (a->handle == HWND_DESKTOP) break;
  }
  CoreDamageScreen(r);
}

void CorePresentIfDue() {
  Display& d = D();
  if (!d.open || d.damage.empty()) return;
  if (NowMicros() - d.lastPresent < d.refresh) return;
  ComposeAndPresent();
  d.driver->flush();
}

bool CoreFrameDue(int64_t coarseMicros) {
  const Display& d = D();
  return !d.open || coarseMicros - d.lastPresent >= d.refresh;
}

void PmDisplayFlush() {
  Display& d = D();
  if (!d.open) return;
  ComposeAndPresent();
  d.driver->flush();
}

void CoreResizeDesktop(int width, int height) {
  Display& d = D();
  if (!d.open || width <= 0 || height <= 0 || (width == d.width && height == d.height)) return;
  ++gGeometryGeneration;
  d.width = width;
  d.height = height;
  d.fb.assign((size_t)width * height, 0);
  d.damage = Region(IRect{0, 0, width, height});
  Window* desk = DesktopWindow();
  if (!desk) return;
  desk->cx = width;
  desk->cy = height;
  CoreResizeSurface(desk);
  CoreInvalidateAll(desk);
  // Maximised top-level frames follow the desktop.
  std::vector<HWND> kids = desk->children;
  for (HWND c : kids)
    if (Window* w = WinPtr(c); w && w->isFrame && w->state == FrameState::Maximized)
      CoreSetWindowPos(c, 0, 0, 0, 0, 0, SWP_MAXIMIZE);
}

void CoreCloseDisplay() {
  Display& d = D();
  if (d.source) IdleRemoveSource(d.source);
  if (d.open) d.driver->close();
  d = Display{};
  ++gGeometryGeneration;
}
