// Window positions: WinSetWindowPos with its SWP_ flags (size, move, z-order,
// show and hide, activation, and the minimised, maximised and restored states
// of frames), WM_WINDOWPOSCHANGED, queries, point mapping and hit-testing.
#include <algorithm>
#include <new>

#include "pmwin/core/core.h"

namespace {

// Children are kept topmost first, so index 0 is HWND_TOP. The window is erased before the
// neighbour is looked up, which makes the found index right for the shortened list: in A, B, C,
// moving C behind A erases C, finds A at 0 and inserts at 1, giving A, C, B. A neighbour that is
// no sibling, or is the window itself, leaves the old index. The result tells whether the order
// changed.
bool Reorder(Window* w, HWND behind) {
  Window* p = WinPtr(w->parent);
  if (!p) return false;
  auto& c = p->children;
  auto it = std::find(c.begin(), c.end(), w->handle);
  if (it == c.end()) return false;
  size_t oldIndex = it - c.begin();
  c.erase(it);
  size_t index;
  if (behind == HWND_TOP) {
    index = 0;
  } else if (behind == HWND_BOTTOM) {
    index = c.size();
  } else {
    auto b = std::find(c.begin(), c.end(), behind);
    index = b == c.end() ? oldIndex : (size_t)(b - c.begin()) + 1;
  }
  c.insert(c.begin() + index, w->handle);
  return index != oldIndex;
}

// The style bits are derived from w->state and must follow each change of it. Both are cleared
// first, so at most one of them is set afterwards.
void ApplyStateStyle(Window* w) {
  w->style &= ~(WS_MINIMIZED | WS_MAXIMIZED);
  if (w->state == FrameState::Minimized) w->style |= WS_MINIMIZED;
  if (w->state == FrameState::Maximized) w->style |= WS_MAXIMIZED;
}

}  // namespace

// The area is damaged again after the move only if the order really changed.
void CoreMoveToTop(Window* w) {
  CoreDamageWindowArea(w);
  if (Reorder(w, HWND_TOP)) CoreDamageWindowArea(w);
}

// Works on swp, a copy of the request that the state change and WM_ADJUSTWINDOWPOS may rewrite,
// while fl keeps what the caller asked for. Each message sent from here can destroy the window, so
// w is looked up again after it and the call fails if the window is gone.
bool CoreSetWindowPos(HWND hwnd, HWND behind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) {
  Window* w = WinPtr(hwnd);
  if (!w || hwnd == HWND_DESKTOP) return false;
  SWP swp{fl, cy, cx, y, x, behind, hwnd, 0, 0};
  bool stateChanged = false;
  if (w->isFrame && (fl & (SWP_MINIMIZE | SWP_MAXIMIZE | SWP_RESTORE))) {
    FrameState from = w->state;
    // Saves the place only when leaving the normal state. A frame that goes from normal to
    // maximised to minimised therefore still remembers its normal rectangle, not the maximised
    // one.
    auto saveRestore = [&] {
      if (from != FrameState::Normal) return;
      w->hasRestore = true;
      w->restoreX = w->x;
      w->restoreY = w->y;
      w->restoreCx = w->cx;
      w->restoreCy = w->cy;
    };
    // With several state flags set, minimise wins over maximise, and maximise over restore.
    if (fl & SWP_MINIMIZE) {
      if (from != FrameState::Minimized) {
        saveRestore();
        // Lets a later plain restore return to the maximised state instead of the normal one.
        w->maximizedBeforeMinimize = from == FrameState::Maximized;
        w->state = FrameState::Minimized;
        // Runs only on the change to minimised, so a frame that already is an icon keeps its slot.
        w->iconSlot = -1;
      }
      // A top-level window of its own is minimised by the window manager
      // and keeps its place; inside a desktop it becomes an icon tile.
      if (!(CoreSeparateWindows() && w->parent == HWND_DESKTOP)) {
        FrameMinimizedRect(w, &swp.x, &swp.y, &swp.cx, &swp.cy);
        swp.fl |= SWP_MOVE | SWP_SIZE;
      }
    } else if (fl & SWP_MAXIMIZE) {
      if (from != FrameState::Maximized) {
        saveRestore();
        w->state = FrameState::Maximized;
      }
      // Computed even when the frame is maximised already; the loop over the children below relies
      // on this to refit them to a new parent size.
      FrameMaximizedRect(w, &swp.x, &swp.y, &swp.cx, &swp.cy);
      swp.fl |= SWP_MOVE | SWP_SIZE;
    } else if (from == FrameState::Minimized && w->maximizedBeforeMinimize && !(fl & (SWP_MOVE | SWP_SIZE))) {
      w->state = FrameState::Maximized;
      FrameMaximizedRect(w, &swp.x, &swp.y, &swp.cx, &swp.cy);
      swp.fl |= SWP_MOVE | SWP_SIZE;
    } else if (from != FrameState::Normal) {
      // A position or size given with the restore is where the frame goes;
      // the saved place fills in only what the caller left out.
      w->state = FrameState::Normal;
      // Without a saved place the flags stay as the caller gave them, so the frame keeps its
      // present rectangle unless told otherwise.
      if (w->hasRestore) {
        if (!(fl & SWP_MOVE)) {
          swp.x = w->restoreX;
          swp.y = w->restoreY;
        }
        if (!(fl & SWP_SIZE)) {
          swp.cx = w->restoreCx;
          swp.cy = w->restoreCy;
        }
        swp.fl |= SWP_MOVE | SWP_SIZE;
      }
    }
    if (w->state != FrameState::Minimized) w->iconSlot = -1;
    stateChanged = w->state != from;
    ApplyStateStyle(w);
  }
  // The receiver gets the working copy itself and can change the place before it is applied. A
  // window still inside WM_CREATE has created unset and is not asked.
  if ((swp.fl & (SWP_SIZE | SWP_MOVE)) && !(swp.fl & SWP_NOADJUST) && w->created) {
    WinSendMsg(hwnd, WM_ADJUSTWINDOWPOS, &swp, 0);
    if (!(w = WinPtr(hwnd))) return false;
  }

  ++gGeometryGeneration;
  // The geometry before the change, sent as the second entry of WM_WINDOWPOSCHANGED.
  SWP old{0, w->cy, w->cx, w->y, w->x, 0, hwnd, 0, 0};
  bool wasShown = w->style & WS_VISIBLE;
  // Damages the old place, which has to happen before x, y and the size are overwritten; the call
  // after the changes covers the new place.
  CoreDamageWindowArea(w);
  bool sized = false, moved = false, zordered = false, shownChanged = false;
  if (swp.fl & SWP_SIZE) {
    // Negative sizes become 0, so a request for -5 on a window of width 0 counts as no change.
    LONG ncx = std::max<LONG>(swp.cx, 0), ncy = std::max<LONG>(swp.cy, 0);
    sized = ncx != w->cx || ncy != w->cy;
    w->cx = ncx;
    w->cy = ncy;
  }
  if (swp.fl & SWP_MOVE) {
    moved = swp.x != w->x || swp.y != w->y;
    w->x = swp.x;
    w->y = swp.y;
  }
  if (swp.fl & SWP_ZORDER) zordered = Reorder(w, swp.hwndInsertBehind);
  if ((swp.fl & SWP_SHOW) && !wasShown) {
    w->style |= WS_VISIBLE;
    shownChanged = true;
  } else if ((swp.fl & SWP_HIDE) && wasShown) {
    w->style &= ~WS_VISIBLE;
    shownChanged = true;
  }
  // A pure move keeps the surface and its contents; only a new size needs another surface and a
  // full repaint.
  if (sized) {
    CoreResizeSurface(w);
    CoreInvalidateAll(w);
  }
  CoreDamageWindowArea(w);
  ++gGeometryGeneration;
  bool changed = sized || moved || zordered || shownChanged || stateChanged;
  // A request that alters nothing sends neither WM_SHOW nor WM_WINDOWPOSCHANGED.
  if (changed) {
    if (shownChanged) {
      WinSendMsg(hwnd, WM_SHOW, MPFROMSHORT((w->style & WS_VISIBLE) ? TRUE : FALSE), 0);
      if (!(w = WinPtr(hwnd))) return false;
      if (!(w->style & WS_VISIBLE)) {
        // Hiding the window that holds the focus or the activation moves them on.
        if (IsDescendant(CoreFocus(), hwnd)) CoreFocusForDestroy(w);
      }
    }
    SWP pair[2] = {swp, old};
    // swp may hold numbers that were never applied, such as the zeros passed by WinShowWindow, so
    // the real geometry is put in.
    pair[0].x = w->x;
    pair[0].y = w->y;
    pair[0].cx = w->cx;
    pair[0].cy = w->cy;
    WinSendMsg(hwnd, WM_WINDOWPOSCHANGED, pair, 0);
    if (!(w = WinPtr(hwnd))) return false;
    if (sized) {
      // Maximised frames inside follow their parent's size.
      std::vector<HWND> kids = w->children;
      // Walks a copy of the list, because the nested calls send messages that can change the
      // children.
      for (HWND c : kids)
        if (Window* cw = WinPtr(c); cw && cw->isFrame && cw->state == FrameState::Maximized)
          CoreSetWindowPos(c, 0, 0, 0, 0, 0, SWP_MAXIMIZE);
    }
  }
  if ((w = WinPtr(hwnd)) && w->parent == HWND_DESKTOP) CoreSyncTopWindow(hwnd);
  // Comes last, when place, order and visibility are settled.
  if (fl & SWP_ACTIVATE) WinSetActiveWindow(HWND_DESKTOP, hwnd);
  return true;
}

// Checks the handle and turns exhausted memory into FALSE. Moves made through CoreSetWindowPos
// directly do not set placeGiven.
BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) try {
  if (!CoreWindowArgument(hwnd, __func__)) return FALSE;
  // The program's own move of a top-level window not yet on the screen
  // elsewhere than it was made.
  if (Window* w = WinPtr(hwnd);
      w && (fl & SWP_MOVE) && w->parent == HWND_DESKTOP && !CoreFindTarget(hwnd) && (x != w->x || y != w->y))
    w->placeGiven = true;
  return CoreSetWindowPos(hwnd, hwndInsertBehind, x, y, cx, cy, fl) ? TRUE : FALSE;
} catch (const std::bad_alloc&) {
  return FALSE;
}

BOOL WinShowWindow(HWND hwnd, BOOL fShow) {
  // The zeros are ignored, since no move, size or order flag goes with them.
  return CoreSetWindowPos(hwnd, 0, 0, 0, 0, 0, fShow ? SWP_SHOW : SWP_HIDE) ? TRUE : FALSE;
}

BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp) {
  Window* w = CoreWindowArgument(hwnd, __func__);
  if (!w) return FALSE;
  if (!pswp) return CoreFail(__func__, PMERR_INVALID_PARAMETER), FALSE;
  ULONG fl = (w->style & WS_VISIBLE) ? SWP_SHOW : SWP_HIDE;
  if (w->state == FrameState::Minimized) fl |= SWP_MINIMIZE;
  if (w->state == FrameState::Maximized) fl |= SWP_MAXIMIZE;
  // The sibling directly above is what this window lies behind; a topmost window reports HWND_TOP,
  // a value WinSetWindowPos also accepts.
  HWND above = WinQueryWindow(hwnd, QW_PREV);
  *pswp = SWP{fl, w->cy, w->cx, w->y, w->x, above ? above : HWND_TOP, hwnd, 0, 0};
  return TRUE;
}

// The rectangle is in the window's own coordinates, so its lower left corner is 0, 0 wherever the
// window lies.
BOOL WinQueryWindowRect(HWND hwnd, PRECTL prclDest) {
  Window* w = CoreWindowArgument(hwnd, __func__);
  if (!w) return FALSE;
  if (!prclDest) return CoreFail(__func__, PMERR_INVALID_PARAMETER), FALSE;
  *prclDest = RECTL{0, 0, w->cx, w->cy};
  return TRUE;
}

namespace {

// Adds up the offsets of the window and its ancestors below the desktop. A child at 10, 5 in a
// top-level window at 100, 50 gives 110, 55; the desktop gives 0, 0.
void Origin(const Window* w, LONG* x, LONG* y) {
  *x = *y = 0;
  for (; w && w->handle != HWND_DESKTOP; w = WinPtr(w->parent)) {
    *x += w->x;
    *y += w->y;
  }
}

}  // namespace

// Shifts the points in place by the difference of the two origins. From a window at 100, 50 to one
// at 30, 20, the point 5, 5 becomes 75, 35. A zero handle means the desktop.
BOOL WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, PPOINTL prgptl, LONG cwpt) {
  if (!hwndFrom) hwndFrom = HWND_DESKTOP;
  if (!hwndTo) hwndTo = HWND_DESKTOP;
  Window* from = WinPtr(hwndFrom);
  Window* to = WinPtr(hwndTo);
  if (!from || !to || (!prgptl && cwpt > 0)) return FALSE;
  LONG fx, fy, tx, ty;
  Origin(from, &fx, &fy);
  Origin(to, &tx, &ty);
  for (LONG i = 0; i < cwpt; ++i) {
    prgptl[i].x += fx - tx;
    prgptl[i].y += fy - ty;
  }
  return TRUE;
}

// Takes the point in the coordinates of hwnd and descends one level at a time, making it relative
// to each window hit. Without fChildren it stops at the first child hit. A point outside hwnd
// gives 0.
HWND WinWindowFromPoint(HWND hwnd, PPOINTL pptl, BOOL fChildren) {
  Window* w = WinPtr(hwnd ? hwnd : HWND_DESKTOP);
  if (!w || !pptl) return 0;
  LONG px = pptl->x, py = pptl->y;
  if (px < 0 || py < 0 || px >= w->cx || py >= w->cy) return 0;
  for (;;) {
    Window* hit = nullptr;
    // Topmost children come first, so the first match is the one in front. Right and top edges are
    // exclusive: a child at x 20 with width 100 covers 20 to 119.
    for (HWND c : w->children) {
      Window* cw = WinPtr(c);
      if (!cw || !(cw->style & WS_VISIBLE)) continue;
      if (px >= cw->x && px < cw->x + cw->cx && py >= cw->y && py < cw->y + cw->cy) {
        hit = cw;
        break;
      }
    }
    if (!hit) return w->handle;
    px -= hit->x;
    py -= hit->y;
    w = hit;
    if (!fChildren) return w->handle;
  }
}

LONG WinQuerySysValue(HWND, LONG iSysValue) {
  switch (iSysValue) {
    case SV_CXSCREEN: return CoreScreenWidth();
    case SV_CYSCREEN: return CoreScreenHeight();
    // The chrome in device pixels: the scale makes it as big as the text.
    case SV_CXBORDER:
    case SV_CYBORDER: return DevicePixels(1);
    case SV_CXSIZEBORDER:
    case SV_CYSIZEBORDER: return DevicePixels(4);
    // Grows with the text but has a lower bound: if DevicePixels leaves its numbers unchanged, a
    // text height of 15 gives 21 and one of 10 gives 18.
    case SV_CYTITLEBAR: return std::max(PmTextHeight() + DevicePixels(6), DevicePixels(18));
    case SV_CXVSCROLL: return DevicePixels(16);
    case SV_CYMENU: return std::max(PmTextHeight() + DevicePixels(6), DevicePixels(18));
    case SV_CXICON:
    case SV_CYICON: return DevicePixels(32);
    case SV_DBLCLKTIME: return PmDoubleClickMillis();
    // Values not listed here are reported as 0.
    default: return 0;
  }
}
