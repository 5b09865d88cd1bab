// Drawing the window chrome on canvases: fills, 3D edges, text in the system
// font with "~" mnemonics, and the system icons (the application icon and the
// message-box icons), which are drawn here rather than loaded.
#include <cmath>
#include <cstring>

#include "pmwin/core/core.h"

namespace {

// Fills, bevels, text and icons all reach a canvas's surface clipped to both its clip rectangle
// and its size, and the area touched is then reported as window damage, which the compositor later
// presents. Bevels are built from fills, and text underlines are fills too. Icon images are built
// once at 32x32 and scaled as they are drawn. IRect holds edges, with x1 and y1 exclusive, while
// SurfaceRect holds an origin and a size, so rectangles are converted at the surface boundary.
SurfaceRect ToSurface(const IRect& r) { return SurfaceRect{r.x0, r.y0, r.width(), r.height()}; }
IRect FromSurface(const SurfaceRect& r) { return IRect{r.x, r.y, r.x + r.width, r.y + r.height}; }

IRect Clip(const PmCanvas& c, const IRect& r) {
  return Intersect(Intersect(r, FromSurface(c.clip)), IRect{0, 0, c.width, c.height});
}

// An empty rectangle, or a canvas whose window handle no longer resolves, reports nothing.
void Tell(const PmCanvas& c, const IRect& r) {
  if (Window* w = WinPtr(c.window); w && !r.empty()) CoreDamageWindow(w, r);
}

// --- icons ------------------------------------------------------------------------
using Image = std::vector<uint32_t>;  // 32x32, 0xAARRGGBB, alpha 0 = transparent
constexpr int kIcon = 32;

// Sets the alpha byte, because PmDrawIcon skips pixels whose alpha is 0.
void Put(Image& im, int x, int y, uint32_t rgb) {
  if (x >= 0 && y >= 0 && x < kIcon && y < kIcon) im[y * kIcon + x] = 0xFF000000 | rgb;
}
void Box(Image& im, int x0, int y0, int x1, int y1, uint32_t rgb) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) Put(im, x, y, rgb);
}
// Tests pixel centres, so a centre of 16 lies between columns 15 and 16 and the disc comes out
// symmetric.
void Disc(Image& im, double cx, double cy, double r, uint32_t rgb) {
  for (int y = 0; y < kIcon; ++y)
    for (int x = 0; x < kIcon; ++x)
      if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= r) Put(im, x, y, rgb);
}

Image AppIcon() {
  Image im(kIcon * kIcon, 0);
  Box(im, 2, 2, 30, 24, 0x404040);  // case
  Box(im, 3, 3, 29, 23, 0xC8C8C8);
  Box(im, 5, 5, 27, 21, 0x202020);  // bezel
  Box(im, 6, 6, 26, 20, 0x0A1A3A);  // screen
  const int lines[][2] = {{8, 20}, {8, 16}, {8, 23}, {8, 12}};
  // Each line is two rows high and starts three below the last: rows 8, 11, 14 and 17.
  for (int i = 0; i < 4; ++i) Box(im, lines[i][0], 8 + i * 3, lines[i][1], 9 + i * 3 + 1, 0xE8E8E8);
  // Overwrites the start of the fourth line's lower row (18), so it has to come after the lines.
  Box(im, 8, 18, 11, 19, 0x7FE07F);   // the prompt's cursor
  Box(im, 12, 24, 20, 27, 0x808080);  // stand
  Box(im, 7, 27, 25, 30, 0x404040);
  Box(im, 8, 27, 24, 29, 0xA8A8A8);
  return im;
}

Image RoundIcon(uint32_t ring, uint32_t fill) {
  Image im(kIcon * kIcon, 0);
  Disc(im, 16, 16, 15, ring);
  Disc(im, 16, 16, 13.5, fill);
  return im;
}

Image WarningIcon() {
  Image im(kIcon * kIcon, 0);
  for (int y = 2; y < 30; ++y) {
    // The half width grows by 0.5 a row. At y = 16 it is 7: dark covers columns 8 to 23, then
    // yellow 10 to 21, leaving two dark pixels on each side.
    double half = (y - 2) * 14.0 / 28.0;
    for (int x = 0; x < kIcon; ++x) {
      double d = std::fabs(x + 0.5 - 16);
      if (d <= half + 1) Put(im, x, y, 0x202020);
      if (d <= half - 0.8 && y > 3 && y < 29) Put(im, x, y, 0xF8D81C);
    }
  }
  return im;
}

Image ErrorIcon() {
  Image im = RoundIcon(0x600000, 0xD02020);
  // Two diagonals three pixels wide, mirrored by 31 - i: row 9 is centred on columns 9 and 22.
  for (int i = 9; i < 23; ++i)
    for (int t = -1; t <= 1; ++t) {
      Put(im, i + t, i, 0xFFFFFF);
      Put(im, 31 - i + t, i, 0xFFFFFF);
    }
  return im;
}

// The images are built on the first call and kept, so the returned reference stays valid. An id
// without a case gets the application icon.
const Image& IconImage(LONG id) {
  static const Image app = AppIcon();
  static const Image info = RoundIcon(0x102060, 0x2050C0);
  static const Image question = RoundIcon(0x104020, 0x2A8A48);
  static const Image warning = WarningIcon();
  static const Image error = ErrorIcon();
  switch (id) {
    case SPTR_ICONINFORMATION: return info;
    case SPTR_ICONQUESTION: return question;
    case SPTR_ICONWARNING: return warning;
    case SPTR_ICONERROR: return error;
    default: return app;
  }
}

}  // namespace

void PmFill(const PmCanvas& c, SurfaceRect rect, uint32_t rgb) {
  if (!c.surface) return;
  IRect r = Clip(c, FromSurface(rect));
  if (r.empty()) return;
  SurfaceFillRect(c.surface, ToSurface(r), rgb);
  Tell(c, r);
}

// Draws nested rings one device pixel wide, working inwards, and stops early when a small
// rectangle has no room for the next.
void PmBevel(const PmCanvas& c, SurfaceRect rect, bool raised, int depth) {
  uint32_t lit = raised ? PM_RGB_LIGHT : PM_RGB_SHADOW;
  uint32_t dark = raised ? PM_RGB_SHADOW : PM_RGB_LIGHT;
  depth = DevicePixels(depth);
  for (int i = 0; i < depth; ++i) {
    int x = rect.x + i, y = rect.y + i, w = rect.width - 2 * i, h = rect.height - 2 * i;
    if (w <= 0 || h <= 0) return;
    PmFill(c, {x, y, w, 1}, lit);
    PmFill(c, {x, y, 1, h}, lit);
    // Drawn after the lit edges, so the bottom left and top right corners take the dark colour.
    // Only the outermost ring of a raised bevel uses PM_RGB_DARK.
    PmFill(c, {x, y + h - 1, w, 1}, i == 0 && raised ? PM_RGB_DARK : dark);
    PmFill(c, {x + w - 1, y, 1, h}, i == 0 && raised ? PM_RGB_DARK : dark);
  }
}

int PmTextHeight() {
  const FontFace* f = SystemFont();
  return f ? FontHeight(f) : 14;
}

// With mnemonics, splits at each "~" and sums the pieces just as PmText advances, so measured and
// drawn widths agree. "~" itself adds nothing.
int PmTextWidth(const char* text, bool mnemonic) {
  const FontFace* f = SystemFont();
  if (!f || !text) return 0;
  if (!mnemonic) return FontTextWidth(f, text, (int)strlen(text));
  int width = 0;
  const char* seg = text;
  for (const char* p = text;; ++p) {
    if (*p == '~' || *p == 0) {
      width += FontTextWidth(f, seg, (int)(p - seg));
      if (*p == 0) break;
      seg = p + 1;
    }
  }
  return width;
}

// Looks at the first "~" only: "E~xit" gives 'x', and a "~" at the very end gives 0. Just A to Z
// are lowered.
char PmMnemonic(const char* text) {
  if (!text) return 0;
  const char* t = strchr(text, '~');
  if (!t || !t[1]) return 0;
  char ch = t[1];
  return (ch >= 'A' && ch <= 'Z') ? (char)(ch - 'A' + 'a') : ch;
}

// Returns the advance even when there is no surface or everything is clipped away, as the pieces
// are then only measured.
int PmText(const PmCanvas& c, int x, int top, const char* text, uint32_t rgb, bool mnemonic) {
  const FontFace* f = SystemFont();
  if (!f || !text) return 0;
  int baseline = top + FontAscent(f);
  int pen = x;
  IRect clip = Clip(c, IRect{0, 0, c.width, c.height});
  const char* seg = text;
  bool underlineNext = false;
  auto draw = [&](const char* s, int n) {
    // An empty piece leaves underlineNext set, so in "A~~B" the B is still underlined.
    if (n <= 0) return;
    int adv = c.surface && !clip.empty() ? SurfaceDrawText(c.surface, f, pen, baseline, s, n, rgb, ToSurface(clip))
                                         : FontTextWidth(f, s, n);
    if (underlineNext) {
      int first = FontTextWidth(f, s, 1);
      PmFill(c, {pen, baseline + DevicePixels(1), first, DevicePixels(1)}, rgb);
      underlineNext = false;
    }
    Tell(c, Intersect(IRect{pen, top, pen + adv, top + FontHeight(f)}, clip));
    pen += adv;
  };
  for (const char* p = text;; ++p) {
    if (*p == 0 || (mnemonic && *p == '~')) {
      draw(seg, (int)(p - seg));
      if (*p == 0) break;
      underlineNext = true;
      seg = p + 1;
    }
  }
  return pen - x;
}

void PmDrawIcon(const PmCanvas& c, HPOINTER icon, int x, int y, int size) {
  if (!c.surface || size <= 0) return;
  const Image& im = IconImage((LONG)(icon & 0xffff));
  std::vector<uint32_t> row(size);
  IRect clip = Clip(c, IRect{0, 0, c.width, c.height});
  for (int dy = 0; dy < size; ++dy) {
    // Nearest pixel scaling: at size 16, row 5 reads image row 10.
    int sy = dy * kIcon / size;
    // Opaque runs of the (scaled) row go in one blit each.
    int run = -1;
    // Runs one step past the row, where a transparent pixel is assumed, so that a run touching the
    // right edge is drawn too.
    for (int dx = 0; dx <= size; ++dx) {
      uint32_t px = dx < size ? im[sy * kIcon + dx * kIcon / size] : 0;
      bool opaque = (px >> 24) != 0;
      if (opaque) {
        row[dx] = px & 0xFFFFFF;
        if (run < 0) run = dx;
      } else if (run >= 0) {
        SurfaceBlit(c.surface, x + run, y + dy, row.data() + run, dx - run, 1, size, ToSurface(clip));
        run = -1;
      }
    }
  }
  if (size >= DevicePixels(24)) {
    // The message-box icons carry their sign as a glyph of the system font.
    const char* sign = nullptr;
    uint32_t rgb = 0xFFFFFF;
    switch (icon & 0xffff) {
      case SPTR_ICONINFORMATION: sign = "i"; break;
      case SPTR_ICONQUESTION: sign = "?"; break;
      case SPTR_ICONWARNING:
        sign = "!";
        rgb = 0x000000;
        break;
      default: break;
    }
    if (sign) {
      int w = PmTextWidth(sign, false);
      // The warning sign sits lower, where the triangle is wider.
      int top = y + (size - PmTextHeight()) / 2 + ((icon & 0xffff) == SPTR_ICONWARNING ? DevicePixels(3) : 0);
      for (int bold = 0; bold <= DevicePixels(1); ++bold)  // a bolder stroke
        PmText(c, x + (size - w) / 2 + bold, top, sign, rgb, false);
    }
  }
  // The blits above report no damage of their own, so the whole square is reported once here.
  Tell(c, Intersect(IRect{x, y, x + size, y + size}, clip));
}
