// Rectangle arithmetic for the window core (see region.h).
#include "pmwin/region.h"

#include <algorithm>

// Holds an area as a list of rectangles that do not overlap, with x1 and y1 as exclusive edges.
// Adding and subtracting cut the stored rectangles through SubtractInto, build a new list and swap
// it in. Clipping goes through Intersect, which turns every miss into one default rectangle.
IRect Intersect(const IRect& a, const IRect& b) {
  IRect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
  if (r.empty()) return IRect{};
  return r;
}

IRect Bounds(const IRect& a, const IRect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

IRect Region::bounds() const {
  // Must start out empty, so that Bounds returns the first rectangle unchanged.
  IRect b;
  for (const IRect& r : rects_) b = Bounds(b, r);
  return b;
}

long long Region::area() const {
  long long a = 0;
  // A plain sum counts nothing twice only because the rectangles stay disjoint.
  for (const IRect& r : rects_) a += r.area();
  return a;
}

// Appends the parts of `r` outside `cut` to `out`.
static void SubtractInto(const IRect& r, const IRect& cut, std::vector<IRect>& out) {
  IRect i = Intersect(r, cut);
  if (i.empty()) {
    out.push_back(r);
    return;
  }
  // Full-width bands come first, then side pieces limited to the cut's height, so no pieces
  // overlap: {0,0,10,10} cut by {3,3,6,6} gives {0,0,10,3}, {0,6,10,10}, {0,3,3,6} and {6,3,10,6}.
  if (r.y0 < i.y0) out.push_back({r.x0, r.y0, r.x1, i.y0});
  if (i.y1 < r.y1) out.push_back({r.x0, i.y1, r.x1, r.y1});
  if (r.x0 < i.x0) out.push_back({r.x0, i.y0, i.x0, i.y1});
  if (i.x1 < r.x1) out.push_back({i.x1, i.y0, r.x1, i.y1});
}

void Region::add(const IRect& r) {
  if (r.empty()) return;
  for (const IRect& e : rects_)
    if (e.contains(r)) return;
  // Drop what the new rectangle covers, keep the rest disjoint from it.
  std::vector<IRect> kept;
  kept.reserve(rects_.size() + 4);
  for (const IRect& e : rects_) {
    if (r.contains(e)) continue;
    SubtractInto(e, r, kept);
  }
  kept.push_back(r);
  rects_.swap(kept);
}

void Region::add(const Region& r) {
  for (const IRect& e : r.rects_) add(e);
}

void Region::subtract(const IRect& r) {
  if (r.empty() || rects_.empty()) return;
  std::vector<IRect> out;
  out.reserve(rects_.size() + 4);
  for (const IRect& e : rects_) SubtractInto(e, r, out);
  rects_.swap(out);
}

void Region::subtract(const Region& r) {
  for (const IRect& e : r.rects_) subtract(e);
}

void Region::intersect(const IRect& r) {
  std::vector<IRect> out;
  for (const IRect& e : rects_) {
    IRect i = Intersect(e, r);
    if (!i.empty()) out.push_back(i);
  }
  rects_.swap(out);
}

void Region::offset(int dx, int dy) {
  for (IRect& e : rects_) e = e.offset(dx, dy);
}

bool Region::intersects(const IRect& r) const {
  for (const IRect& e : rects_)
    if (!Intersect(e, r).empty()) return true;
  return false;
}

void Region::simplify(size_t limit) {
  // Past the limit, precision is given up: the single bounding rectangle also covers gaps that
  // were outside the region.
  if (rects_.size() <= limit) return;
  IRect b = bounds();
  rects_.clear();
  rects_.push_back(b);
}
