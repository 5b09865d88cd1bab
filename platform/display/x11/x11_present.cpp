// Presentation of the X11 display driver: the layer's framebuffer is copied
// into an image of X's own pixel format (a MIT-SHM segment where the server
// offers one), damaged rectangles collect there and go to the window at most
// about once per display refresh, or at once on flush. Exposures repaint from
// the same image, so the layer never has to redraw for them, except where a
// scroll moved the window's pixels and the image did not follow (`stale`).

#include "display/x11/x11_internal.h"  // first: see there
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Past this many separate rectangles one bounding box is cheaper to send.
constexpr size_t kMaxRects = 16;

// Shared-memory puts of fewer pixels than this ask for no completion event:
// that event is one more wake-up for every frame of a trickle. The rows
// they read are written again only by a later present, which puts them
// again in any case, as when the image is written before the last put's
// completion is in (X11Present does that at every frame).
constexpr long kSmallPutPixels = 32768;

// Copies within a window, without graphics exposures: they are sent only
// while the window is unobscured.
GC copyGc = nullptr;

struct ChannelShift {
  int shift;  // where the 8-bit value's top bit lands
  unsigned long mask;
};
ChannelShift red, green, blue;

ChannelShift ShiftFor(unsigned long mask) {
  int top = 63 - __builtin_clzl(mask);
  return ChannelShift{top - 7, mask};
}

unsigned long Convert(uint32_t rgb) {
  auto place = [](uint32_t value, const ChannelShift& c) {
    unsigned long v = c.shift >= 0 ? static_cast<unsigned long>(value) << c.shift : value >> -c.shift;
    return v & c.mask;
  };
  return place((rgb >> 16) & 0xFF, red) | place((rgb >> 8) & 0xFF, green) | place(rgb & 0xFF, blue);
}

bool Intersects(const DisplayRect& a, const DisplayRect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

bool Contains(const DisplayRect& outer, const DisplayRect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

DisplayRect Union(const DisplayRect& a, const DisplayRect& b) {
  int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
  return DisplayRect{x0, y0, x1 - x0, y1 - y0};
}

bool Clip(DisplayRect* r, int width, int height) {
  int x0 = std::max(r->x, 0), y0 = std::max(r->y, 0);
  int x1 = std::min(r->x + r->width, width), y1 = std::min(r->y + r->height, height);
  if (x1 <= x0 || y1 <= y0) return false;
  *r = DisplayRect{x0, y0, x1 - x0, y1 - y0};
  return true;
}

DisplayRect Intersection(const DisplayRect& p, const DisplayRect& q) {
  int x0 = std::max(p.x, q.x), y0 = std::max(p.y, q.y);
  int x1 = std::min(p.x + p.width, q.x + q.width), y1 = std::min(p.y + p.height, q.y + q.height);
  return DisplayRect{x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
}

bool Empty(const DisplayRect& r) { return r.width <= 0 || r.height <= 0; }

// The parts of `r` outside `cut`, at most four.
void Subtract(const DisplayRect& r, const DisplayRect& cut, std::vector<DisplayRect>* out) {
  DisplayRect c = Intersection(r, cut);
  if (Empty(c)) {
    out->push_back(r);
    return;
  }
  if (c.y > r.y) out->push_back(DisplayRect{r.x, r.y, r.width, c.y - r.y});
  if (c.y + c.height < r.y + r.height)
    out->push_back(DisplayRect{r.x, c.y + c.height, r.width, r.y + r.height - c.y - c.height});
  if (c.x > r.x) out->push_back(DisplayRect{r.x, c.y, c.x - r.x, c.height});
  if (c.x + c.width < r.x + r.width)
    out->push_back(DisplayRect{c.x + c.width, c.y, r.x + r.width - c.x - c.width, c.height});
}

// The parts of `r` outside every rectangle of `cuts`.
std::vector<DisplayRect> Outside(const DisplayRect& r, const std::vector<DisplayRect>& cuts) {
  std::vector<DisplayRect> parts{r}, next;
  for (const DisplayRect& cut : cuts) {
    next.clear();
    for (const DisplayRect& p : parts) Subtract(p, cut, &next);
    parts.swap(next);
    if (parts.empty()) break;
  }
  return parts;
}

void AddDamage(X11Output& s, DisplayRect r) {
  for (;;) {
    bool merged = false;
    for (size_t i = 0; i < s.damage.size(); ++i) {
      if (Contains(s.damage[i], r)) return;
      if (Contains(r, s.damage[i]) || Intersects(r, s.damage[i])) {
        r = Union(r, s.damage[i]);
        s.damage.erase(s.damage.begin() + static_cast<long>(i));
        merged = true;
        break;
      }
    }
    if (!merged) break;
  }
  s.damage.push_back(r);
  if (s.damage.size() > kMaxRects) {
    DisplayRect box = s.damage[0];
    for (const auto& d : s.damage) box = Union(box, d);
    s.damage.assign(1, box);
  }
}

// The server may still read the segment of the last put. One frame in flight
// is enough: wait (briefly, never for ever) until it has been taken.
void WaitForShm(X11State& s) {
  int64_t deadline = X11NowMicros() + 250000;
  while (s.shmBusy && !s.lost) {
    XEvent ev;
    if (XCheckTypedEvent(s.display, s.shmCompletionType, &ev)) break;
    if (s.lost || X11NowMicros() > deadline) break;
    pollfd p{ConnectionNumber(s.display), POLLIN, 0};
    poll(&p, 1, 5);
  }
  s.shmBusy = false;
}

void DestroyImage(X11State& s, X11Image* frame) {
  if (!frame->image) return;
  if (frame->attached) {
    if (!s.lost) {
      XShmDetach(s.display, &frame->shm);
      XSync(s.display, False);
    }
    frame->image->data = nullptr;  // the segment is not Xlib's to free
    XDestroyImage(frame->image);
    shmdt(frame->shm.shmaddr);
  } else {
    XDestroyImage(frame->image);  // frees the pixels too
  }
  *frame = X11Image{};
}

bool CreateShmImage(X11State& s, int width, int height, X11Image* frame) {
  XImage* image = XShmCreateImage(s.display, s.visual, s.depth, ZPixmap, nullptr, &frame->shm, width, height);
  if (!image) return false;
  frame->shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * height, IPC_CREAT | 0600);
  if (frame->shm.shmid < 0) {
    XDestroyImage(image);
    return false;
  }
  frame->shm.shmaddr = image->data = static_cast<char*>(shmat(frame->shm.shmid, nullptr, 0));
  if (frame->shm.shmaddr == reinterpret_cast<char*>(-1)) {
    shmctl(frame->shm.shmid, IPC_RMID, nullptr);
    image->data = nullptr;
    XDestroyImage(image);
    return false;
  }
  frame->shm.readOnly = False;
  x11LastErrorCode = 0;
  XShmAttach(s.display, &frame->shm);
  XSync(s.display, False);
  // Marked for removal at once: the segment goes away with the last detach,
  // even when the program or the server dies.
  shmctl(frame->shm.shmid, IPC_RMID, nullptr);
  if (x11LastErrorCode != 0 || s.lost) {
    shmdt(frame->shm.shmaddr);
    image->data = nullptr;
    XDestroyImage(image);
    return false;
  }
  frame->image = image;
  frame->attached = true;
  return true;
}

void EnsureImage(X11State& s, X11Output& o, int width, int height) {
  XImage* current = o.frame.image;
  if (current && current->width == width && current->height == height) return;
  if (o.frame.attached) WaitForShm(s);
  X11Image fresh;
  if (s.useShm && !CreateShmImage(s, width, height, &fresh))
    s.useShm = false;  // a remote server, or no segments left: plain puts from now on
  if (!fresh.image) {
    XImage* image = XCreateImage(s.display, s.visual, s.depth, ZPixmap, 0, nullptr, width, height, 32, 0);
    if (!image) return;
    image->data = static_cast<char*>(calloc(static_cast<size_t>(image->bytes_per_line), height));
    if (!image->data) {
      XDestroyImage(image);
      return;
    }
    fresh.image = image;
  }
  XImage* image = fresh.image;
  bool littleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
  s.directPixels = image->bits_per_pixel == 32 && s.visual->red_mask == 0xFF0000 && s.visual->green_mask == 0xFF00 &&
                   s.visual->blue_mask == 0xFF && image->byte_order == (littleEndian ? LSBFirst : MSBFirst);
  if (current) {
    // Keep what was shown until the layer presents at the new size.
    int w = std::min(width, current->width), h = std::min(height, current->height);
    if (current->bits_per_pixel == image->bits_per_pixel)
      for (int y = 0; y < h; ++y)
        memcpy(image->data + static_cast<size_t>(y) * image->bytes_per_line,
               current->data + static_cast<size_t>(y) * current->bytes_per_line,
               static_cast<size_t>(w) * image->bits_per_pixel / 8);
    DestroyImage(s, &o.frame);
  }
  o.frame = fresh;
  // Xlib keeps a pointer to the segment's record inside the image.
  if (o.frame.attached) o.frame.image->obdata = reinterpret_cast<char*>(&o.frame.shm);
  // Damage outside the new size cannot be shown any more.
  std::vector<DisplayRect> kept;
  for (DisplayRect r : o.damage)
    if (Clip(&r, width, height)) kept.push_back(r);
  o.damage.swap(kept);
  kept.clear();
  for (DisplayRect r : o.stale)
    if (Clip(&r, width, height)) kept.push_back(r);
  o.stale.swap(kept);
}

void CopyRect(X11State& s, X11Output& o, const DisplayFramebuffer* fb, const DisplayRect& r) {
  XImage* image = o.frame.image;
  if (!o.stale.empty()) {
    std::vector<DisplayRect> left;
    for (const DisplayRect& st : o.stale) Subtract(st, r, &left);
    o.stale.swap(left);
  }
  if (s.directPixels) {
    for (int y = r.y; y < r.y + r.height; ++y)
      memcpy(image->data + static_cast<size_t>(y) * image->bytes_per_line + static_cast<size_t>(r.x) * 4,
             fb->pixels + static_cast<size_t>(y) * fb->stride + r.x, static_cast<size_t>(r.width) * 4);
    return;
  }
  for (int y = r.y; y < r.y + r.height; ++y) {
    const uint32_t* row = fb->pixels + static_cast<size_t>(y) * fb->stride;
    for (int x = r.x; x < r.x + r.width; ++x) XPutPixel(image, x, y, Convert(row[x]));
  }
}

void PushOutput(X11State& s, X11Output& o) {
  if (o.damage.empty() || !o.frame.image || s.lost || !o.window) return;
  if (!o.stale.empty()) {  // the window shows those already; the image does not
    std::vector<DisplayRect> clean;
    for (const DisplayRect& r : o.damage)
      for (const DisplayRect& part : Outside(r, o.stale)) clean.push_back(part);
    o.damage.swap(clean);
    if (o.damage.empty()) return;
  }
  long pixels = 0;
  for (const DisplayRect& r : o.damage) pixels += static_cast<long>(r.width) * r.height;
  const bool awaited = o.frame.attached && pixels >= kSmallPutPixels;
  if (awaited) WaitForShm(s);
  for (size_t i = 0; i < o.damage.size(); ++i) {
    const DisplayRect& r = o.damage[i];
    if (o.frame.attached) {
      bool last = awaited && i + 1 == o.damage.size();
      XShmPutImage(s.display, o.window, s.gc, o.frame.image, r.x, r.y, r.x, r.y, r.width, r.height, last);
    } else {
      XPutImage(s.display, o.window, s.gc, o.frame.image, r.x, r.y, r.x, r.y, r.width, r.height);
    }
  }
  o.damage.clear();
  if (awaited) s.shmBusy = true;
}

// Every output with damage, then one flush.
void Push(X11State& s) {
  bool any = !s.desk.damage.empty();
  for (auto& top : s.tops) any = any || !top->output.damage.empty();
  if (!any || s.lost) return;
  PushOutput(s, s.desk);
  for (auto& top : s.tops) PushOutput(s, top->output);
  s.lastPushMicros = X11NowMicros();
  ++s.framesPushed;
  XFlush(s.display);
}

X11Output* OutputFor(X11State& s, int window) {
  if (window == 0) return &s.desk;
  for (auto& top : s.tops)
    if (top->id == window) return &top->output;
  return nullptr;
}

}  // namespace

void X11PresentInit() {
  X11State& s = X11();
  red = ShiftFor(s.visual->red_mask);
  green = ShiftFor(s.visual->green_mask);
  blue = ShiftFor(s.visual->blue_mask);
  const char* noShm = getenv("OS2_X11_NOSHM");
  bool allowed = !(noShm && strcmp(noShm, "1") == 0);
  s.useShm = allowed && XShmQueryExtension(s.display);
  if (s.useShm) s.shmCompletionType = XShmGetEventBase(s.display) + ShmCompletion;
  XGCValues values{};
  values.graphics_exposures = False;
  copyGc = XCreateGC(s.display, s.window, GCGraphicsExposures, &values);
}

void X11PresentShutdown() {
  X11State& s = X11();
  if (copyGc && !s.lost) XFreeGC(s.display, copyGc);
  copyGc = nullptr;
  X11DestroyOutput(s.desk);
  for (auto& top : s.tops) X11DestroyOutput(top->output);
}

void X11DestroyOutput(X11Output& o) {
  X11State& s = X11();
  if (o.frame.attached && !s.lost) WaitForShm(s);
  DestroyImage(s, &o.frame);
  o.damage.clear();
  o.stale.clear();
}

void X11Present(X11Output& o, const DisplayFramebuffer* fb, const DisplayRect* rects, int count) {
  X11State& s = X11();
  if (!fb || !fb->pixels || fb->width <= 0 || fb->height <= 0) return;
  EnsureImage(s, o, fb->width, fb->height);
  XImage* image = o.frame.image;
  if (!image || image->width != fb->width || image->height != fb->height) return;
  for (int i = 0; i < count; ++i) {
    DisplayRect r = rects[i];
    if (!Clip(&r, fb->width, fb->height)) continue;
    CopyRect(s, o, fb, r);
    AddDamage(o, r);
  }
  if (X11NowMicros() - s.lastPushMicros >= s.refreshMicros) Push(s);
}

void X11Flush() {
  X11State& s = X11();
  Push(s);
  // Title and pointer changes travel with it.
  if (!s.lost) XFlush(s.display);
}

namespace {

X11Output* OutputOf(X11State& s, Window window, int* id) {
  *id = 0;
  if (window == s.desk.window) return &s.desk;
  for (auto& top : s.tops)
    if (top->output.window == window) {
      *id = top->id;
      return &top->output;
    }
  return nullptr;
}

// The window lost what it showed in `r`: repainted from the image, and
// what the image does not hold asked of the layer as an exposure.
void Exposed(X11State& s, X11Output& o, int id, DisplayRect r) {
  if (!o.frame.image || !Clip(&r, o.frame.image->width, o.frame.image->height)) return;
  AddDamage(o, r);
  for (const DisplayRect& st : o.stale) {
    DisplayRect lost = Intersection(st, r);
    if (Empty(lost)) continue;
    DisplayEvent e;
    e.type = kEventExpose;
    e.rect = lost;
    e.window = id;
    s.queued.push_back(e);
  }
}

}  // namespace

void X11HandleExpose(const XExposeEvent& event) {
  X11State& s = X11();
  int id = 0;
  X11Output* o = OutputOf(s, event.window, &id);
  if (!o) return;
  DisplayRect r{event.x, event.y, event.width, event.height};
  // An exposure from before a copy the server took later: the copy may have
  // carried what the exposure cleared elsewhere.
  if (event.serial < o->lastCopySerial && o->frame.image)
    r = DisplayRect{0, 0, o->frame.image->width, o->frame.image->height};
  Exposed(s, *o, id, r);
  if (event.count == 0) Push(s);
}

void X11HandleShmCompletion() { X11().shmBusy = false; }

// The window's pixels move by a copy within it; the image does not follow
// (moving it would cost what the scroll saves) and marks the moved rows
// stale instead. Damage not yet shown goes out first, so that the copy
// carries only what the window shows rightly.
bool X11MoveRows(int window, const DisplayRect* area, int dy) {
  X11State& s = X11();
  X11Output* o = s.lost ? nullptr : OutputFor(s, window);
  if (!o || !o->window || !o->frame.image || !copyGc || o->visibility != VisibilityUnobscured) return false;
  const DisplayRect a = *area;
  XImage* image = o->frame.image;
  if (a.x < 0 || a.y < 0 || a.x + a.width > image->width || a.y + a.height > image->height || std::abs(dy) >= a.height)
    return false;
  if (!o->damage.empty()) PushOutput(s, *o);
  const int height = a.height - std::abs(dy);
  const DisplayRect moved{a.x, dy > 0 ? a.y + dy : a.y, a.width, height};
  o->lastCopySerial = NextRequest(s.display);
  XCopyArea(s.display, o->window, o->window, copyGc, a.x, dy > 0 ? a.y : a.y - dy, a.width, height, moved.x, moved.y);
  // Stale rectangles are few: a scrolled area, a band cut out of it.
  std::vector<DisplayRect> stale;
  for (const DisplayRect& st : o->stale) Subtract(st, moved, &stale);
  stale.push_back(moved);
  o->stale.swap(stale);
  // Everything is pushed: the window is right outside the stale parts as
  // well, so a box around them stays true.
  if (o->stale.size() > kMaxRects) {
    DisplayRect box = o->stale[0];
    for (const DisplayRect& st : o->stale) box = Union(box, st);
    o->stale.assign(1, box);
  }
  return true;
}

// A window that becomes covered may have taken a copy from a part the
// cover had already hidden, before this event said so: it is shown again
// whole, as after an exposure.
void X11HandleVisibility(const XVisibilityEvent& event) {
  X11State& s = X11();
  int id = 0;
  X11Output* o = OutputOf(s, event.window, &id);
  if (!o) return;
  const bool wasClear = o->visibility == VisibilityUnobscured;
  o->visibility = event.state;
  if (wasClear && event.state != VisibilityUnobscured && o->frame.image) {
    Exposed(s, *o, id, DisplayRect{0, 0, o->frame.image->width, o->frame.image->height});
    Push(s);
  }
}
