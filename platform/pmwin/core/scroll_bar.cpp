// The scroll bar (WC_SCROLLBAR, vertical): range and slider position
// (SBM_SETSCROLLBAR, SBM_SETPOS, SBM_SETTHUMBSIZE and the queries), and the
// mouse: arrows and page areas send WM_VSCROLL line and page commands to the
// owner, repeating while held, then SB_ENDSCROLL; dragging the slider sends
// SB_SLIDERTRACK and, on release, SB_SLIDERPOSITION; the wheel scrolls three lines a notch.
#include <algorithm>

#include "pmwin/core/core.h"
#include "pmwin/core/layout_report.h"

namespace {

// Started at 400 ms by a press on an arrow or page area, then set to 50 ms at each tick. Timer
// messages with another id go to the default procedure.
constexpr ULONG kRepeatTimer = 0x7F01;
constexpr int kLinesPerWheelNotch = 3;

// In order from top to bottom. None is also the idle state: pressed stays None until a press lands
// on a part.
enum Part { None, ArrowUp, PageUp, Thumb, PageDown, ArrowDown };

// pos is what the owner last set; trackPos counts only while tracking is true and never changes
// pos by itself.
struct ScrollData {
  SHORT pos = 0, first = 0, last = 0;
  USHORT visible = 0, total = 0;
  Part pressed = None;
  bool tracking = false;
  int grab = 0;        // pointer offset inside the slider
  SHORT trackPos = 0;  // the slider's position while dragged
  bool repeating = false;
  int lastY = 0;  // pointer, top-down, while pressed
};

struct Geometry {
  int arrow, trackTop, trackBottom, thumbTop, thumbLen;
  bool enabled;
};

ScrollData* Data(HWND hwnd) { return (ScrollData*)PmControlData(hwnd); }

// Worked example: cx 16, cy 232 gives arrows of 16 and a track of 200 from 16 to 216. With 25 of
// 100 visible the slider is 50 long (if the minimum is no larger), leaving 150 of room; position
// 30 in the range 0 to 75 puts its top at 16 + 30 * 150 / 75 = 76.
Geometry Measure(const Window* w, const ScrollData* d, SHORT pos) {
  Geometry g{};
  int h = (int)w->cy;
  // In a bar too short for two square arrows each gets half the height, so they never overlap.
  g.arrow = std::min<int>((int)w->cx, h / 2);
  g.trackTop = g.arrow;
  g.trackBottom = h - g.arrow;
  int track = std::max(0, g.trackBottom - g.trackTop);
  g.enabled = d->last > d->first && !(w->style & WS_DISABLED) && track > 0;
  if (d->total > 0 && d->visible > 0 && d->visible < d->total)
    g.thumbLen = std::max<int>(DevicePixels(8), (int)((long long)track * d->visible / d->total));
  else
    g.thumbLen = std::min<int>((int)w->cx, track);
  // The minimum length can exceed a short track; without this cap the room below would go
  // negative.
  g.thumbLen = std::min(g.thumbLen, track);
  int room = track - g.thumbLen;
  long span = (long)d->last - d->first;
  g.thumbTop = g.trackTop + (span > 0 ? (int)((long long)(pos - d->first) * room / span) : 0);
  return g;
}

// Only y counts, so a captured pointer beside or above the bar still hits a part. The arrows are
// reported even when the bar is disabled, so the caller must test enabled too.
Part Hit(const Geometry& g, int y) {
  if (y < g.trackTop) return ArrowUp;
  if (y >= g.trackBottom) return ArrowDown;
  if (!g.enabled) return None;
  if (y < g.thumbTop) return PageUp;
  if (y >= g.thumbTop + g.thumbLen) return PageDown;
  return Thumb;
}

// The send is synchronous and the owner may destroy the scroll bar in it. Callers must fetch the
// window and its data again before using them afterwards.
void Notify(HWND hwnd, USHORT cmd, SHORT pos) {
  Window* w = WinPtr(hwnd);
  if (!w) return;
  HWND owner = w->owner ? w->owner : w->parent;
  WinSendMsg(owner, WM_VSCROLL, MPFROMSHORT(w->id), MPFROM2SHORT(pos, cmd));
}

USHORT CommandOf(Part p) {
  switch (p) {
    case ArrowUp: return SB_LINEUP;
    case ArrowDown: return SB_LINEDOWN;
    case PageUp: return SB_PAGEUP;
    case PageDown: return SB_PAGEDOWN;
    default: return 0;
  }
}

// Draws rows that widen by two pixels: size 16 gives four rows of 2, 4, 6 and 8 pixels, starting 6
// below y0; the down arrow runs them in reverse.
void Triangle(const PmCanvas& c, int x0, int y0, int size, bool up, bool enabled) {
  int h = std::max(2, size / 4), mid = x0 + size / 2;
  int top = y0 + (size - h) / 2;
  for (int i = 0; i < h; ++i) {
    int half = up ? i : h - 1 - i;
    PmFill(c, {mid - half - 1, top + i, 2 * half + 2, 1}, enabled ? PM_RGB_TEXT : PM_RGB_SHADOW);
  }
}

// Where the scroll bar and its parts were painted, when the layout report is asked for.
void Report(const Window* w, const Geometry& g) {
  if (!LayoutReporting()) return;
  const IRect s = ScreenRect(w);
  const Window* parent = WinPtr(w->parent);
  const std::string label = parent ? parent->text : std::string();
  auto band = [&](int top, int bottom) { return IRect{s.x0, s.y0 + top, s.x1, s.y0 + bottom}; };
  std::string lines;
  AddLayoutLine(&lines, "scrollbar", s, label);
  AddLayoutLine(&lines, "arrowup", band(0, g.arrow), label);
  if (g.enabled && g.thumbLen > 0) {
    AddLayoutLine(&lines, "pageup", band(g.trackTop, g.thumbTop), label);
    AddLayoutLine(&lines, "slider", band(g.thumbTop, g.thumbTop + g.thumbLen), label);
    AddLayoutLine(&lines, "pagedown", band(g.thumbTop + g.thumbLen, g.trackBottom), label);
  }
  AddLayoutLine(&lines, "arrowdown", band(g.trackBottom, g.trackBottom + g.arrow), label);
  WriteLayoutReport(lines);
}

void Paint(HWND hwnd) {
  Window* w = WinPtr(hwnd);
  ScrollData* d = Data(hwnd);
  PmCanvas c;
  // The canvas call comes first because it also validates the window, which is needed even when
  // there is no state to draw.
  if (!PmBeginPaintCanvas(hwnd, &c) || !d) return;
  SHORT pos = d->tracking ? d->trackPos : d->pos;
  Geometry g = Measure(w, d, pos);
  int width = c.width;
  PmFill(c, {0, 0, width, c.height}, 0xE4E4E4);
  const int e = DevicePixels(1);
  PmFill(c, {0, 0, e, c.height}, PM_RGB_SHADOW);
  auto button = [&](int y, int h, bool pressed) {
    SurfaceRect r{0, y, width, h};
    PmFill(c, r, PM_RGB_FACE);
    PmBevel(c, r, !pressed, pressed ? 1 : 2);
  };
  button(0, g.arrow, d->pressed == ArrowUp);
  Triangle(c, 0, 0, std::min(width, g.arrow), true, g.enabled);
  button(g.trackBottom, g.arrow, d->pressed == ArrowDown);
  Triangle(c, 0, g.trackBottom, std::min(width, g.arrow), false, g.enabled);
  if (g.enabled && g.thumbLen > 0) {
    if (d->pressed == PageUp) PmFill(c, {e, g.trackTop, width - e, g.thumbTop - g.trackTop}, PM_RGB_SHADOW);
    if (d->pressed == PageDown)
      PmFill(c, {e, g.thumbTop + g.thumbLen, width - e, g.trackBottom - g.thumbTop - g.thumbLen}, PM_RGB_SHADOW);
    button(g.thumbTop, g.thumbLen, false);
  }
  Report(w, g);
}

// Repaints only when the slider's pixels would change.
void Update(HWND hwnd, ScrollData* d, SHORT pos, SHORT first, SHORT last) {
  Window* w = WinPtr(hwnd);
  // std::clamp below requires first <= last.
  if (last < first) last = first;  // an empty range: the scroll bar is disabled
  pos = std::clamp(pos, first, last);
  if (pos == d->pos && first == d->first && last == d->last) return;  // nothing moves
  Geometry before = Measure(w, d, d->pos);
  d->pos = pos;
  d->first = first;
  d->last = last;
  Geometry after = Measure(w, d, d->pos);
  // The new position is stored either way. With 150 pixels of room and a span of 3000, positions
  // 100 and 110 both lie 5 pixels down the track, so that step needs no painting.
  if (before.thumbTop != after.thumbTop || before.thumbLen != after.thumbLen || before.enabled != after.enabled) {
    CoreInvalidateAll(w);
    // The owner moves the slider as its window follows output, often once
    // per line: like that window, the scroll bar is painted once per frame.
    PacingHoldPaint(w);
  }
}

// The inverse of Measure, rounded to the nearest position: with 150 of room and a range of 0 to
// 75, a slider top 61 pixels down the track gives (75 * 61 + 75) / 150 = 31. Passing d->pos to
// Measure is harmless, as the track and slider length don't depend on it.
SHORT PositionFor(const Window* w, const ScrollData* d, int thumbTop) {
  Geometry g = Measure(w, d, d->pos);
  int room = (g.trackBottom - g.trackTop) - g.thumbLen;
  if (room <= 0) return d->first;
  int t = std::clamp(thumbTop - g.trackTop, 0, room);
  long span = (long)d->last - d->first;
  return (SHORT)(d->first + (span * t + room / 2) / room);
}

MRESULT EXPENTRY ScrollBarProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Window* w = WinPtr(hwnd);
  if (!w) return 0;
  ScrollData* d = Data(hwnd);
  switch (msg) {
    case WM_CREATE: PmSetControlData(hwnd, new ScrollData, [](void* p) { delete (ScrollData*)p; }); return 0;
    case WM_PAINT: Paint(hwnd); return 0;
    case SBM_SETSCROLLBAR:
      if (d) Update(hwnd, d, (SHORT)SHORT1FROMMP(mp1), (SHORT)SHORT1FROMMP(mp2), (SHORT)SHORT2FROMMP(mp2));
      return (MRESULT)TRUE;
    case SBM_SETPOS:
      if (d) Update(hwnd, d, (SHORT)SHORT1FROMMP(mp1), d->first, d->last);
      return (MRESULT)TRUE;
    // During a drag this is still the owner's position, not the dragged one.
    case SBM_QUERYPOS: return d ? MRFROMSHORT(d->pos) : 0;
    case SBM_QUERYRANGE: return d ? MRFROM2SHORT(d->first, d->last) : 0;
    case SBM_SETTHUMBSIZE:
      if (d) {
        d->visible = SHORT1FROMMP(mp1);
        d->total = SHORT2FROMMP(mp1);
        CoreInvalidateAll(w);
      }
      return (MRESULT)TRUE;
    case WM_SIZE:
    case WM_ENABLE: CoreInvalidateAll(w); return 0;
    case WM_BUTTON1DOWN:
    // The second press of a quick pair arrives as a double click and must count as a press, or
    // fast clicking would lose steps.
    case WM_BUTTON1DBLCLK: {
      if (!d) return (MRESULT)TRUE;
      // Mouse y counts up from the bottom edge, Measure's down from the top. The SHORT cast keeps
      // the sign for a captured pointer below the window.
      int y = (int)w->cy - 1 - (SHORT)SHORT2FROMMP(mp1);
      Geometry g = Measure(w, d, d->pos);
      Part p = Hit(g, y);
      if (p == None || !g.enabled) return (MRESULT)TRUE;
      d->pressed = p;
      d->lastY = y;
      PmSetCapture(hwnd);
      if (p == Thumb) {
        d->tracking = true;
        // Remembering where the slider was gripped keeps it from jumping to the pointer on the
        // first move.
        d->grab = y - g.thumbTop;
        d->trackPos = d->pos;
      } else {
        Notify(hwnd, CommandOf(p), d->pos);
        WinStartTimer(1, hwnd, kRepeatTimer, 400);
      }
      // Looked up again because the owner has run inside Notify.
      if ((w = WinPtr(hwnd))) CoreInvalidateAll(w);
      return (MRESULT)TRUE;
    }
    case WM_MOUSEMOVE: {
      if (!d || d->pressed == None) break;
      int y = (int)w->cy - 1 - (SHORT)SHORT2FROMMP(mp1);
      d->lastY = y;
      if (d->tracking) {
        SHORT p = PositionFor(w, d, y - d->grab);
        // Several pixels can map to one position; the owner hears only of changes.
        if (p != d->trackPos) {
          d->trackPos = p;
          CoreInvalidateAll(w);
          Notify(hwnd, SB_SLIDERTRACK, p);
        }
      }
      return (MRESULT)TRUE;
    }
    case WM_TIMER: {
      if (SHORT1FROMMP(mp1) != kRepeatTimer || !d) break;
      // Restarted before Notify, so that nothing touches the window after the owner has run.
      WinStartTimer(1, hwnd, kRepeatTimer, 50);
      // Measured at each tick because the owner moves the slider in response: paging stops once
      // the slider reaches the pointer.
      Geometry g = Measure(w, d, d->pos);
      // A held button repeats while the pointer stays on the part it pressed.
      if (d->pressed != None && d->pressed != Thumb && Hit(g, d->lastY) == d->pressed)
        Notify(hwnd, CommandOf(d->pressed), d->pos);
      return 0;
    }
    case WM_BUTTON1UP: {
      if (!d || d->pressed == None) break;
      bool tracked = d->tracking;
      SHORT final = d->trackPos;
      // The press is cleared before anything is sent, so messages nested in the owner's reply find
      // the bar idle; the drag's result was saved above.
      d->pressed = None;
      d->tracking = false;
      WinStopTimer(1, hwnd, kRepeatTimer);
      PmSetCapture(0);
      CoreInvalidateAll(w);
      if (tracked) Notify(hwnd, SB_SLIDERPOSITION, final);
      // Carries whatever position the owner has set by now; if it ignored the slider message, that
      // is the old one.
      if ((d = Data(hwnd))) Notify(hwnd, SB_ENDSCROLL, d->pos);
      return (MRESULT)TRUE;
    }
    case WM_MOUSEWHEEL: {
      if (!d) return 0;
      // As desktops scroll text.
      int lines = kLinesPerWheelNotch * (SHORT)SHORT1FROMMP(mp2);
      if (lines == 0 || d->last <= d->first) return (MRESULT)TRUE;
      // One notch sends three separate line commands, so each carries the position the owner set
      // after the one before. The data is fetched every time in case the owner destroyed the bar.
      for (int i = 0; i < std::abs(lines); ++i) {
        if (!(d = Data(hwnd))) return 0;
        Notify(hwnd, lines > 0 ? SB_LINEUP : SB_LINEDOWN, d->pos);
      }
      if ((d = Data(hwnd))) Notify(hwnd, SB_ENDSCROLL, d->pos);
      return (MRESULT)TRUE;
    }
    default: break;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

// No window data bytes are requested, since the state is allocated in WM_CREATE and freed by its
// release callback.
void RegisterScrollBarClass() { PmRegisterBuiltinClass(8, ScrollBarProc, 0, 0); }
