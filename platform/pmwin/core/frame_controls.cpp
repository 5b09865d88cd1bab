// The small frame controls: the title bar (text, highlight, moving the frame,
// double click to maximise) and the minimise/maximise buttons.
#include "pmwin/core/core.h"

namespace {

// Title bar: window word 0 holds the highlight.
MRESULT EXPENTRY TitleBarProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Window* w = WinPtr(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_PAINT: {
      PmCanvas c;
      if (!PmBeginPaintCanvas(hwnd, &c)) return 0;
      // A window without words draws as not highlighted, and TBM_SETHILITE answers FALSE for it.
      bool hilite = w->words.size() && w->words[0];
      PmFill(c, {0, 0, c.width, c.height}, hilite ? PM_RGB_ACTIVE_TITLE : PM_RGB_INACTIVE_TITLE);
      PmBevel(c, {0, 0, c.width, c.height}, true, 1);
      int tw = PmTextWidth(w->text.c_str(), false);
      int x = (c.width - tw) / 2;
      // Text wider than the bar would give a negative x, so it starts 4 device pixels in and loses
      // its end rather than its beginning.
      if (x < DevicePixels(4)) x = DevicePixels(4);
      // The text stays inside the edge.
      PmCanvas inner = c;
      const int e = DevicePixels(1);
      // Intersecting with the existing clip keeps a partial repaint inside its area while also
      // holding the text off the bevel.
      IRect r = Intersect(IRect{c.clip.x, c.clip.y, c.clip.x + c.clip.width, c.clip.y + c.clip.height},
                          IRect{2 * e, e, c.width - 2 * e, c.height - e});
      inner.clip = SurfaceRect{r.x0, r.y0, r.width(), r.height()};
      PmText(inner, x, (c.height - PmTextHeight()) / 2, w->text.c_str(),
             hilite ? PM_RGB_ACTIVE_TITLE_TEXT : PM_RGB_INACTIVE_TITLE_TEXT, false);
      return 0;
    }
    case WM_SETWINDOWPARAMS: CoreInvalidateAll(w); return (MRESULT)TRUE;
    case TBM_SETHILITE: {
      ULONG on = SHORT1FROMMP(mp1) ? 1 : 0;
      if (w->words.empty()) return (MRESULT)FALSE;
      // Repaints only on a real change, so repeating the same state costs no drawing.
      if (w->words[0] != on) {
        w->words[0] = on;
        CoreInvalidateAll(w);
      }
      return (MRESULT)TRUE;
    }
    case TBM_QUERYHILITE: return (MRESULT)(uintptr_t)(w->words.size() && w->words[0]);
    case WM_BUTTON1DOWN: {
      Window* f = WinPtr(w->parent);
      // Starts a mouse move, with no sizing edges. From here TranslateMouse feeds motions to
      // TrackTo and the release ends the tracking, so neither reaches this window. Only a frame in
      // the Normal state can be dragged.
      if (f && f->isFrame && f->state == FrameState::Normal) CoreBeginTracking(f->handle, false, 0, false);
      return (MRESULT)TRUE;
    }
    case WM_BUTTON1DBLCLK: {
      Window* f = WinPtr(w->parent);
      if (f && f->isFrame && (f->fcf & FCF_MAXBUTTON))
        WinSendMsg(f->handle, WM_SYSCOMMAND, MPFROMSHORT(f->state == FrameState::Maximized ? SC_RESTORE : SC_MAXIMIZE),
                   MPFROM2SHORT(0, TRUE));
      return (MRESULT)TRUE;
    }
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

// Min/max buttons: style bit 1 a minimise button, 2 a maximise button; word 0
// the pressed button (1 or 2, 0 none), word 1 whether it shows pressed.
int ButtonAt(const Window* w, int x) {
  // Each button is a square as wide as the window is high: with cy 20 and both buttons, x 25 gives
  // index 1, the maximise button, and x 45 gives none.
  int th = (int)w->cy;
  bool hasMin = w->style & 1, hasMax = w->style & 2;
  // Integer division rounds toward zero, so x = -5 would otherwise count as index 0 and hit the
  // first button.
  if (x < 0) return 0;
  int index = th > 0 ? x / th : 0;
  if (hasMin && hasMax) return index == 0 ? 1 : index == 1 ? 2 : 0;
  if (index != 0) return 0;
  return hasMin ? 1 : hasMax ? 2 : 0;
}

void DrawGlyph(const PmCanvas& c, int x0, int size, int which, bool maximized) {
  int cx = x0 + size / 2, cy = size / 2;
  uint32_t ink = PM_RGB_TEXT;
  const int e = DevicePixels(1);  // one pixel of the glyph's strokes
  if (which == 1) {
    PmFill(c, {cx - 3 * e, cy + 2 * e, 7 * e, 2 * e}, ink);
  } else if (!maximized) {
    int s = size / 2;
    PmFill(c, {cx - s / 2, cy - s / 2, s, s}, ink);
    // Filling the inside with the face colour leaves an outline with a thicker top. For size 20
    // and e = 1, the ink square is 10 wide at (5,5) and the inside is 8 by 7 at (6,7).
    PmFill(c, {cx - s / 2 + e, cy - s / 2 + 2 * e, s - 2 * e, s - 3 * e}, PM_RGB_FACE);
  } else {
    // Two overlapping outlines: the upper right one is drawn first so that the lower left one
    // covers it.
    int s = size / 2 - 2 * e;
    PmFill(c, {cx - s / 2 + 2 * e, cy - s / 2 - 2 * e, s, s}, ink);
    PmFill(c, {cx - s / 2 + 3 * e, cy - s / 2, s - 2 * e, s - 3 * e}, PM_RGB_FACE);
    PmFill(c, {cx - s / 2 - e, cy - s / 2 + e, s, s}, ink);
    PmFill(c, {cx - s / 2, cy - s / 2 + 3 * e, s - 2 * e, s - 3 * e}, PM_RGB_FACE);
  }
}

MRESULT EXPENTRY MinMaxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Window* w = WinPtr(hwnd);
  if (!w) return 0;
  Window* f = WinPtr(w->parent);
  bool maximized = f && f->state == FrameState::Maximized;
  switch (msg) {
    case WM_PAINT: {
      PmCanvas c;
      if (!PmBeginPaintCanvas(hwnd, &c)) return 0;
      int th = c.height;
      int x = 0;
      // The loop value is both the style bit and the button number, and its order must match the
      // positions ButtonAt assumes.
      for (int which = 1; which <= 2; ++which) {
        if (!(w->style & which)) continue;
        bool down = w->words[0] == (ULONG)which && w->words[1];
        SurfaceRect r{x, 0, th, th};
        PmFill(c, r, PM_RGB_FACE);
        PmBevel(c, r, !down, down ? 1 : 2);
        DrawGlyph(c, x + (down ? DevicePixels(1) : 0), th, which, maximized);
        x += th;
      }
      return 0;
    }
    case WM_BUTTON1DOWN:
    // A quick second press arrives as a double click in place of a button down, so both must press
    // the button.
    case WM_BUTTON1DBLCLK: {
      int b = ButtonAt(w, (SHORT)SHORT1FROMMP(mp1));
      if (!b) return (MRESULT)TRUE;
      w->words[0] = b;
      w->words[1] = 1;
      // With the capture, moves and the release still arrive here when the pointer has left the
      // button.
      PmSetCapture(hwnd);
      CoreInvalidateAll(w);
      return (MRESULT)TRUE;
    }
    case WM_MOUSEMOVE: {
      if (!w->words[0]) break;
      SHORT x = (SHORT)SHORT1FROMMP(mp1), y = (SHORT)SHORT2FROMMP(mp1);
      // ButtonAt checks only x, so the height is tested here. Sliding off shows the button raised,
      // and sliding back presses it again.
      ULONG over = (y >= 0 && y < w->cy && ButtonAt(w, x) == (int)w->words[0]) ? 1 : 0;
      if (over != w->words[1]) {
        w->words[1] = over;
        CoreInvalidateAll(w);
      }
      return (MRESULT)TRUE;
    }
    case WM_BUTTON1UP: {
      if (!w->words[0]) break;
      // Both words are copied before being cleared, since the command below depends on them.
      ULONG which = w->words[0], over = w->words[1];
      w->words[0] = w->words[1] = 0;
      PmSetCapture(0);
      CoreInvalidateAll(w);
      // Releasing away from the pressed button cancels the click.
      if (over && f) {
        USHORT cmd = which == 1 ? SC_MINIMIZE : maximized ? SC_RESTORE : SC_MAXIMIZE;
        // Posted rather than sent, so the frame acts on it after this handler has returned.
        WinPostMsg(f->handle, WM_SYSCOMMAND, MPFROMSHORT(cmd), MPFROM2SHORT(1, TRUE));
      }
      return (MRESULT)TRUE;
    }
    default: break;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

void RegisterFrameControlClasses() {
  PmRegisterBuiltinClass(9, TitleBarProc, 0, 4);
  PmRegisterBuiltinClass(PM_CLASS_MINMAX, MinMaxProc, 0, 8);
}
