// Painting: invalid regions and WM_PAINT, presentation spaces for windows
// (WinBeginPaint, WinGetPS), WinScrollWindow on the window's surface,
// WinUpdateWindow, and the canvases the window chrome draws with.
#include <algorithm>
#include <new>

#include "doscalls/trace.h"
#include "pmwin/core/core.h"
#include "pmwin/core/display_state.h"

namespace {

void Damaged(HWND hwnd, SurfaceRect r) {
  // The handle is looked up again at each call, so drawing into a window that is gone damages
  // nothing. Width and height become the exclusive far corner that IRect uses.
  if (Window* w = WinPtr(hwnd)) CoreDamageWindow(w, IRect{r.x, r.y, r.x + r.width, r.y + r.height});
}

IRect Full(const Window* w) { return IRect{0, 0, (int)w->cx, (int)w->cy}; }

// The part of a parent-local rectangle that falls in a child, in child terms.
IRect ChildLocal(const Window* parent, const Window* child, const IRect& r) {
  // Window positions count up from the parent's bottom edge, surface rows down from its top. A
  // child at y 10 and 30 high in a parent 100 high starts at row 100 - (10 + 30) = 60.
  int cx0 = child->x, cy0 = (int)(parent->cy - (child->y + child->cy));
  return Intersect(r.offset(-cx0, -cy0), Full(child));
}

void InvalidateTree(Window* w, const IRect& r, bool children) {
  CoreInvalidate(w, r);
  if (!children) return;
  for (HWND c : w->children)
    if (Window* cw = WinPtr(c)) {
      IRect cr = ChildLocal(w, cw, r);
      if (!cr.empty()) InvalidateTree(cw, cr, true);
    }
}

void ValidateTree(Window* w, const IRect& r, bool children) {
  // Only the given part is taken out; what is invalid outside it still waits for a paint.
  w->invalid.subtract(r);
  if (!children) return;
  for (HWND c : w->children)
    if (Window* cw = WinPtr(c)) {
      IRect cr = ChildLocal(w, cw, r);
      if (!cr.empty()) ValidateTree(cw, cr, true);
    }
}

void UpdateTree(HWND hwnd) {
  Window* w = WinPtr(hwnd);
  if (!w || !IsShownTree(w)) return;
  if (!w->invalid.empty() && w->cx > 0 && w->cy > 0) {
    // A handler that begins a paint raises this count and clears the region itself. If the count
    // is unchanged after the message, the region is cleared here, or the same paint would stay
    // pending. The message may also destroy the window, hence the new lookups.
    unsigned begun = w->paintsBegun;
    WinSendMsg(hwnd, WM_PAINT, 0, 0);
    if ((w = WinPtr(hwnd)) && w->paintsBegun == begun) CoreValidate(w);
  }
  if (!(w = WinPtr(hwnd))) return;
  // The handlers called below may create or destroy children, so the walk goes over a copy, and
  // UpdateTree checks each handle again.
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) UpdateTree(c);
}

}  // namespace

void CoreInvalidate(Window* w, const IRect& local) {
  IRect r = Intersect(local, Full(w));
  if (r.empty()) return;
  w->invalid.add(r);
  w->invalid.simplify(16);
  CoreQueuePaint(w);
}

void CoreInvalidateAll(Window* w) { CoreInvalidate(w, Full(w)); }

void CoreValidate(Window* w) {
  // Dropping the scrolled mark along with the region ends the hold set by PacingHoldPaint: the
  // next paint waits for a frame only if the window is scrolled again.
  w->invalid.clear();
  w->scrolled = false;
}

void CoreResizeSurface(Window* w) {
  if (!CoreDisplayOpen()) return;
  // A window of zero width or height still gets a surface of at least one pixel each way.
  int width = std::max<LONG>(w->cx, 1), height = std::max<LONG>(w->cy, 1);
  if (!w->surface)
    w->surface = SurfaceCreate(width, height, PM_RGB_FACE);
  else if (SurfaceWidth(w->surface) != width || SurfaceHeight(w->surface) != height)
    SurfaceResize(w->surface, width, height, PM_RGB_FACE);
}

// Part of the key of the cached place below: whatever moves a window must raise it, or damage
// lands at the old position. It starts at 1 so that an empty cache entry, at 0, never matches.
uint64_t gGeometryGeneration = 1;

namespace {

// Where the window that drew last lies on the screen: drawing calls come in
// runs for one window, and its place changes only with the geometry.
struct PlaceCache {
  HWND hwnd = 0;
  uint64_t generation = 0;
  bool visible = false;
  int dx = 0, dy = 0;  // window-local to screen
  IRect clip;          // the screen part its ancestors leave
};
PlaceCache gPlace;

// The first walk adds up positions to the desktop, the second cuts the clip by the window and each
// ancestor. On a screen 600 high, a window at (10, 20) and 30 high in a frame at (100, 200) gets
// ax 110 and ay 220, so dx is 110 and dy is 600 - 250 = 350.
void ComputePlace(const Window* w, PlaceCache* c) {
  c->hwnd = w->handle;
  c->generation = gGeometryGeneration;
  // Set before the early returns, so that a hidden window is cached as hidden too and not walked
  // again until the geometry changes.
  c->visible = false;
  LONG ax = 0, ay = 0;
  const Window* p = w;
  for (; p && p->handle != HWND_DESKTOP; p = WinPtr(p->parent)) {
    if (!(p->style & WS_VISIBLE)) return;
    ax += p->x;
    ay += p->y;
  }
  // The chain broke off before the desktop, so the window has no place on the screen.
  if (!p) return;
  int H = CoreScreenHeight();
  IRect r{0, 0, CoreScreenWidth(), H};
  LONG bx = ax, by = ay;
  for (const Window* a = w; a && a->handle != HWND_DESKTOP; a = WinPtr(a->parent)) {
    r = Intersect(r, IRect{(int)bx, (int)(H - (by + a->cy)), (int)(bx + a->cx), (int)(H - by)});
    bx -= a->x;
    by -= a->y;
  }
  c->visible = !r.empty();
  c->clip = r;
  c->dx = w->handle == HWND_DESKTOP ? 0 : (int)ax;
  c->dy = w->handle == HWND_DESKTOP ? 0 : (int)(H - (ay + w->cy));
}

}  // namespace

void CoreDamageWindow(const Window* w, const IRect& local) {
  if (gPlace.hwnd != w->handle || gPlace.generation != gGeometryGeneration) ComputePlace(w, &gPlace);
  if (!gPlace.visible) return;
  IRect r = Intersect(local.offset(gPlace.dx, gPlace.dy), gPlace.clip);
  if (!r.empty()) CoreDamageScreen(r);
}

namespace {

// A vertical scroll of a window-local area, shown as a move when the
// compositor can prove it exact.
bool MoveShown(const Window* w, const IRect& local, int dy) {
  if (gPlace.hwnd != w->handle || gPlace.generation != gGeometryGeneration) ComputePlace(w, &gPlace);
  if (!gPlace.visible) return false;
  IRect r = local.offset(gPlace.dx, gPlace.dy);
  // The whole area must lie inside the clip for a move; on false the caller damages the area
  // instead.
  return gPlace.clip.contains(r) && CoreMoveScreen(w, r, dy);
}

}  // namespace

PaintTarget CoreTarget(Window* w, const IRect& clip) {
  IRect c = Intersect(clip, Full(w));
  return PaintTarget{w->surface, (int)w->cx, (int)w->cy, SurfaceRect{c.x0, c.y0, c.width(), c.height()},
                     Damaged,    w->handle};
}

bool PmBeginPaintCanvas(HWND hwnd, PmCanvas* canvas) {
  Window* w = WinPtr(hwnd);
  if (!w || !canvas) return false;
  // Read before CoreValidate empties the region. Clearing at the start of the paint means that
  // whatever is invalidated while it runs stays for the next one.
  IRect clip = Intersect(w->invalid.bounds(), Full(w));
  CoreValidate(w);
  ++w->paintsBegun;
  *canvas =
      PmCanvas{hwnd, w->surface, (int)w->cx, (int)w->cy, SurfaceRect{clip.x0, clip.y0, clip.width(), clip.height()}};
  // False tells the caller there is nothing to draw, yet the region is already cleared and the
  // paint counted.
  return w->surface && !clip.empty();
}

HPS WinBeginPaint(HWND hwnd, HPS, PRECTL prclPaint) try {
  Window* w = WinPtr(hwnd);
  if (!w || !w->surface) {
    if (prclPaint) *prclPaint = RECTL{0, 0, 0, 0};
    return 0;
  }
  // The clip is one rectangle around the whole region, so two distant invalid corners let the
  // paint draw between them as well.
  IRect clip = Intersect(w->invalid.bounds(), Full(w));
  CoreValidate(w);
  ++w->paintsBegun;
  if (prclPaint) *prclPaint = clip.empty() ? RECTL{0, 0, 0, 0} : RectlFromLocal(w, clip);
  return PresentationSpaceCreate(CoreTarget(w, clip));
} catch (const std::bad_alloc&) {
  return 0;
}

BOOL WinEndPaint(HPS hps) {
  if (!hps) return FALSE;
  // The region was already cleared in WinBeginPaint, so only the presentation space is left to
  // release.
  PresentationSpaceDestroy(hps);
  return TRUE;
}

HPS WinGetPS(HWND hwnd) try {
  Window* w = WinPtr(hwnd);
  if (!w || !w->surface) return 0;
  return PresentationSpaceCreate(CoreTarget(w, Full(w)));
} catch (const std::bad_alloc&) {
  return 0;
}

BOOL WinReleasePS(HPS hps) {
  if (!hps) return FALSE;
  PresentationSpaceDestroy(hps);
  return TRUE;
}

BOOL WinInvalidateRect(HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren) try {
  if (hwnd == 0) hwnd = HWND_DESKTOP;
  Window* w = CoreWindowArgument(hwnd, __func__);
  if (!w) return FALSE;
  IRect r = prcl ? LocalFromRectl(w, *prcl) : Full(w);
  OS2_TRACE(Paint, "invalidate %#x: %d,%d %dx%d%s", hwnd, r.x0, r.y0, r.width(), r.height(),
            fIncludeChildren ? " and its children" : "");
  InvalidateTree(w, r, fIncludeChildren);
  return TRUE;
} catch (const std::bad_alloc&) {
  return FALSE;
}

BOOL WinValidateRect(HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren) {
  if (hwnd == 0) hwnd = HWND_DESKTOP;
  Window* w = WinPtr(hwnd);
  if (!w) return FALSE;
  ValidateTree(w, prcl ? LocalFromRectl(w, *prcl) : Full(w), fIncludeChildren);
  return TRUE;
}

BOOL WinUpdateWindow(HWND hwnd) {
  if (!WinPtr(hwnd)) return FALSE;
  UpdateTree(hwnd);
  return TRUE;
}

LONG WinScrollWindow(HWND hwnd, LONG dx, LONG dy, const RECTL* prclScroll, const RECTL* prclClip, LHANDLE,
                     PRECTL prclUpdate, ULONG rgfsw) try {
  enum { RGN_ERROR = 0, RGN_NULL = 1, RGN_RECT = 2, RGN_COMPLEX = 3 };
  Window* w = WinPtr(hwnd);
  if (!w) return RGN_ERROR;
  IRect area = Full(w);
  if (prclScroll) area = Intersect(area, LocalFromRectl(w, *prclScroll));
  if (prclClip) area = Intersect(area, LocalFromRectl(w, *prclClip));
  if (prclUpdate) *prclUpdate = RECTL{0, 0, 0, 0};
  if (area.empty()) return RGN_NULL;
  int tdx = dx, tdy = -dy;  // PM's y grows upwards, the surface's downwards
  if (w->surface) SurfaceScroll(w->surface, SurfaceRect{area.x0, area.y0, area.width(), area.height()}, tdx, tdy);

  // What was invalid inside the area moves with the pixels. The usual case,
  // one invalid band inside the area, is a rectangle moved and cut.
  if (w->invalid.rects().size() == 1 && area.contains(w->invalid.rects()[0])) {
    // This comes before the uncovered band is invalidated, which must not move with the old
    // damage. With dy 10, invalid rows 50 to 60 become 40 to 50; what leaves the area is cut off.
    IRect moved = Intersect(w->invalid.rects()[0].offset(tdx, tdy), area);
    w->invalid.clear();
    w->invalid.add(moved);
  } else if (w->invalid.intersects(area)) {
    // Only the part inside the area travels; the rest of the invalid region stays where it was.
    Region inside = w->invalid;
    inside.intersect(area);
    w->invalid.subtract(area);
    inside.offset(tdx, tdy);
    inside.intersect(area);
    w->invalid.add(inside);
  }
  Region uncovered;
  if (tdx == 0) {  // a vertical scroll uncovers one band
    // For an area of rows 0 to 100, dy 10 gives tdy -10 and the band 90 to 100. A scroll further
    // than the area is high is cut back to the whole area.
    IRect band =
        tdy < 0 ? IRect{area.x0, area.y1 + tdy, area.x1, area.y1} : IRect{area.x0, area.y0, area.x1, area.y0 + tdy};
    uncovered.add(Intersect(band, area));
  } else {
    uncovered.add(area);
    // A diagonal scroll uncovers an L shape, which takes more than one rectangle.
    uncovered.subtract(Intersect(area.offset(tdx, tdy), area));
  }
  if (rgfsw & SW_INVALIDATERGN) {
    for (const IRect& r : uncovered.rects()) CoreInvalidate(w, r);
    // Further scrolls before the next frame add to the same held paint instead of each causing
    // their own.
    if (!uncovered.empty()) PacingHoldPaint(w);
  }
  if (prclUpdate && !uncovered.empty()) *prclUpdate = RectlFromLocal(w, uncovered.bounds());

  bool childMoved = false;
  if (rgfsw & SW_SCROLLCHILDREN) {
    for (HWND c : w->children) {
      Window* cw = WinPtr(c);
      if (!cw) continue;
      IRect cr = IRect{(int)cw->x, (int)(w->cy - (cw->y + cw->cy)), (int)(cw->x + cw->cx), (int)(w->cy - cw->y)};
      // A child that touches the area at all moves as a whole, even where it reaches outside.
      if (Intersect(cr, area).empty()) continue;
      childMoved = true;
      ++gGeometryGeneration;
      CoreDamageWindowArea(cw);
      // Window positions grow upwards like the caller's dy, so it is not negated here as it is for
      // the surface.
      cw->x += dx;
      cw->y += dy;
      CoreDamageWindowArea(cw);
    }
  }
  // The order matters: MoveShown already moves the screen when it succeeds, so it is asked last,
  // for a purely vertical scroll with no child moved. Otherwise the whole area is damaged.
  if (tdx != 0 || childMoved || !w->surface || !MoveShown(w, area, tdy)) CoreDamageWindow(w, area);
  if (uncovered.empty()) return RGN_NULL;
  return uncovered.rects().size() == 1 ? RGN_RECT : RGN_COMPLEX;
} catch (const std::bad_alloc&) {
  return 0;  // RGN_ERROR
}
