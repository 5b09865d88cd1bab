// Rectangle arithmetic for the window core (see region.h). The operations
// work in place or through a scratch list on the stack: they run for every
// drawing call and scroll, so they must not allocate in the common cases.
#include "pmwin/core/region.h"

#include <algorithm>
#include <cstring>

void Region::reserve(size_t n) {
  if (n <= capacity_) return;
  auto* grown = new IRect[n];
  std::copy(data_, data_ + size_, grown);
  release();
  data_ = grown;
  capacity_ = n;
}

void Region::release() {
  if (data_ != inline_.rects) delete[] data_;
  data_ = inline_.rects;
  capacity_ = kInline;
}

void Region::assign(const IRect* rects, size_t n) {
  if (n > capacity_) {
    size_ = 0;
    reserve(n);
  }
  std::copy(rects, rects + n, data_);
  size_ = n;
}

IRect Region::bounds() const {
  IRect b;
  for (size_t i = 0; i < size_; ++i) b = Bounds(b, data_[i]);
  return b;
}

long long Region::area() const {
  long long a = 0;
  for (size_t i = 0; i < size_; ++i) a += data_[i].area();
  return a;
}

namespace {

// A list of rectangles on the stack while small enough.
class Scratch {
 public:
  explicit Scratch(size_t most) : data_(most <= kStack ? stack_.rects : new IRect[most]) {}
  ~Scratch() {
    if (data_ != stack_.rects) delete[] data_;
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  void push(const IRect& r) { data_[size_++] = r; }
  const IRect* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  static constexpr size_t kStack = 64;
  union Storage {  // uninitialised: written before read
    Storage() {}
    IRect rects[kStack];
  } stack_;
  IRect* data_;
  size_t size_ = 0;
};

// Appends the parts of `r` outside `cut` (at most four) to `out`.
void SubtractInto(const IRect& r, const IRect& cut, Scratch& out) {
  IRect i = Intersect(r, cut);
  if (i.empty()) {
    out.push(r);
    return;
  }
  if (r.y0 < i.y0) out.push({r.x0, r.y0, r.x1, i.y0});
  if (i.y1 < r.y1) out.push({r.x0, i.y1, r.x1, r.y1});
  if (r.x0 < i.x0) out.push({r.x0, i.y0, i.x0, i.y1});
  if (i.x1 < r.x1) out.push({i.x1, i.y0, r.x1, i.y1});
}

bool Overlaps(const IRect& a, const IRect& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

}  // namespace

void Region::add(const IRect& r) {
  if (r.empty()) return;
  bool overlaps = false;
  for (size_t i = 0; i < size_; ++i) {
    if (data_[i].contains(r)) return;
    overlaps = overlaps || Overlaps(data_[i], r);
  }
  if (!overlaps) {
    // A rectangle that continues another edge to edge joins it: a band that
    // scrolls and the band uncovered after it stay one rectangle.
    for (size_t i = 0; i < size_; ++i) {
      IRect& d = data_[i];
      if ((d.x0 == r.x0 && d.x1 == r.x1 && (d.y1 == r.y0 || d.y0 == r.y1)) ||
          (d.y0 == r.y0 && d.y1 == r.y1 && (d.x1 == r.x0 || d.x0 == r.x1))) {
        d = Bounds(d, r);
        return;
      }
    }
    push(r);
    return;
  }
  // Drop what the new rectangle covers, keep the rest disjoint from it.
  Scratch kept(size_ * 4 + 1);
  for (size_t i = 0; i < size_; ++i) {
    if (r.contains(data_[i])) continue;
    SubtractInto(data_[i], r, kept);
  }
  kept.push(r);
  assign(kept.data(), kept.size());
}

void Region::add(const Region& r) {
  if (&r == this) return;
  for (size_t i = 0; i < r.size_; ++i) add(r.data_[i]);
}

void Region::subtract(const IRect& r) {
  if (r.empty() || size_ == 0) return;
  bool overlaps = false;
  for (size_t i = 0; i < size_ && !overlaps; ++i) overlaps = Overlaps(data_[i], r);
  if (!overlaps) return;
  Scratch out(size_ * 4);
  for (size_t i = 0; i < size_; ++i) SubtractInto(data_[i], r, out);
  assign(out.data(), out.size());
}

void Region::subtract(const Region& r) {
  if (&r == this) {
    clear();
    return;
  }
  for (size_t i = 0; i < r.size_; ++i) subtract(r.data_[i]);
}

void Region::intersect(const IRect& r) {
  size_t kept = 0;
  for (size_t i = 0; i < size_; ++i) {
    IRect c = Intersect(data_[i], r);
    if (!c.empty()) data_[kept++] = c;
  }
  size_ = kept;
}

void Region::offset(int dx, int dy) {
  for (size_t i = 0; i < size_; ++i) data_[i] = data_[i].offset(dx, dy);
}

bool Region::intersects(const IRect& r) const {
  for (size_t i = 0; i < size_; ++i)
    if (!Intersect(data_[i], r).empty()) return true;
  return false;
}

void Region::simplify(size_t limit) {
  if (size_ <= limit) return;
  IRect b = bounds();
  size_ = 0;
  push(b);
}
