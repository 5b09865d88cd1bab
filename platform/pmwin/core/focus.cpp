// Focus and activation. The state changes before any message is sent, and a
// focus change that a handler overtakes (by moving the focus again from inside
// its WM_FOCUSCHANGE or WM_ACTIVATE) stops sending the rest of its messages, so
// handlers that call back into WinSetFocus and WinSetActiveWindow always come to
// rest. A call that would change nothing sends nothing.
//
// When the display's keyboard focus goes to another program, the active frame
// is deactivated and the focus window loses the focus, with the messages a
// switch to another application brings; while that lasts, focus and
// activation requests only choose where the focus goes when it comes back,
// so the program cannot take the display's focus from the other program.
#include "pmwin/core/core.h"

#include <vector>

namespace {

HWND gFocus = 0;
HWND gActive = 0;
bool gAway = false;       // the display's keyboard focus is with another program
HWND gFocusOnReturn = 0;  // where the focus goes when it comes back

void ActivateTop(HWND top) {
  if (top == gActive) return;
  HWND old = gActive;
  gActive = top;
  if (old && WinPtr(old)) {
    WinSendMsg(old, WM_ACTIVATE, MPFROMSHORT(FALSE), MPFROMHWND(top));
    if (gActive != top) return;
  }
  if (Window* w = WinPtr(top)) CoreMoveToTop(w);
  CoreTopWindowActivated(top);
  WinSendMsg(top, WM_ACTIVATE, MPFROMSHORT(TRUE), MPFROMHWND(old));
}

void SetFocusInternal(HWND target) {
  if (target == gFocus) return;
  HWND old = gFocus;
  HWND top = target ? TopLevelOf(target) : 0;
  gFocus = target;
  if (Window* t = WinPtr(top)) t->lastFocus = target;
  if (old && WinPtr(old)) {
    WinSendMsg(old, WM_FOCUSCHANGE, MPFROMHWND(target), MPFROM2SHORT(FALSE, 0));
    if (gFocus != target) return;
  }
  if (top && top != gActive) {
    ActivateTop(top);
    if (gFocus != target) return;
  }
  if (target && WinPtr(target)) WinSendMsg(target, WM_FOCUSCHANGE, MPFROMHWND(old), MPFROM2SHORT(TRUE, 0));
}

// Where the focus goes when a top-level window becomes active.
HWND FocusTargetIn(HWND top) {
  Window* t = WinPtr(top);
  if (!t) return 0;
  if (t->lastFocus && t->lastFocus != top && IsDescendant(t->lastFocus, top)) {
    Window* f = WinPtr(t->lastFocus);
    if (f && IsEnabledTree(f)) return t->lastFocus;
  }
  if (HWND client = WinWindowFromID(top, FID_CLIENT)) return client;
  return top;
}

// The first visible frame on the desktop, front to back, other than `except`.
HWND FirstVisibleFrame(HWND except = 0) {
  if (Window* d = DesktopWindow())
    for (HWND c : d->children)
      if (Window* cw = WinPtr(c); cw && c != except && (cw->style & WS_VISIBLE) && cw->isFrame) return c;
  return 0;
}

// The first visible frame that takes input, front to back: under a modal
// box, the box rather than a window it holds up.
HWND FirstEnabledFrame() {
  if (Window* d = DesktopWindow())
    for (HWND c : d->children)
      if (Window* cw = WinPtr(c); cw && (cw->style & WS_VISIBLE) && cw->isFrame && IsEnabledTree(cw)) return c;
  return 0;
}

// A request while the display's focus is away: kept for its return.
void KeepForReturn(HWND target) {
  gFocusOnReturn = target;
  if (Window* t = WinPtr(TopLevelOf(target))) t->lastFocus = target;
}

void LeaveDisplayFocus() {
  if (MenuModeActive()) MenuModeEnd();
  const HWND focus = gFocus, active = gActive;
  gFocusOnReturn = focus ? focus : FocusTargetIn(active);
  gAway = true;
  gFocus = 0;
  gActive = 0;
  // The focus leaves the whole chain of windows from the focus window up to
  // its frame, innermost first, as when the user switches to another
  // application; then the frame is deactivated. Handlers that ask for the
  // focus again now (a program may when it loses it) only change where it
  // comes back to.
  std::vector<HWND> chain;
  for (HWND h = focus; h && h != HWND_DESKTOP && WinPtr(h); h = WinPtr(h)->parent) chain.push_back(h);
  for (HWND h : chain)
    if (WinPtr(h)) WinSendMsg(h, WM_FOCUSCHANGE, 0, MPFROM2SHORT(FALSE, 0));
  if (active && WinPtr(active)) WinSendMsg(active, WM_ACTIVATE, MPFROMSHORT(FALSE), 0);
}

void ReturnDisplayFocus() {
  gAway = false;
  HWND target = gFocusOnReturn;
  gFocusOnReturn = 0;
  Window* t = WinPtr(target);
  if (!t || !IsEnabledTree(t)) target = FocusTargetIn(FirstVisibleFrame());
  if (target) SetFocusInternal(target);
}

}  // namespace

HWND CoreFocus() { return gFocus; }
HWND CoreActive() { return gActive; }
HWND CoreFrameToActivate() { return gAway ? TopLevelOf(gFocusOnReturn) : gActive; }
bool CoreDisplayFocusAway() { return gAway; }

HWND CoreFrameTakingInput() {
  if (Window* a = WinPtr(gActive); a && (a->style & WS_VISIBLE) && IsEnabledTree(a)) return gActive;
  return FirstEnabledFrame();
}

void CoreDisplayFocus(bool here) {
  if (here == !gAway) return;
  if (here)
    ReturnDisplayFocus();
  else
    LeaveDisplayFocus();
}

void CoreResetFocus() {
  gFocus = 0;
  gActive = 0;
  gAway = false;
  gFocusOnReturn = 0;
}

BOOL WinSetFocus(HWND, HWND hwndNewFocus) {
  if (hwndNewFocus == HWND_DESKTOP || hwndNewFocus == 0) {
    // No window of ours has the focus then, but its frame stays the one
    // that is active: the one to activate when the focus comes back.
    if (gAway)
      gFocusOnReturn = TopLevelOf(gFocusOnReturn);
    else
      SetFocusInternal(0);
    return TRUE;
  }
  if (!WinPtr(hwndNewFocus)) return FALSE;
  if (gAway)
    KeepForReturn(hwndNewFocus);
  else
    SetFocusInternal(hwndNewFocus);
  return TRUE;
}

HWND WinQueryFocus(HWND) { return WinPtr(gFocus) ? gFocus : 0; }

BOOL WinSetActiveWindow(HWND, HWND hwnd) {
  HWND top = TopLevelOf(hwnd);
  if (!top) return FALSE;
  if (gAway) {
    if (TopLevelOf(gFocusOnReturn) != top) gFocusOnReturn = FocusTargetIn(top);
    return TRUE;
  }
  if (top == gActive) return TRUE;
  HWND target = FocusTargetIn(top);
  SetFocusInternal(target);
  if (gActive != top) ActivateTop(top);
  return TRUE;
}

HWND WinQueryActiveWindow(HWND) { return WinPtr(gActive) ? gActive : 0; }

void CoreFocusForDestroy(Window* w) {
  HWND h = w->handle;
  if (gFocusOnReturn && IsDescendant(gFocusOnReturn, h))
    gFocusOnReturn = w->parent != HWND_DESKTOP && WinPtr(w->parent) ? w->parent : 0;
  if (gFocus && IsDescendant(gFocus, h)) {
    HWND to = 0;
    if (w->parent != HWND_DESKTOP && WinPtr(w->parent)) to = w->parent;
    SetFocusInternal(to);
    if (gFocus && IsDescendant(gFocus, h)) gFocus = 0;
  }
  if (gActive && IsDescendant(gActive, h)) {
    gActive = 0;
    // The next visible top-level window becomes active.
    if (HWND next = FirstVisibleFrame(h)) WinSetActiveWindow(HWND_DESKTOP, next);
  }
}
