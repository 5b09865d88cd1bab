// The text cursor (caret) of the queue: created, moved, shown, hidden and
// destroyed per window, blinking on idle-wait deadlines and drawn by the
// compositor as an inverted bar over the window. Also the mouse pointer's
// show count and the system pointers and icons.
#include <algorithm>

#include "doscalls/idle_wait.h"
#include "pmwin/core/core.h"
#include "pmwin/core/display_state.h"

namespace {

constexpr int kBlinkMillis = 500;

struct Caret {
  HWND hwnd = 0;
  LONG x = 0, y = 0, cx = 0, cy = 0;
  bool flash = false;
  bool shown = false;
  bool on = true;
  int64_t nextBlink = 0;
  int deadline = 0;
  IRect drawn;  // where it was last put on the screen
};

Caret gCaret;
int gPointerLevel = 0;

void StopBlink() {
  if (gCaret.deadline) IdleRemoveDeadline(gCaret.deadline);
  gCaret.deadline = 0;
}

void RestartBlink() {
  StopBlink();
  gCaret.on = true;
  if (gCaret.hwnd && gCaret.flash && gCaret.shown) {
    gCaret.nextBlink = IdleNowMillis() + kBlinkMillis;
    gCaret.deadline = IdleAddDeadline(gCaret.nextBlink);
  }
}

}  // namespace

IRect CoreCaretScreenRect() {
  Window* w = WinPtr(gCaret.hwnd);
  if (!w || !gCaret.shown || !gCaret.on) return {};
  IRect s = ScreenRect(w);
  IRect r{s.x0 + (int)gCaret.x, s.y0 + (int)(w->cy - (gCaret.y + gCaret.cy)), s.x0 + (int)(gCaret.x + gCaret.cx),
          s.y0 + (int)(w->cy - gCaret.y)};
  return Intersect(r, VisibleScreenRect(w));
}

IRect CoreCaretDrawnRect() { return gCaret.drawn; }

void CoreCaretDamage() {
  CoreDamageScreen(gCaret.drawn);
  gCaret.drawn = CoreCaretScreenRect();
  CoreDamageScreen(gCaret.drawn);
}

void CoreCaretOverlay(uint32_t* fb, int stride, const IRect& area, HWND root, int ox, int oy) {
  if (root != HWND_DESKTOP && (!gCaret.hwnd || TopLevelOf(gCaret.hwnd) != root)) return;
  IRect r = Intersect(CoreCaretScreenRect(), area);
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) fb[(size_t)(y - oy) * stride + (x - ox)] ^= 0xFFFFFF;
}

void CoreCaretTick() {
  if (!gCaret.deadline) return;
  // The coarse check saves reading the clock on every pass, but it may lag after a sleep; a deadline the
  // wait has dropped has passed, and the caret must blink now or the wait would sleep with no deadline.
  if (!IdleDeadlinePassed(gCaret.deadline) && (!PacingMaybeDue(gCaret.nextBlink) || PreciseMillis() < gCaret.nextBlink))
    return;
  IdleRemoveDeadline(gCaret.deadline);
  gCaret.on = !gCaret.on;
  gCaret.nextBlink = IdleNowMillis() + kBlinkMillis;
  gCaret.deadline = IdleAddDeadline(gCaret.nextBlink);
  CoreCaretDamage();
}

void CoreCaretWindowGone(HWND hwnd) {
  if (gCaret.hwnd == hwnd) WinDestroyCursor(hwnd);
}

void CoreResetCursor() {
  StopBlink();
  gCaret = Caret{};
}

BOOL WinCreateCursor(HWND hwnd, LONG x, LONG y, LONG cx, LONG cy, ULONG fs, const RECTL*) {
  Window* w = WinPtr(hwnd);
  if (!w) return FALSE;
  if (fs & CURSOR_SETPOS) {
    if (gCaret.hwnd != hwnd) return FALSE;
    gCaret.x = x;
    gCaret.y = y;
    RestartBlink();
    CoreCaretDamage();
    return TRUE;
  }
  if (gCaret.hwnd) WinDestroyCursor(gCaret.hwnd);
  gCaret = Caret{};
  gCaret.hwnd = hwnd;
  gCaret.x = x;
  gCaret.y = y;
  gCaret.cx = cx > 0 ? cx : WinQuerySysValue(HWND_DESKTOP, SV_CXBORDER);
  gCaret.cy = cy > 0 ? cy : WinQuerySysValue(HWND_DESKTOP, SV_CYBORDER);
  gCaret.flash = fs & CURSOR_FLASH;
  gCaret.shown = false;  // a new cursor is hidden until WinShowCursor
  return TRUE;
}

BOOL WinShowCursor(HWND hwnd, BOOL fShow) {
  if (!gCaret.hwnd || gCaret.hwnd != hwnd) return FALSE;
  gCaret.shown = fShow;
  RestartBlink();
  CoreCaretDamage();
  return TRUE;
}

BOOL WinDestroyCursor(HWND hwnd) {
  if (!gCaret.hwnd || (hwnd && gCaret.hwnd != hwnd)) return FALSE;
  StopBlink();
  CoreDamageScreen(gCaret.drawn);
  gCaret = Caret{};
  return TRUE;
}

// --- the mouse pointer ------------------------------------------------------------

BOOL WinShowPointer(HWND, BOOL fShow) {
  bool before = gPointerLevel >= 0;
  gPointerLevel += fShow ? 1 : -1;
  if (gPointerLevel > 0) gPointerLevel = 0;  // showing more than once does not bank shows
  bool after = gPointerLevel >= 0;
  const DisplayDriver* d = PmDisplayDriver();
  if (before != after && d) d->showPointer(after);
  return TRUE;
}

void CoreResetPointer() { gPointerLevel = 0; }

HPOINTER WinQuerySysPointer(HWND, LONG iptr, BOOL) {
  switch (iptr) {
    case SPTR_ARROW:
    case SPTR_TEXT:
    case SPTR_WAIT:
    case SPTR_APPICON:
    case SPTR_ICONINFORMATION:
    case SPTR_ICONQUESTION:
    case SPTR_ICONERROR:
    case SPTR_ICONWARNING: return (HPOINTER)(0x10000 | iptr);
    default: return 0;
  }
}
