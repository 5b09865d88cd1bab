// The display and the compositor: opens the driver on first use, keeps the
// screen's damaged region, composes the visible parts of the window surfaces
// front to back into the layer's framebuffer and presents only what changed,
// when the pacing says a frame is due (pacing.h). With a virtual desktop there
// is one framebuffer, the screen's; with separate top-level windows each
// top-level window has one of its own, composed by the same walk from that
// window down.
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <new>

#include "doscalls/idle_wait.h"
#include "doscalls/trace.h"
#include "pmgpi/device_scale.h"
#include "pmgpi/fonts.h"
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
  IRect moveArea;  // as a target's (core.h): moved, not yet presented
  int moveDy = 0;
  int source = 0;
  // Separate windows: the screen is the desktop, and each top-level window
  // that is shown has a target of its own.
  bool separate = false;
  std::vector<std::unique_ptr<ScreenTarget>> tops;
};

// Inlined: reached on every drawing call.
[[gnu::always_inline]] inline Display& TheDisplay() {
  static Display d;
  return d;
}

bool ScrollMovesFromEnvironment() {
  const char* v = getenv("OS2_SCROLL_MOVES");
  return !(v && std::string(v) == "0");
}
bool gScrollMoves = ScrollMovesFromEnvironment();

// Adds a rectangle (clipped already) to a target's damage, keeping `covered`.
void AddDamage(Region& damage, IRect& covered, const IRect& c) {
  if (c.empty() || covered.contains(c)) return;
  damage.add(c);
  if (damage.rects().size() > 48) {
    damage.simplify(1);
    covered = damage.bounds();
  } else if (c.area() > covered.area()) {
    covered = c;
  }
}

// Hands a pending move to the driver before the frame that follows it; one
// the driver refuses is presented whole instead. The framebuffer itself
// need not move: every frame composes all of what it presents afresh, and
// the driver reads nothing else of it.
void PresentMove(int window, Region& damage, IRect& covered, IRect& moveArea, int& moveDy) {
  if (!moveDy) return;
  Display& d = TheDisplay();
  DisplayRect a{moveArea.x0, moveArea.y0, moveArea.width(), moveArea.height()};
  if (!d.driver->moveRows(window, &a, moveDy)) AddDamage(damage, covered, moveArea);
  OS2_TRACE(Present, "move %d,%d %dx%d by %d", a.x, a.y, a.width, a.height, moveDy);
  moveDy = 0;
}

bool DriverPending(void*) {
  const DisplayDriver* d = TheDisplay().driver;
  return d && d->pending();
}

// Front to back: the window's children (top first) take their parts of
// `remaining` (screen terms) before the window itself. The framebuffer's
// first pixel is the screen's (ox, oy).
void Visit(const Window* w, const IRect& screen, const IRect& clip, Region& remaining, uint32_t* fb, int stride, int ox,
           int oy) {
  IRect vis = Intersect(screen, clip);
  if (vis.empty() || !remaining.intersects(vis)) return;
  for (HWND c : w->children) {
    const Window* cw = WinPtr(c);
    if (!cw || !(cw->style & WS_VISIBLE) || cw->cx <= 0 || cw->cy <= 0) continue;
    IRect cs{screen.x0 + (int)cw->x, screen.y1 - (int)(cw->y + cw->cy), screen.x0 + (int)(cw->x + cw->cx),
             screen.y1 - (int)cw->y};
    Visit(cw, cs, vis, remaining, fb, stride, ox, oy);
    if (remaining.empty()) return;
  }
  Region part = remaining;
  part.intersect(vis);
  for (const IRect& r : part.rects()) {
    if (w->surface) {
      SurfaceRead(w->surface, SurfaceRect{r.x0 - screen.x0, r.y0 - screen.y0, r.width(), r.height()},
                  fb + (size_t)(r.y0 - oy) * stride + (r.x0 - ox), stride);
    } else {
      for (int y = r.y0; y < r.y1; ++y)
        std::fill_n(fb + (size_t)(y - oy) * stride + (r.x0 - ox), r.width(), PM_RGB_FACE);
    }
  }
  remaining.subtract(vis);
}

// One top-level window's framebuffer: its tree alone, the same walk.
void ComposeTop(ScreenTarget& t) {
  Display& d = TheDisplay();
  const Window* top = WinPtr(t.root);
  if (t.damage.empty() || !top || t.fb.empty()) return;
  IRect local{0, 0, t.rect.width(), t.rect.height()};
  if (t.window) PresentMove(t.window, t.damage, t.covered, t.moveArea, t.moveDy);
  t.moveDy = 0;
  t.damage.intersect(local);
  t.damage.simplify(32);
  std::vector<DisplayRect> rects;
  const int ox = t.rect.x0, oy = t.rect.y0, stride = t.rect.width();
  for (const IRect& r : t.damage.rects()) {
    IRect screen{r.x0 + ox, r.y0 + oy, r.x1 + ox, r.y1 + oy};
    Region remaining(screen);
    Visit(top, t.rect, t.rect, remaining, t.fb.data(), stride, ox, oy);
    for (const IRect& left : remaining.rects())
      for (int y = left.y0; y < left.y1; ++y)
        std::fill_n(t.fb.data() + (size_t)(y - oy) * stride + (left.x0 - ox), left.width(), 0);
    CoreCaretOverlay(t.fb.data(), stride, screen, t.root, ox, oy);
    rects.push_back(DisplayRect{r.x0, r.y0, r.width(), r.height()});
  }
  t.damage.clear();
  t.covered = IRect{};
  if (t.window && !rects.empty()) {
    DisplayFramebuffer fb{t.fb.data(), t.rect.width(), t.rect.height(), stride};
    OS2_TRACE(Present, "window %#x: %zu rectangles, first %d,%d %dx%d", t.root, rects.size(), rects[0].x, rects[0].y,
              rects[0].width, rects[0].height);
    d.driver->presentWindow(t.window, &fb, rects.data(), (int)rects.size());
  }
}

bool AnyDamage() {
  Display& d = TheDisplay();
  if (!d.separate) return !d.damage.empty();
  for (auto& t : d.tops)
    if (!t->damage.empty()) return true;
  return false;
}

void ComposeAndPresent() {
  Display& d = TheDisplay();
  if (!d.open) return;
  if (d.separate) {
    for (auto& t : d.tops) ComposeTop(*t);
    PacingPresented();
    return;
  }
  PresentMove(0, d.damage, d.covered, d.moveArea, d.moveDy);
  if (d.damage.empty()) return;
  IRect screen{0, 0, d.width, d.height};
  d.damage.intersect(screen);
  d.damage.simplify(32);
  std::vector<DisplayRect> rects;
  const Window* desk = DesktopWindow();
  for (const IRect& r : d.damage.rects()) {
    Region remaining(r);
    if (desk) Visit(desk, screen, screen, remaining, d.fb.data(), d.width, 0, 0);
    for (const IRect& left : remaining.rects())
      for (int y = left.y0; y < left.y1; ++y) std::fill_n(d.fb.data() + (size_t)y * d.width + left.x0, left.width(), 0);
    CoreCaretOverlay(d.fb.data(), d.width, r, HWND_DESKTOP, 0, 0);
    rects.push_back(DisplayRect{r.x0, r.y0, r.width(), r.height()});
  }
  d.damage.clear();
  d.covered = IRect{};
  if (!rects.empty()) {
    DisplayFramebuffer fb{d.fb.data(), d.width, d.height, d.width};
    OS2_TRACE(Present, "screen: %zu rectangles, first %d,%d %dx%d", rects.size(), rects[0].x, rects[0].y,
              rects[0].width, rects[0].height);
    d.driver->present(&fb, rects.data(), (int)rects.size());
  }
  PacingPresented();
}

// The frame, if memory allows: one that cannot be composed keeps its damage
// for the next try, and the call that presents it (a peek, the idle wait)
// goes on as if no frame had been due.
void PresentFrame() {
  PacingRunFrameHooks();
  try {
    ComposeAndPresent();
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

namespace {

struct StartFailure {
  ULONG kind = PMSF_NONE;
  std::string text;
};
StartFailure& TheStartFailure() {
  static StartFailure failure;
  return failure;
}

// A connection that failed for want of memory does not always say so: what
// it needed (a few megabytes) is then not to be had either.
bool MemoryToSpare() {
  void* probe = std::malloc(8 << 20);
  std::free(probe);
  return probe != nullptr;
}

}  // namespace

void PmNoteStartFailure(ULONG kind, const std::string& text) {
  StartFailure& f = TheStartFailure();
  if (f.kind != PMSF_NONE) return;  // the first cause is the one to tell
  f.kind = kind;
  f.text = text;
}

ULONG WinQueryStartFailure(PSZ pszText, ULONG cbText) {
  StartFailure f = TheStartFailure();
  if (f.kind == PMSF_NONE && CoreDisplayOpen()) {
    // The display opened, yet no window came of it.
    if (FontCount() == 0)
      f = {PMSF_FONT, "no usable font was found (fontconfig lists none)"};
    else if (!MemoryToSpare())
      f = {PMSF_MEMORY, "memory ran out"};
  }
  if (pszText && cbText) std::snprintf(pszText, cbText, "%s", f.text.c_str());
  return f.kind;
}

bool PmDisplayAvailable() {
  Display& d = TheDisplay();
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
    errno = 0;
    if (!d.driver->open(&w, &h, &reason)) {
      const int error = errno;
      d.error = reason.empty() ? std::string("cannot open the display (") + d.driver->name + ")" : reason;
      const char* name = getenv("DISPLAY");
      const bool x11 = std::string(d.driver->name) == "x11";
      if (x11 && (!name || !*name))
        PmNoteStartFailure(PMSF_NO_DISPLAY, d.error);
      else if (error == ENOMEM || !MemoryToSpare())
        PmNoteStartFailure(PMSF_MEMORY, "memory ran out (" + d.error + ")");
      else
        PmNoteStartFailure(PMSF_DISPLAY, "the display could not be opened (" + d.error + ")");
      d.driver = nullptr;
      return false;
    }
    d.open = true;
    d.error.clear();
    d.separate = d.driver->separateWindows();
    // Before the first font is made: fonts are sized for the scale.
    SetDeviceScale(d.driver->scale());
    d.width = std::max(w, 1);
    d.height = std::max(h, 1);
    if (!d.separate) d.fb.assign((size_t)d.width * d.height, 0);
    PacingSetRefresh(d.driver->refreshMicros() > 0 ? d.driver->refreshMicros() : 16667);
    d.damage = Region(IRect{0, 0, d.width, d.height});
    int fd = d.driver->eventFd();
    IdleSource src;
    src.fd = fd;
    src.events = fd >= 0 ? POLLIN : 0;
    src.hasPending = DriverPending;
    d.source = IdleAddSource(src);
  }
  if (d.open && CoreInitialized() && !DesktopWindow()) CoreCreateDesktop(d.width, d.height);
  return d.open;
}

const std::string& PmDisplayError() { return TheDisplay().error; }

const DisplayDriver* PmDisplayDriver() { return TheDisplay().open ? TheDisplay().driver : nullptr; }

bool CoreDisplayOpen() { return TheDisplay().open; }
int CoreScreenWidth() { return TheDisplay().width; }
int CoreScreenHeight() { return TheDisplay().height; }

void CoreDamageScreen(const IRect& r) {
  Display& d = TheDisplay();
  if (!d.open) return;
  if (d.separate) {
    for (auto& t : d.tops) {
      IRect c = Intersect(r, t->rect);
      if (!c.empty()) AddDamage(t->damage, t->covered, c.offset(-t->rect.x0, -t->rect.y0));
    }
    return;
  }
  AddDamage(d.damage, d.covered, Intersect(r, IRect{0, 0, d.width, d.height}));
}

namespace {

// Whether what the screen shows in `area` is w's surface alone: none of its
// children and none of the windows above it up to `root` reach into it.
bool ShowsAlone(const Window* w, const IRect& area, HWND root) {
  auto reaches = [&](HWND h) {
    const Window* o = WinPtr(h);
    return o && (o->style & WS_VISIBLE) && o->cx > 0 && o->cy > 0 && !Intersect(ScreenRect(o), area).empty();
  };
  for (HWND c : w->children)
    if (reaches(c)) return false;
  for (const Window* c = w; c->handle != root;) {
    const Window* p = WinPtr(c->parent);
    if (!p) return false;
    for (HWND sibling : p->children) {
      if (sibling == c->handle) break;  // the rest lie below
      if (reaches(sibling)) return false;
    }
    c = p;
  }
  return true;
}

}  // namespace

bool CoreMoveScreen(const Window* w, const IRect& area, int dy) {
  Display& d = TheDisplay();
  if (!d.open || !gScrollMoves || dy == 0 || std::abs(dy) >= area.height()) return false;
  HWND root = HWND_DESKTOP;
  IRect bounds{0, 0, d.width, d.height};
  Region* damage = &d.damage;
  IRect* covered = &d.covered;
  IRect* moveArea = &d.moveArea;
  int* moveDy = &d.moveDy;
  int ox = 0, oy = 0;
  if (d.separate) {
    // Scrolls come in runs for one window, whose top-level window changes
    // only with the geometry.
    static HWND lastWindow = 0, lastRoot = 0;
    static uint64_t lastGeneration = 0;
    if (w->handle != lastWindow || gGeometryGeneration != lastGeneration) {
      lastWindow = w->handle;
      lastGeneration = gGeometryGeneration;
      lastRoot = TopLevelOf(w->handle);
    }
    root = lastRoot;
    ScreenTarget* t = CoreFindTarget(root);
    if (!t || !t->window || t->fb.empty()) return false;
    bounds = IRect{0, 0, t->rect.width(), t->rect.height()};
    damage = &t->damage;
    covered = &t->covered;
    moveArea = &t->moveArea;
    moveDy = &t->moveDy;
    ox = t->rect.x0;
    oy = t->rect.y0;
  }
  IRect local = area.offset(-ox, -oy);
  // Damaged whole already (a flood scrolls past the area's height within a
  // frame): composed afresh in any case, and the caller's damage is free.
  if (covered->contains(local) || !bounds.contains(local) || (*moveDy && !(*moveArea == local))) return false;
  if (!ShowsAlone(w, area, root)) return false;
  // What the driver shows moves once, by the sum, before the next frame
  // (PresentMove). Outside the damage it shows the composition, so after
  // the move it is out of date only where damage moved to, in the bands the
  // moves left behind (moving once by the sum differs from moving by each
  // scroll only there) and where the caret was drawn over what moved. The
  // damage itself stays: a superset, and `covered` holds.
  Region moved = *damage;
  moved.intersect(local);
  moved.offset(0, dy);
  moved.intersect(local);
  for (const IRect& r : moved.rects()) AddDamage(*damage, *covered, r);
  AddDamage(
      *damage, *covered,
      dy > 0 ? IRect{local.x0, local.y0, local.x1, local.y0 + dy} : IRect{local.x0, local.y1 + dy, local.x1, local.y1});
  IRect caret = Bounds(CoreCaretScreenRect(), CoreCaretDrawnRect()).offset(-ox, -oy);
  if (!Intersect(caret, local).empty()) {
    AddDamage(*damage, *covered, Intersect(caret, bounds));
    AddDamage(*damage, *covered, Intersect(caret.offset(0, dy), local));
  }
  // Scrolls of one area between two frames add up; moved past its height
  // the area is presented whole.
  *moveArea = local;
  *moveDy += dy;
  if (std::abs(*moveDy) >= local.height()) {
    AddDamage(*damage, *covered, local);
    *moveDy = 0;
  }
  return true;
}

void PmSetScrollMoves(bool on) { gScrollMoves = on; }

void CoreDamageWindowArea(const Window* w) {
  if (!TheDisplay().open) return;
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

bool CoreDamagePending() { return TheDisplay().open && AnyDamage(); }

void CorePresentIfDue() {
  Display& d = TheDisplay();
  if (!d.open || !PacingFrameDueNow()) return;
  PacingRunFrameHooks();
  if (!AnyDamage()) return;
  PresentFrame();
  d.driver->flush();
}

void PmDisplayFlush() {
  Display& d = TheDisplay();
  if (!d.open) return;
  PresentFrame();
  d.driver->flush();
}

void CoreResizeDesktop(int width, int height) {
  Display& d = TheDisplay();
  if (!d.open || width <= 0 || height <= 0 || (width == d.width && height == d.height)) return;
  ++gGeometryGeneration;
  d.width = width;
  d.height = height;
  if (!d.separate) d.fb.assign((size_t)width * height, 0);
  d.damage = Region(IRect{0, 0, width, height});
  d.moveDy = 0;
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

bool CoreSeparateWindows() { return TheDisplay().open && TheDisplay().separate; }

ScreenTarget* CoreFindTarget(HWND top) {
  for (auto& t : TheDisplay().tops)
    if (t->root == top) return t.get();
  return nullptr;
}

ScreenTarget* CorePlaceTarget(HWND top, int window, const IRect& screen) {
  Display& d = TheDisplay();
  ScreenTarget* t = CoreFindTarget(top);
  if (!t) {
    d.tops.push_back(std::make_unique<ScreenTarget>());
    t = d.tops.back().get();
    t->root = top;
  }
  t->window = window;
  IRect r = screen;
  if (r.width() < 1) r.x1 = r.x0 + 1;
  if (r.height() < 1) r.y1 = r.y0 + 1;
  if (r.width() != t->rect.width() || r.height() != t->rect.height() || t->fb.empty()) {
    t->fb.assign((size_t)r.width() * r.height(), 0);
  }
  if (!(r == t->rect)) {
    t->rect = r;
    t->damage = Region(IRect{0, 0, r.width(), r.height()});
    t->covered = IRect{};
    t->moveDy = 0;
  }
  return t;
}

void CoreRemoveTarget(HWND top) {
  auto& tops = TheDisplay().tops;
  tops.erase(std::remove_if(tops.begin(), tops.end(), [&](const auto& t) { return t->root == top; }), tops.end());
}

const std::vector<std::unique_ptr<ScreenTarget>>& CoreTargets() { return TheDisplay().tops; }

void CoreDamageTarget(ScreenTarget& t, const IRect& local) {
  AddDamage(t.damage, t.covered, Intersect(local, IRect{0, 0, t.rect.width(), t.rect.height()}));
}

void CoreCloseDisplay() {
  Display& d = TheDisplay();
  if (d.source) IdleRemoveSource(d.source);
  if (d.open) d.driver->close();
  d = Display{};
  PacingSetRefresh(0);
  ++gGeometryGeneration;
}
