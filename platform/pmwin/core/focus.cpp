// Focus and activation. The state changes before any message is sent, and a
// focus change that a handler overtakes (by moving the focus again from inside
// its WM_FOCUSCHANGE or WM_ACTIVATE) stops sending the rest of its messages, so
// handlers that call back into WinSetFocus and WinSetActiveWindow always come to
// rest. A call that would change nothing sends nothing.
#include "pmwin/core/core.h"

namespace {

HWND gFocus = 0;
HWND gActive = 0;

void ActivateTop(HWND top) {
  if (top == gActive) return;
  HWND old = gActive;
  gActive = top;
  if (old && WinPtr(old)) {
    WinSendMsg(old, WM_ACTIVATE, MPFROMSHORT(FALSE), MPFROMHWND(top));
    if (gActive != top) return;
  }
  if (Window* w = WinPtr(top)) CoreMoveToTop(w);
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

}  // namespace

HWND CoreFocus() { return gFocus; }
HWND CoreActive() { return gActive; }

void CoreResetFocus() {
  gFocus = 0;
  gActive = 0;
}

BOOL WinSetFocus(HWND, HWND hwndNewFocus) {
  if (hwndNewFocus == HWND_DESKTOP || hwndNewFocus == 0) {
    SetFocusInternal(0);
    return TRUE;
  }
  if (!WinPtr(hwndNewFocus)) return FALSE;
  SetFocusInternal(hwndNewFocus);
  return TRUE;
}

HWND WinQueryFocus(HWND) { return WinPtr(gFocus) ? gFocus : 0; }

BOOL WinSetActiveWindow(HWND, HWND hwnd) {
  HWND top = TopLevelOf(hwnd);
  if (!top) return FALSE;
  if (top == gActive) return TRUE;
  HWND target = FocusTargetIn(top);
  SetFocusInternal(target);
  if (gActive != top) ActivateTop(top);
  return TRUE;
}

HWND WinQueryActiveWindow(HWND) { return WinPtr(gActive) ? gActive : 0; }

void CoreFocusForDestroy(Window* w) {
  HWND h = w->handle;
  if (gFocus && IsDescendant(gFocus, h)) {
    HWND to = 0;
    if (w->parent != HWND_DESKTOP && WinPtr(w->parent)) to = w->parent;
    SetFocusInternal(to);
    if (gFocus && IsDescendant(gFocus, h)) gFocus = 0;
  }
  if (gActive && IsDescendant(gActive, h)) {
    gActive = 0;
    // The next visible top-level window becomes active.
    if (Window* d = DesktopWindow()) {
      for (HWND c : d->children) {
        Window* cw = WinPtr(c);
        if (cw && c != h && (cw->style & WS_VISIBLE) && cw->isFrame) {
          WinSetActiveWindow(HWND_DESKTOP, c);
          break;
        }
      }
    }
  }
}
