// Separate top-level windows: each shown top-level PM window (frame, dialog,
// pull-down) is a display window of its own, framed by the desktop's window
// manager. This file keeps the display windows in step with their PM windows
// (place, visibility, title, owner, state, activation) and brings back what
// the window manager did (moves and sizes, minimise, maximise, restore,
// close, focus) as PM would have done it. Pixels go through the compositor's
// targets.
#include <algorithm>

#include "pmwin/core/core.h"
#include "pmwin/core/display_state.h"

namespace {

// Set while a window manager's placement is applied, so that it is not sent
// back to the window manager as a request of our own.
bool gApplyingPlacement = false;
// Whether one of our display windows has the keyboard focus: activation is
// asked of the window manager only then, so a program that moves its own
// activation while another program is in front does not steal the focus.
int gFocusedWindow = 0;

bool IsMenu(const Window* w) { return w->cls && w->cls->builtinIndex == 4; }

DisplayWindowKind KindOf(const Window* w) {
  if (IsMenu(w)) return DisplayWindowKind::Popup;
  if (w->isFrame && w->owner && TopLevelOf(w->owner) && TopLevelOf(w->owner) != w->handle)
    return DisplayWindowKind::Dialog;
  return DisplayWindowKind::Frame;
}

int OwnerWindow(const Window* w) {
  if (KindOf(w) != DisplayWindowKind::Dialog) return 0;
  const ScreenTarget* t = CoreFindTarget(TopLevelOf(w->owner));
  return t ? t->window : 0;
}

// A dialog is modal while its owner's top-level window refuses input.
bool IsModal(const Window* w) {
  if (KindOf(w) != DisplayWindowKind::Dialog) return false;
  const Window* ownerTop = WinPtr(TopLevelOf(w->owner));
  return ownerTop && !IsEnabledTree(ownerTop);
}

DisplayWindowState StateOf(FrameState s) {
  return s == FrameState::Minimized   ? DisplayWindowState::Minimized
         : s == FrameState::Maximized ? DisplayWindowState::Maximized
                                      : DisplayWindowState::Normal;
}

// A dialog appears centred on its owner's window, inside the screen, unless
// the program has put it somewhere itself.
void CentreOnOwner(Window* w) {
  const Window* owner = WinPtr(TopLevelOf(w->owner));
  if (w->placeGiven || !owner || !(owner->style & WS_VISIBLE)) return;
  LONG x = owner->x + (owner->cx - w->cx) / 2, y = owner->y + (owner->cy - w->cy) / 2;
  x = std::max<LONG>(0, std::min<LONG>(x, CoreScreenWidth() - w->cx));
  y = std::max<LONG>(0, std::min<LONG>(y, CoreScreenHeight() - w->cy));
  if (x != w->x || y != w->y) CoreSetWindowPos(w->handle, 0, x, y, 0, 0, SWP_MOVE | SWP_NOADJUST);
}

// Puts the frame where the window manager shows it.
void ApplyPlacement(HWND hwnd, const IRect& r) {
  gApplyingPlacement = true;
  CoreSetWindowPos(hwnd, 0, r.x0, CoreScreenHeight() - r.y1, r.width(), r.height(), SWP_MOVE | SWP_SIZE | SWP_NOADJUST);
  gApplyingPlacement = false;
}

HWND TopOfWindow(int window) {
  for (const auto& t : CoreTargets())
    if (t->window == window) return t->root;
  return 0;
}

}  // namespace

void CoreSyncTopWindow(HWND hwnd) {
  if (!CoreSeparateWindows()) return;
  Window* w = WinPtr(hwnd);
  const DisplayDriver* d = PmDisplayDriver();
  if (!w || !d || w->parent != HWND_DESKTOP) return;
  bool shown = (w->style & WS_VISIBLE) && w->cx > 0 && w->cy > 0;
  ScreenTarget* t = CoreFindTarget(hwnd);
  if (!t && !shown) return;
  if (!t) {
    if (KindOf(w) == DisplayWindowKind::Dialog) {
      CentreOnOwner(w);
      if (!(w = WinPtr(hwnd)) || CoreFindTarget(hwnd)) return;  // placed meanwhile
    }
    IRect r = ScreenRect(w);
    DisplayWindowShape shape;
    shape.x = r.x0;
    shape.y = r.y0;
    shape.width = std::max(1, r.width());
    shape.height = std::max(1, r.height());
    shape.kind = KindOf(w);
    shape.owner = OwnerWindow(w);
    shape.modal = IsModal(w);
    shape.state = StateOf(w->state);
    int id = d->createWindow(&shape);
    if (!id) return;
    t = CorePlaceTarget(hwnd, id, r);
    t->owner = shape.owner;
    t->modal = shape.modal;
    t->state = w->state;
  }
  IRect r = ScreenRect(w);
  if (!(t->rect == r)) {
    // A window the window manager holds minimised or maximised is where it
    // says; the layer's own rectangle for those states is not asked for.
    if (!gApplyingPlacement && !t->managedState && r.width() > 0 && r.height() > 0)
      d->placeWindow(t->window, r.x0, r.y0, r.width(), r.height());
    t = CorePlaceTarget(hwnd, t->window, r);
  }
  if (w->isFrame && t->title != w->text) {
    t->title = w->text;
    d->setWindowTitle(t->window, w->text.c_str());
  }
  int owner = OwnerWindow(w);
  bool modal = IsModal(w);
  if (owner != t->owner || modal != t->modal) d->setWindowOwner(t->window, owner, modal);
  t->owner = owner;
  t->modal = modal;
  bool maximizing = false;
  if (w->state != t->state) {
    t->state = w->state;
    t->managedState = d->setWindowState(t->window, StateOf(w->state)) && w->state != FrameState::Normal;
    maximizing = t->managedState && w->state == FrameState::Maximized && t->shown;
  }
  if (shown != t->shown) {
    t->shown = shown;
    d->showWindow(t->window, shown);
    maximizing = shown && t->managedState && w->state == FrameState::Maximized;
  }
  // Maximised by the window manager (a main frame at start): the layer learns
  // the size before the program lays out its windows inside.
  int x, y, cx, cy;
  if (maximizing && !gApplyingPlacement && d->awaitPlacement(t->window, &x, &y, &cx, &cy)) {
    ApplyPlacement(hwnd, IRect{x, y, x + cx, y + cy});
    return;
  }
  // The window manager changed the state: once the frame has followed, it
  // goes where the window is.
  if (t->placeAfterState && !gApplyingPlacement && w->state == t->state) {
    t->placeAfterState = false;
    if (!(ScreenRect(w) == t->placeAfter)) ApplyPlacement(hwnd, t->placeAfter);
  }
}

void CoreTopWindowGone(HWND hwnd) {
  ScreenTarget* t = CoreFindTarget(hwnd);
  if (!t) return;
  const DisplayDriver* d = PmDisplayDriver();
  if (d) d->destroyWindow(t->window);
  if (gFocusedWindow == t->window) gFocusedWindow = 0;
  CoreRemoveTarget(hwnd);
}

void CoreTopWindowActivated(HWND top) {
  ScreenTarget* t = CoreFindTarget(top);
  const DisplayDriver* d = PmDisplayDriver();
  if (!t || !d || !gFocusedWindow || gFocusedWindow == t->window) return;
  d->activateWindow(t->window);
}

HWND CoreTopOfDisplayWindow(int window) { return window ? TopOfWindow(window) : 0; }

bool CoreDisplayWindowEvent(const DisplayEvent& e, QMSG* m) {
  HWND top = TopOfWindow(e.window);
  Window* w = WinPtr(top);
  switch (e.type) {
    case DisplayEventType::Placed: {
      if (!w) return false;
      if (ScreenTarget* t = CoreFindTarget(top)) t->placeAfterState = false;  // this is newer
      ApplyPlacement(top, IRect{e.x, e.y, e.x + e.width, e.y + e.height});
      return false;
    }
    case DisplayEventType::State: {
      if (!w || !w->isFrame) return false;
      ScreenTarget* t = CoreFindTarget(top);
      FrameState now = e.state == DisplayWindowState::Minimized   ? FrameState::Minimized
                       : e.state == DisplayWindowState::Maximized ? FrameState::Maximized
                                                                  : FrameState::Normal;
      if (t) {
        // The window manager did it: the frame follows without asking again,
        // and then takes the place the window has (a minimised one keeps it).
        t->state = now;
        t->managedState = now != FrameState::Normal;
        t->placeAfterState = e.width > 0 && now != FrameState::Minimized;
        t->placeAfter = IRect{e.x, e.y, e.x + e.width, e.y + e.height};
      }
      if (now == w->state) {
        CoreSyncTopWindow(top);
        return false;
      }
      USHORT cmd = now == FrameState::Minimized ? SC_MINIMIZE : now == FrameState::Maximized ? SC_MAXIMIZE : SC_RESTORE;
      *m = QMSG{top, WM_SYSCOMMAND, MPFROMSHORT(cmd), MPFROM2SHORT(0, FALSE)};  // source: other
      return true;
    }
    case DisplayEventType::Focus:
      if (!e.focusIn) {
        if (gFocusedWindow == e.window) gFocusedWindow = 0;
        return false;
      }
      gFocusedWindow = e.window;
      if (CoreDisplayFocusAway()) CoreDisplayFocus(true);
      if (w && w->isFrame && IsEnabledTree(w) && CoreActive() != top) WinSetActiveWindow(HWND_DESKTOP, top);
      // A window held up by a modal box passes the display's focus on to the
      // box, which has the activation and takes the keys: a click on the
      // window, or a window manager giving it the focus, brings up the box.
      if (w && w->isFrame && !IsEnabledTree(w))
        if (HWND box = CoreFrameTakingInput(); box && box != top) {
          if (CoreActive() != box) WinSetActiveWindow(HWND_DESKTOP, box);
          CoreTopWindowActivated(box);
        }
      return false;
    case DisplayEventType::FocusOut:
      gFocusedWindow = 0;
      CoreDisplayFocus(false);
      return false;
    case DisplayEventType::Close:
      if (!w) return false;
      *m = QMSG{top, WM_CLOSE, 0, 0};
      return true;
    default: return false;
  }
}
