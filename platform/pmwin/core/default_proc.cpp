// WinDefWindowProc: what a window gets for the messages its procedure passes
// on: closing posts the quit message, keys travel to the owner, focus changes
// become WM_SETFOCUS, position changes become WM_SIZE (and WM_MOVE for
// CS_MOVENOTIFY), the wheel scrolls the frame's scroll bar.
#include <new>

#include "pmwin/core/core.h"

MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) try {
  Window* w = WinPtr(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_CLOSE: WinPostMsg(hwnd, WM_QUIT, 0, 0); return 0;
    case WM_CHAR:
    case WM_HELP:
      if (Window* o = WinPtr(w->owner)) {
        // A frame hands its client's help requests straight back to the
        // client: passing them to the frame again would never end.
        if (msg == WM_HELP && o->isFrame && w->parent == w->owner) return (MRESULT)FALSE;
        return WinSendMsg(w->owner, msg, mp1, mp2);
      }
      return (MRESULT)FALSE;
    case WM_SYSCOMMAND:
      // A frame's client hands system commands to its frame.
      if (Window* p = WinPtr(w->parent); p && p->isFrame) return WinSendMsg(p->handle, msg, mp1, mp2);
      return 0;
    case WM_PAINT: {
      PmCanvas canvas;
      PmBeginPaintCanvas(hwnd, &canvas);
      return 0;
    }
    case WM_FOCUSCHANGE: {
      // Only while it is still true: a handler may have moved the focus on.
      bool gaining = SHORT1FROMMP(mp2);
      if (gaining == (WinQueryFocus(HWND_DESKTOP) == hwnd))
        WinSendMsg(hwnd, WM_SETFOCUS, mp1, MPFROMSHORT(gaining ? TRUE : FALSE));
      return 0;
    }
    case WM_WINDOWPOSCHANGED: {
      const SWP* swp = (const SWP*)mp1;
      if (!swp) return 0;
      if (swp[0].cx != swp[1].cx || swp[0].cy != swp[1].cy)
        WinSendMsg(hwnd, WM_SIZE, MPFROM2SHORT(swp[1].cx, swp[1].cy), MPFROM2SHORT(swp[0].cx, swp[0].cy));
      if ((swp[0].x != swp[1].x || swp[0].y != swp[1].y) && WinPtr(hwnd) && (WinPtr(hwnd)->cls->style & CS_MOVENOTIFY))
        WinSendMsg(hwnd, WM_MOVE, 0, 0);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      // The nearest frame's vertical scroll bar scrolls; else the parent asks on.
      if (HWND frame = FrameOf(hwnd)) {
        if (HWND sb = WinWindowFromID(frame, FID_VERTSCROLL)) return WinSendMsg(sb, WM_MOUSEWHEEL, mp1, mp2);
      }
      if (w->parent && w->parent != HWND_DESKTOP) return WinSendMsg(w->parent, msg, mp1, mp2);
      return 0;
    }
    case WM_SETWINDOWPARAMS:
    case WM_QUERYWINDOWPARAMS: return (MRESULT)TRUE;
    default: return 0;
  }
} catch (const std::bad_alloc&) {
  return 0;
}
