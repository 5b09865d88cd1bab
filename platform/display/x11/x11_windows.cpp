// Separate top-level windows for the X11 driver: each top-level window of the
// layer is an X window of its own, framed by the window manager (frames and
// dialogs) or shown unframed above everything (pull-downs). Positions are
// root coordinates of the window's client area. Requests go to the window
// manager the EWMH way (_NET_WM_STATE, _NET_ACTIVE_WINDOW); without one the
// windows are placed, shown and focused directly. What the window manager
// does comes back as Placed, State, Focus and Close events.

#include "display/x11/x11_internal.h"  // first: see there
#include <X11/Xatom.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "codepage437.h"

namespace {

struct WindowAtoms {
  unsigned connection = 0;  // the connection they belong to
  Atom wmState, netWmState, hidden, maxVert, maxHorz, modal, netActive, netSupportingCheck;
  Atom windowType, typeNormal, typeDialog, typeMenu, clientLeader;
};

WindowAtoms& A() {
  static WindowAtoms a;
  if (a.connection != X11().connection && X11().display) {
    const char* names[] = {"WM_STATE",
                           "_NET_WM_STATE",
                           "_NET_WM_STATE_HIDDEN",
                           "_NET_WM_STATE_MAXIMIZED_VERT",
                           "_NET_WM_STATE_MAXIMIZED_HORZ",
                           "_NET_WM_STATE_MODAL",
                           "_NET_ACTIVE_WINDOW",
                           "_NET_SUPPORTING_WM_CHECK",
                           "_NET_WM_WINDOW_TYPE",
                           "_NET_WM_WINDOW_TYPE_NORMAL",
                           "_NET_WM_WINDOW_TYPE_DIALOG",
                           "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
                           "WM_CLIENT_LEADER"};
    Atom atoms[13];
    XInternAtoms(X11().display, const_cast<char**>(names), 13, False, atoms);
    Atom* fields[] = {&a.wmState,     &a.netWmState,         &a.hidden,     &a.maxVert,    &a.maxHorz,    &a.modal,
                      &a.netActive,   &a.netSupportingCheck, &a.windowType, &a.typeNormal, &a.typeDialog, &a.typeMenu,
                      &a.clientLeader};
    for (int i = 0; i < 13; ++i) *fields[i] = atoms[i];
    a.connection = X11().connection;
  }
  return a;
}

X11TopWindow* Find(int id) {
  for (auto& top : X11().tops)
    if (top->id == id) return top.get();
  return nullptr;
}

X11TopWindow* FindX(Window window) {
  for (auto& top : X11().tops)
    if (top->output.window == window) return top.get();
  return nullptr;
}

bool Usable() { return X11().display && !X11().lost; }

// An open pull-down takes the pointer, as menus do: a press anywhere on the
// screen then reaches the program (outside its windows through the pull-down,
// in screen positions) and ends menu mode, where it would otherwise go to
// another program unseen. Over the program's own windows events go to them as
// usual (owner events). The server lets a grab go when its window is
// unmapped; a pull-down still open (the latest made) takes it then.
void GrabPointerForPullDowns(X11State& s) {
  for (auto it = s.tops.rbegin(); it != s.tops.rend(); ++it) {
    const X11TopWindow& top = **it;
    if (top.kind != DisplayWindowKind::Popup || !top.mapped) continue;
    XGrabPointer(s.display, top.output.window, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                 GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    return;
  }
  XUngrabPointer(s.display, CurrentTime);
}

// A window manager that follows EWMH runs on the screen.
bool WindowManagerRunning() {
  X11State& s = X11();
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  bool running = false;
  if (XGetWindowProperty(s.display, RootWindow(s.display, s.screen), A().netSupportingCheck, 0, 1, False, XA_WINDOW,
                         &type, &format, &count, &after, &data) == Success &&
      data && count == 1)
    running = true;
  if (data) XFree(data);
  return running;
}

void SendNetState(const X11TopWindow& top, long action, Atom first, Atom second) {
  X11State& s = X11();
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = top.output.window;
  ev.xclient.message_type = A().netWmState;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = action;  // 0 remove, 1 add
  ev.xclient.data.l[1] = static_cast<long>(first);
  ev.xclient.data.l[2] = static_cast<long>(second);
  ev.xclient.data.l[3] = 1;  // from an application
  XSendEvent(s.display, RootWindow(s.display, s.screen), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

// The _NET_WM_STATE a window is mapped with.
void SetInitialNetState(const X11TopWindow& top, bool maximized, bool modal) {
  X11State& s = X11();
  Atom atoms[3];
  int n = 0;
  if (maximized) {
    atoms[n++] = A().maxVert;
    atoms[n++] = A().maxHorz;
  }
  if (modal) atoms[n++] = A().modal;
  XChangeProperty(s.display, top.output.window, A().netWmState, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(atoms), n);
}

// The state the window manager has the window in, from WM_STATE and
// _NET_WM_STATE.
DisplayWindowState ReadState(const X11TopWindow& top) {
  X11State& s = X11();
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  bool iconic = false, maxV = false, maxH = false;
  if (XGetWindowProperty(s.display, top.output.window, A().wmState, 0, 2, False, A().wmState, &type, &format, &count,
                         &after, &data) == Success &&
      data && count >= 1 && format == 32)
    iconic = reinterpret_cast<long*>(data)[0] == IconicState;
  if (data) XFree(data);
  data = nullptr;
  if (XGetWindowProperty(s.display, top.output.window, A().netWmState, 0, 32, False, XA_ATOM, &type, &format, &count,
                         &after, &data) == Success &&
      data && format == 32) {
    const long* atoms = reinterpret_cast<long*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      Atom a = static_cast<Atom>(atoms[i]);
      if (a == A().hidden) iconic = true;
      if (a == A().maxVert) maxV = true;
      if (a == A().maxHorz) maxH = true;
    }
  }
  if (data) XFree(data);
  if (iconic) return DisplayWindowState::Minimized;
  if (maxV && maxH) return DisplayWindowState::Maximized;
  return DisplayWindowState::Normal;
}

// The window manager has taken the window on (it set WM_STATE).
bool Managed(const X11TopWindow& top) {
  X11State& s = X11();
  Atom type = 0;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  XGetWindowProperty(s.display, top.output.window, A().wmState, 0, 1, False, A().wmState, &type, &format, &count,
                     &after, &data);
  if (data) XFree(data);
  return type == A().wmState;
}

void SetNormalHints(const X11TopWindow& top) {
  XSizeHints* size = XAllocSizeHints();
  // The place is the program's; Static gravity makes it the client area's,
  // so that a place given back after the window manager moved the window
  // does not shift it by the frame.
  size->flags = PPosition | PSize | PWinGravity;
  size->x = top.x;
  size->y = top.y;
  size->width = top.width;
  size->height = top.height;
  size->win_gravity = StaticGravity;
  XSetWMNormalHints(X11().display, top.output.window, size);
  XFree(size);
}

void CopyProperty(Window from, Window to, const char* name) {
  X11State& s = X11();
  Atom atom = XInternAtom(s.display, name, False), type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(s.display, from, atom, 0, 1 << 20, False, AnyPropertyType, &type, &format, &count, &after,
                         &data) == Success &&
      data && count > 0)
    XChangeProperty(s.display, to, atom, type, format, PropModeReplace, data, static_cast<int>(count));
  if (data) XFree(data);
}

// Asks the window manager for a state, from the state the window is in. An
// iconic window is brought back by mapping it; the rest are _NET_WM_STATE
// messages.
void Ask(const X11TopWindow& top, DisplayWindowState state, DisplayWindowState from) {
  X11State& s = X11();
  if (state == DisplayWindowState::Minimized) {
    XIconifyWindow(s.display, top.output.window, s.screen);
    return;
  }
  if (from == DisplayWindowState::Minimized) XMapRaised(s.display, top.output.window);
  SendNetState(top, state == DisplayWindowState::Maximized ? 1 : 0, A().maxVert, A().maxHorz);
}

// Asks the window manager for the state the layer wants, once it has taken
// the window on (before that a state message is dropped) and has done the
// request before (a restore sent while an iconify is still to be done maps a
// window that is still mapped, and the iconify then holds). A request for the
// state the window is already in is made without waiting for it.
void AskWanted(X11TopWindow& top) {
  if (!top.unasked || top.inFlight || !Managed(top)) return;
  top.unasked = false;
  DisplayWindowState now = ReadState(top);
  Ask(top, top.state, now);
  XFlush(X11().display);
  top.inFlight = now != top.state;
  top.asked = top.state;
}

// What the window manager shows, from the window's properties, against what
// the layer asked for. Returns whether its state, in *now, is news for the
// layer: a change of its own (the user's), made while no request is open.
bool Reconcile(X11TopWindow& top, DisplayWindowState* now) {
  if (!Managed(top)) return false;  // its properties are still the program's
  *now = ReadState(top);
  if (top.inFlight) {
    if (*now != top.asked) return false;  // on the way, or an earlier request done late
    top.inFlight = false;
  }
  if (top.unasked) {
    AskWanted(top);
    return false;
  }
  return *now != top.state;
}

}  // namespace

bool X11SeparateWindows() { return X11().separate; }

int X11CreateWindow(const DisplayWindowShape* shape) {
  X11State& s = X11();
  if (!Usable() || !s.separate || !shape) return 0;
  Display* d = s.display;
  auto top = std::make_unique<X11TopWindow>();
  top->id = s.nextTopId++;
  top->kind = shape->kind;
  top->x = shape->x;
  top->y = shape->y;
  top->width = std::max(1, shape->width);
  top->height = std::max(1, shape->height);
  bool popup = shape->kind == DisplayWindowKind::Popup;
  XSetWindowAttributes attributes{};
  attributes.background_pixel = BlackPixel(d, s.screen);
  attributes.bit_gravity = NorthWestGravity;
  attributes.override_redirect = popup ? True : False;
  attributes.save_under = popup ? True : False;
  attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                          ExposureMask | StructureNotifyMask | FocusChangeMask | PropertyChangeMask |
                          VisibilityChangeMask;
  Window w =
      XCreateWindow(d, RootWindow(d, s.screen), top->x, top->y, top->width, top->height, 0, s.depth, InputOutput,
                    s.visual, CWBackPixel | CWBitGravity | CWOverrideRedirect | CWSaveUnder | CWEventMask, &attributes);
  if (!w) return 0;
  top->output.window = w;
  if (!s.pointerShown) XDefineCursor(d, w, s.invisibleCursor);
  if (!popup) {
    SetNormalHints(*top);
    XWMHints* wm = XAllocWMHints();
    wm->flags = InputHint | StateHint | WindowGroupHint;
    wm->input = True;
    wm->initial_state = shape->state == DisplayWindowState::Minimized ? IconicState : NormalState;
    wm->window_group = s.window;
    XSetWMHints(d, w, wm);
    XFree(wm);
    XClassHint* cls = XAllocClassHint();
    XGetClassHint(d, s.window, cls);
    XSetClassHint(d, w, cls);
    if (cls->res_name) XFree(cls->res_name);
    if (cls->res_class) XFree(cls->res_class);
    XFree(cls);
    XSetWMProtocols(d, w, &s.atoms.wmDeleteWindow, 1);
    CopyProperty(s.window, w, "_NET_WM_ICON");  // the application's icon, set on the leader
    long pid = getpid();
    XChangeProperty(d, w, s.atoms.netWmPid, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&pid),
                    1);
    XChangeProperty(d, w, A().clientLeader, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&s.window),
                    1);
    top->modal = shape->modal;
    SetInitialNetState(*top, shape->state == DisplayWindowState::Maximized, shape->modal);
    top->state = shape->state;
  }
  Atom type = popup ? A().typeMenu : shape->kind == DisplayWindowKind::Dialog ? A().typeDialog : A().typeNormal;
  XChangeProperty(d, w, A().windowType, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&type), 1);
  int id = top->id;
  s.tops.push_back(std::move(top));
  if (shape->owner) X11SetWindowOwner(id, shape->owner, shape->modal);
  return id;
}

void X11DestroyWindow(int id) {
  X11State& s = X11();
  for (size_t i = 0; i < s.tops.size(); ++i) {
    if (s.tops[i]->id != id) continue;
    X11DestroyOutput(s.tops[i]->output);
    if (Usable()) XDestroyWindow(s.display, s.tops[i]->output.window);
    if (s.focused == s.tops[i]->output.window) s.focused = 0;
    bool pullDown = s.tops[i]->kind == DisplayWindowKind::Popup && s.tops[i]->mapped;
    s.tops.erase(s.tops.begin() + static_cast<long>(i));
    if (pullDown && Usable()) GrabPointerForPullDowns(s);
    return;
  }
}

void X11DestroyTopWindows() {
  X11State& s = X11();
  while (!s.tops.empty()) X11DestroyWindow(s.tops.back()->id);
}

void X11PlaceWindow(int id, int x, int y, int width, int height) {
  X11TopWindow* top = Find(id);
  if (!top || !Usable()) return;
  if (x == top->x && y == top->y && width == top->width && height == top->height) return;
  top->x = x;
  top->y = y;
  top->width = std::max(1, width);
  top->height = std::max(1, height);
  if (top->kind != DisplayWindowKind::Popup) SetNormalHints(*top);
  XMoveResizeWindow(X11().display, top->output.window, x, y, top->width, top->height);
}

void X11ShowWindow(int id, bool show) {
  X11TopWindow* top = Find(id);
  if (!top || !Usable() || show == top->mapped) return;
  X11State& s = X11();
  top->mapped = show;
  top->unasked = top->inFlight = false;  // a window shown again is mapped in its state
  if (show) {
    XMapRaised(s.display, top->output.window);
  } else if (top->kind == DisplayWindowKind::Popup) {
    XUnmapWindow(s.display, top->output.window);
  } else {
    XWithdrawWindow(s.display, top->output.window, s.screen);
  }
  if (top->kind == DisplayWindowKind::Popup) GrabPointerForPullDowns(s);
  XFlush(s.display);
}

bool X11SetWindowState(int id, DisplayWindowState state) {
  X11TopWindow* top = Find(id);
  if (!top || !Usable() || top->kind == DisplayWindowKind::Popup) return false;
  X11State& s = X11();
  if (state == top->state) return state != DisplayWindowState::Maximized || WindowManagerRunning();
  bool wm = WindowManagerRunning();
  if (!top->mapped) {
    // Not shown yet: it is mapped in that state.
    top->state = state;
    SetInitialNetState(*top, state == DisplayWindowState::Maximized, false);
    XWMHints* hints = XGetWMHints(s.display, top->output.window);
    if (hints) {
      hints->flags |= StateHint;
      hints->initial_state = state == DisplayWindowState::Minimized ? IconicState : NormalState;
      XSetWMHints(s.display, top->output.window, hints);
      XFree(hints);
    }
    return wm || state == DisplayWindowState::Minimized;
  }
  DisplayWindowState from = top->state;
  top->state = state;
  XWindowAttributes now;
  if (XGetWindowAttributes(s.display, top->output.window, &now)) {
    top->askedFromWidth = now.width;
    top->askedFromHeight = now.height;
  }
  if (!wm) {
    // Nobody to ask: a minimised window is hidden, the layer places the rest.
    if (state == DisplayWindowState::Minimized) XUnmapWindow(s.display, top->output.window);
    if (from == DisplayWindowState::Minimized) XMapRaised(s.display, top->output.window);
    XFlush(s.display);
    return state == DisplayWindowState::Minimized;
  }
  top->unasked = true;
  AskWanted(*top);
  return true;
}

void X11SetWindowTitle(int id, const char* title) {
  X11TopWindow* top = Find(id);
  if (!top || !Usable() || !title) return;
  X11SetTitleProperties(top->output.window, Cp437ToUtf8(title));
  XFlush(X11().display);
}

void X11SetWindowOwner(int id, int owner, bool modal) {
  X11TopWindow* top = Find(id);
  if (!top || !Usable()) return;
  X11State& s = X11();
  X11TopWindow* over = Find(owner);
  if (over)
    XSetTransientForHint(s.display, top->output.window, over->output.window);
  else
    XDeleteProperty(s.display, top->output.window, XA_WM_TRANSIENT_FOR);
  top->modal = modal;
  if (!top->mapped || !Managed(*top)) SetInitialNetState(*top, top->state == DisplayWindowState::Maximized, modal);
  if (top->mapped) SendNetState(*top, modal ? 1 : 0, A().modal, 0);
}

void X11ActivateWindow(int id) {
  X11TopWindow* top = Find(id);
  if (!top || !Usable() || !top->mapped || top->kind == DisplayWindowKind::Popup) return;
  X11State& s = X11();
  if (s.focused == top->output.window) return;
  if (WindowManagerRunning()) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = top->output.window;
    ev.xclient.message_type = A().netActive;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 1;  // from an application
    ev.xclient.data.l[1] = static_cast<long>(s.lastEventTime);
    XSendEvent(s.display, RootWindow(s.display, s.screen), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &ev);
  } else {
    XRaiseWindow(s.display, top->output.window);
    XSetInputFocus(s.display, top->output.window, RevertToParent, CurrentTime);
  }
  XFlush(s.display);
}

bool X11AwaitPlacement(int id, int* x, int* y, int* width, int* height) {
  X11TopWindow* top = Find(id);
  if (!top || !Usable() || !top->mapped) return false;
  X11State& s = X11();
  // A window manager reparents, sizes and maps a new window in a few round
  // trips; the program goes on laying out its windows right after showing
  // this one, so it waits for that: a second at most, which a window
  // manager that has only just started can need.
  int64_t deadline = X11NowMicros() + 1000000;
  for (;;) {
    XSync(s.display, False);
    if (s.lost) return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(s.display, top->output.window, &attributes)) return false;
    bool viewable = attributes.map_state == IsViewable;
    Window child;
    XTranslateCoordinates(s.display, top->output.window, RootWindow(s.display, s.screen), 0, 0, x, y, &child);
    // Placed once the window manager has made it maximised and sized it
    // away from the size it had before.
    bool placed =
        viewable && (top->state != DisplayWindowState::Maximized ||
                     (ReadState(*top) == DisplayWindowState::Maximized &&
                      (attributes.width != top->askedFromWidth || attributes.height != top->askedFromHeight)));
    if (placed || (viewable && X11NowMicros() > deadline)) {
      *width = attributes.width;
      *height = attributes.height;
      top->x = *x;
      top->y = *y;
      top->width = *width;
      top->height = *height;
      return true;
    }
    if (X11NowMicros() > deadline) return false;
    // The events wait until the program has its layout; the window's
    // properties say meanwhile whether the request needs making again.
    DisplayWindowState now;
    if (viewable && (top->inFlight || top->unasked)) Reconcile(*top, &now);
    usleep(2000);
  }
}

void X11PresentWindow(int id, const DisplayFramebuffer* fb, const DisplayRect* rects, int count) {
  X11TopWindow* top = Find(id);
  if (top && Usable()) X11Present(top->output, fb, rects, count);
}

bool X11TranslateTopEvent(XEvent& ev, DisplayEvent* out, bool* taken) {
  X11State& s = X11();
  X11TopWindow* top = FindX(ev.xany.window);
  *taken = false;
  if (!top) return false;
  out->window = top->id;
  switch (ev.type) {
    case ButtonPress:
    case ButtonRelease:
      // Screen positions: the layer's desktop is the root window.
      ev.xbutton.x = ev.xbutton.x_root;
      ev.xbutton.y = ev.xbutton.y_root;
      return false;  // translated as for the desktop window
    case MotionNotify:
      ev.xmotion.x = ev.xmotion.x_root;
      ev.xmotion.y = ev.xmotion.y_root;
      return false;
    case ConfigureNotify: {
      *taken = true;
      XEvent next;
      if (XCheckTypedWindowEvent(s.display, top->output.window, ConfigureNotify, &next)) {
        XPutBackEvent(s.display, &next);  // a later one says where it ends up
        return false;
      }
      int x = ev.xconfigure.x, y = ev.xconfigure.y;
      if (!ev.xconfigure.send_event) {
        // A real event is relative to the window manager's frame.
        Window child;
        XTranslateCoordinates(s.display, top->output.window, RootWindow(s.display, s.screen), 0, 0, &x, &y, &child);
      }
      int width = ev.xconfigure.width, height = ev.xconfigure.height;
      if (x == top->x && y == top->y && width == top->width && height == top->height) return false;
      top->x = x;
      top->y = y;
      top->width = width;
      top->height = height;
      if (top->kind == DisplayWindowKind::Popup) return false;
      out->type = DisplayEventType::Placed;
      out->x = x;
      out->y = y;
      out->width = width;
      out->height = height;
      return true;
    }
    case PropertyNotify: {
      s.lastEventTime = ev.xproperty.time;
      if (ev.xproperty.atom != A().wmState && ev.xproperty.atom != A().netWmState) return false;
      *taken = true;
      // Without a window manager the state is the one the layer set.
      if (!WindowManagerRunning()) return false;
      DisplayWindowState now;
      if (!Reconcile(*top, &now)) return false;
      top->state = now;
      out->type = DisplayEventType::State;
      out->state = now;
      // A window given back from the icon has the place it had: no
      // ConfigureNotify says it, so the state carries it.
      out->x = top->x;
      out->y = top->y;
      out->width = top->width;
      out->height = top->height;
      return true;
    }
    case FocusIn:
    case FocusOut: {
      // Focus moving with a grab (a window manager's key binding) or to a
      // pointer root says nothing about which window the user works in.
      if (ev.xfocus.mode == NotifyGrab || ev.xfocus.mode == NotifyUngrab || ev.xfocus.detail == NotifyPointer)
        return false;
      *taken = true;
      bool in = ev.type == FocusIn;
      if (in) {
        s.focused = top->output.window;
        if (s.inputContext) XSetICValues(s.inputContext, XNFocusWindow, top->output.window, nullptr);
      } else if (s.focused == top->output.window) {
        s.focused = 0;
      }
      X11KeyboardFocus(in);
      if (in) {
        out->type = DisplayEventType::Focus;
        out->focusIn = true;
        return true;
      }
      for (auto& key : s.keys) key.down = false;
      // Between two of the program's windows the focus stays with it; only
      // a focus gone elsewhere is the program losing it.
      Window now = 0;
      int revert;
      XGetInputFocus(s.display, &now, &revert);
      if (FindX(now)) return false;
      out->type = kEventFocusOut;
      return true;
    }
    case ClientMessage:
      if (ev.xclient.message_type == s.atoms.wmProtocols &&
          static_cast<Atom>(ev.xclient.data.l[0]) == s.atoms.wmDeleteWindow) {
        *taken = true;
        out->type = DisplayEventType::Close;
        return true;
      }
      return false;
    default: return false;  // keys, exposures: as for the desktop window
  }
}
