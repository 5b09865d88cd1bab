// Rectangles and regions of the window core, in top-down pixels (x right,
// y down), edges exclusive at x1/y1. A region is a small list of disjoint
// rectangles: windows' invalid areas, the compositor's damage, visible parts.
#pragma once

#include <cstddef>
#include <span>

struct IRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  int width() const { return x1 - x0; }
  int height() const { return y1 - y0; }
  long long area() const { return empty() ? 0 : (long long)width() * height(); }
  bool contains(const IRect& r) const { return r.x0 >= x0 && r.y0 >= y0 && r.x1 <= x1 && r.y1 <= y1; }
  bool containsPoint(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
  IRect offset(int dx, int dy) const { return {x0 + dx, y0 + dy, x1 + dx, y1 + dy}; }
  bool operator==(const IRect& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};

// Inline: every drawing call and damage report goes through a few of these.
inline IRect Intersect(const IRect& a, const IRect& b) {
  IRect r{a.x0 > b.x0 ? a.x0 : b.x0, a.y0 > b.y0 ? a.y0 : b.y0, a.x1 < b.x1 ? a.x1 : b.x1, a.y1 < b.y1 ? a.y1 : b.y1};
  if (r.empty()) return IRect{};
  return r;
}
inline IRect Bounds(const IRect& a, const IRect& b) {  // either may be empty
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {a.x0 < b.x0 ? a.x0 : b.x0, a.y0 < b.y0 ? a.y0 : b.y0, a.x1 > b.x1 ? a.x1 : b.x1, a.y1 > b.y1 ? a.y1 : b.y1};
}

// Up to kInline rectangles live inside the region itself, so the usual one
// or two (a window's invalid band, a damaged row) cost no allocation, and a
// copy is a few words; more spill to the heap.
class Region {
 public:
  static constexpr size_t kInline = 6;

  Region() = default;
  explicit Region(const IRect& r) { add(r); }
  Region(const Region& o) { assign(o.data_, o.size_); }
  Region& operator=(const Region& o) {
    if (this != &o) assign(o.data_, o.size_);
    return *this;
  }
  ~Region() { release(); }

  bool empty() const { return size_ == 0; }
  std::span<const IRect> rects() const { return {data_, size_}; }
  IRect bounds() const;
  long long area() const;
  void clear() { size_ = 0; }
  void add(const IRect& r);
  void add(const Region& r);
  void subtract(const IRect& r);
  void subtract(const Region& r);
  void intersect(const IRect& r);
  void offset(int dx, int dy);
  bool intersects(const IRect& r) const;
  // Keeps at most `limit` rectangles by merging into the bounding box.
  void simplify(size_t limit);

 private:
  void reserve(size_t n);
  void push(const IRect& r) {
    if (size_ == capacity_) reserve(capacity_ * 2);
    data_[size_++] = r;
  }
  void assign(const IRect* rects, size_t n);
  void release();

  // Left uninitialised: only the first size_ entries are ever read.
  union Storage {
    Storage() {}
    IRect rects[kInline];
  } inline_;
  IRect* data_ = inline_.rects;
  size_t size_ = 0;
  size_t capacity_ = kInline;
};
