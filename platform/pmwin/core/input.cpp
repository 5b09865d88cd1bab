// Input: display events become queue messages when they are taken, so each is
// hit-tested against the windows as they are then. Keys become WM_CHAR to the
// focus window (F10 and a lone Alt open the menu bar, Alt+Space the system
// menu); the mouse goes to the capture or to the window under the pointer,
// after activating its top-level frame; a frame being moved or sized with the mouse or the keyboard takes the
// events itself. Input for a disabled window is dropped.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "crt.h"
#include "doscalls/idle_wait.h"
#include "pmwin/core/core.h"
#include "pmwin/core/display_state.h"
#include "pmwin/core/pacing.h"

namespace {

struct Tracking {
  HWND frame = 0;
  bool sizing = false;
  bool keyboard = false;
  int edges = 0;
  int startX = 0, startY = 0;         // pointer, top-down screen
  LONG x = 0, y = 0, cx = 0, cy = 0;  // the frame at the start
  int keyDx = 0, keyDy = 0;           // what the arrow keys added
};

struct Input {
  std::deque<DisplayEvent> raw;
  bool havePending = false;
  QMSG pending{};
  HWND capture = 0;
  int pointerX = 0, pointerY = 0;
  PacingRound lastDriverPoll;
  // Double clicks.
  int64_t lastPressTime = -100000;
  int lastPressButton = 0, lastPressX = 0, lastPressY = 0;
  HWND lastPressWindow = 0;
  // A lone Alt toggles the menu bar.
  bool altArmed = false;
  unsigned lastKeyScan = 0;
  bool otherKeySinceDown = false;
  Tracking track;
};

Input& In() {
  static Input in;
  return in;
}

constexpr int kDoubleClickMillis = 450;
constexpr USHORT kSourceAccelerator = 3;  // WM_SYSCOMMAND from a key, not a menu

bool DriverInMemory() {
  const DisplayDriver* d = PmDisplayDriver();
  return !d || (d->capabilities & DISPLAY_EVENTS_IN_MEMORY);
}

void FetchDriverEvents() {
  Input& in = In();
  const DisplayDriver* d = PmDisplayDriver();
  if (!d) return;
  // Asking a connection-based driver costs a system call; while the program
  // keeps the layer busy, ask once per round (pacing.h). The headless
  // driver answers from memory and is asked every time.
  const PacingRound now = CurrentRound();
  if (!DriverInMemory() && now == in.lastDriverPoll) return;
  in.lastDriverPoll = now;
  DisplayEvent e;
  for (int i = 0; i < 256 && d->nextEvent(&e); ++i) {
    if (e.type == DisplayEventType::Motion && !in.raw.empty() && in.raw.back().type == DisplayEventType::Motion)
      in.raw.back() = e;  // only the latest position of a run of motions matters
    else
      in.raw.push_back(e);
  }
}

USHORT KcModifiers(unsigned m) {
  USHORT f = 0;
  if (m & DISPLAY_SHIFT) f |= KC_SHIFT;
  if (m & DISPLAY_CTRL) f |= KC_CTRL;
  if (m & DISPLAY_ALT) f |= KC_ALT;
  return f;
}

// The window under a screen point (top-down), deepest first.
HWND WindowAt(int x, int y) {
  Window* w = DesktopWindow();
  if (!w) return 0;
  IRect screen = ScreenRect(w);
  if (!screen.containsPoint(x, y)) return 0;
  for (;;) {
    Window* hit = nullptr;
    IRect hitRect;
    for (HWND c : w->children) {
      Window* cw = WinPtr(c);
      if (!cw || !(cw->style & WS_VISIBLE)) continue;
      IRect cs{screen.x0 + (int)cw->x, screen.y1 - (int)(cw->y + cw->cy), screen.x0 + (int)(cw->x + cw->cx),
               screen.y1 - (int)cw->y};
      if (cs.containsPoint(x, y)) {
        hit = cw;
        hitRect = cs;
        break;
      }
    }
    if (!hit) return w->handle;
    w = hit;
    screen = hitRect;
  }
}

MPARAM LocalPoint(HWND hwnd, int x, int y) {
  Window* w = WinPtr(hwnd);
  IRect s = w ? ScreenRect(w) : IRect{};
  int lx = x - s.x0;
  int ly = (w ? (int)w->cy : 0) - 1 - (y - s.y0);
  return MPFROM2SHORT((SHORT)lx, (SHORT)ly);
}

// --- moving and sizing frames -------------------------------------------------------

void TrackTo(int px, int py) {
  Tracking& t = In().track;
  Window* f = WinPtr(t.frame);
  if (!f) {
    t = Tracking{};
    return;
  }
  int dx = px - t.startX, dy = py - t.startY;  // dy top-down
  if (!t.sizing) {
    CoreSetWindowPos(t.frame, 0, t.x + dx, t.y - dy, 0, 0, SWP_MOVE);
    return;
  }
  LONG x = t.x, y = t.y, cx = t.cx, cy = t.cy;
  const LONG minCx = 80, minCy = 40;
  if (t.edges & 1) {
    LONG ncx = std::max(minCx, cx - dx);
    x += cx - ncx;
    cx = ncx;
  }
  if (t.edges & 2) cx = std::max(minCx, cx + dx);
  if (t.edges & 4) {
    LONG ncy = std::max(minCy, cy + dy);
    y -= ncy - cy;
    cy = ncy;
  }
  if (t.edges & 8) cy = std::max(minCy, cy - dy);
  CoreSetWindowPos(t.frame, 0, x, y, cx, cy, SWP_MOVE | SWP_SIZE);
}

void EndTracking(bool cancel) {
  Tracking t = In().track;
  In().track = Tracking{};
  if (cancel && WinPtr(t.frame)) CoreSetWindowPos(t.frame, 0, t.x, t.y, t.cx, t.cy, SWP_MOVE | SWP_SIZE);
}

void TrackingKey(const DisplayEvent& e) {
  Tracking& t = In().track;
  if (e.type != DisplayEventType::KeyPress) return;
  int step = (e.modifiers & DISPLAY_CTRL) ? 1 : 8;
  switch (e.virtualKey) {
    case VK_LEFT: t.keyDx -= step; break;
    case VK_RIGHT: t.keyDx += step; break;
    case VK_UP: t.keyDy -= step; break;
    case VK_DOWN: t.keyDy += step; break;
    case VK_NEWLINE:
    case VK_ENTER: EndTracking(false); return;
    case VK_ESC: EndTracking(true); return;
    default: return;
  }
  TrackTo(t.startX + t.keyDx, t.startY + t.keyDy);
}

// --- translation ----------------------------------------------------------------------

USHORT SystemShortcut(USHORT vk) {
  switch (vk) {
    case VK_F4: return SC_CLOSE;
    case VK_F5: return SC_RESTORE;
    case VK_F7: return SC_MOVE;
    case VK_F8: return SC_SIZE;
    case VK_F9: return SC_MINIMIZE;
    case VK_F10: return SC_MAXIMIZE;
    default: return 0;
  }
}

// Whether the frame's system menu has the command and it is not greyed.
bool OffersSysCommand(HWND frame, USHORT cmd) {
  HWND sys = frame ? WinWindowFromID(frame, FID_SYSMENU) : 0;
  if (!sys) return false;
  if (cmd == SC_SYSMENU) return true;
  MENUITEM mi;
  if (!WinSendMsg(sys, MM_QUERYITEM, MPFROM2SHORT(SC_SYSMENU, FALSE), &mi) || !mi.hwndSubMenu) return false;
  HWND pull = mi.hwndSubMenu;
  if (!WinSendMsg(pull, MM_QUERYITEM, MPFROM2SHORT(cmd, FALSE), &mi)) return false;
  FrameInitSysMenu(frame, pull);
  return !SHORT1FROMMR(WinSendMsg(pull, MM_QUERYITEMATTR, MPFROM2SHORT(cmd, FALSE), MPFROMSHORT(MIA_DISABLED)));
}

bool TranslateKey(const DisplayEvent& e, QMSG* m) {
  Input& in = In();
  bool press = e.type == DisplayEventType::KeyPress;
  if (in.track.frame && in.track.keyboard) {
    TrackingKey(e);
    return false;
  }

  // The lone Alt: pressed and released with nothing else between.
  if (press) {
    if (e.virtualKey == VK_ALT || e.virtualKey == VK_ALTGRAF) {
      if (!e.repeat) in.altArmed = true;
    } else {
      in.altArmed = false;
    }
    if (!e.repeat) in.otherKeySinceDown = in.lastKeyScan != 0 && in.lastKeyScan != e.scanCode;
    in.lastKeyScan = e.scanCode;
  }
  if (!press && e.virtualKey == VK_ALT && in.altArmed) {
    in.altArmed = false;
    if (MenuModeActive()) {
      MenuModeEnd();
    } else if (HWND bar = FrameMenuBar(CoreActive())) {
      MenuModeStart(bar, 0, false);
    }
    return false;
  }

  USHORT flags = KcModifiers(e.modifiers);
  unsigned ch = e.character & 0xff;
  if ((e.modifiers & DISPLAY_CTRL) && ch > 0 && ch < 0x20 && e.virtualKey == 0)
    ch += (e.modifiers & DISPLAY_SHIFT) ? 0x40 : 0x60;  // Ctrl+C is 'c' with KC_CTRL
  if (e.scanCode) flags |= KC_SCANCODE;
  if (e.virtualKey) flags |= KC_VIRTUALKEY;
  if (ch) flags |= KC_CHAR;
  if (!press) {
    flags |= KC_KEYUP;
    if (!in.otherKeySinceDown && in.lastKeyScan == e.scanCode) flags |= KC_LONEKEY;
  } else if (e.repeat) {
    flags |= KC_PREVDOWN;
  }
  USHORT high = (USHORT)(1 | ((e.scanCode & 0xff) << 8));
  QMSG msg{0, WM_CHAR, MPFROM2SHORT(flags, high), MPFROM2SHORT(ch, e.virtualKey)};
  msg.time = (ULONG)IdleNowMillis();

  if (MenuModeActive()) {
    MenuModeKey(msg);
    return false;
  }
  if (press && e.virtualKey == VK_F10 && !(e.modifiers & (DISPLAY_CTRL | DISPLAY_ALT))) {
    if (HWND bar = FrameMenuBar(CoreActive())) {
      MenuModeStart(bar, 0, false);
      return false;
    }
  }
  // Alt with a menu's mnemonic opens that menu of the active frame before the
  // key reaches the focus window, as an accelerator would: a client that takes
  // every key it is given still leaves its frame's menus to the keyboard.
  if (press && (flags & KC_ALT) && !(flags & KC_CTRL) && ch && FrameMenuMnemonic(CoreActive(), (char)ch)) return false;
  // Alt+Space opens the system menu and Alt+F4..F10 are the shortcuts its
  // items show. They act on the frame holding the focus (a console's own
  // frame) when its system menu offers the command, else on the active frame.
  if (press && (flags & KC_ALT) && !(flags & KC_CTRL)) {
    USHORT cmd = ch == ' ' ? SC_SYSMENU : SystemShortcut(e.virtualKey);
    if (cmd) {
      HWND frame = FrameOf(CoreFocus());
      if (!OffersSysCommand(frame, cmd)) frame = CoreActive();
      if (OffersSysCommand(frame, cmd)) {
        WinSendMsg(frame, WM_SYSCOMMAND, MPFROMSHORT(cmd), MPFROM2SHORT(kSourceAccelerator, FALSE));
        return false;
      }
    }
  }
  HWND target = CoreFocus() ? CoreFocus() : CoreActive();
  Window* w = WinPtr(target);
  if (!w || !IsEnabledTree(w)) return false;
  msg.hwnd = target;
  *m = msg;
  return true;
}

void ActivateForPress(HWND target) {
  HWND top = TopLevelOf(target);
  Window* tw = WinPtr(top);
  if (tw && tw->isFrame && top != CoreActive()) WinSetActiveWindow(HWND_DESKTOP, top);
  HWND frame = FrameOf(target);
  Window* fw = WinPtr(frame);
  if (fw && fw->parent != HWND_DESKTOP && !IsDescendant(CoreFocus(), frame)) {
    HWND client = WinWindowFromID(frame, FID_CLIENT);
    WinSetFocus(HWND_DESKTOP, client ? client : frame);
  }
}

bool TranslateMouse(const DisplayEvent& e, QMSG* m) {
  Input& in = In();
  // Separate windows: the pointer is over the display window the event came
  // from, whatever the layer's order of top-level windows says, so that one
  // goes in front for the hit test (the compositor draws each on its own).
  if (Window* top = WinPtr(CoreTopOfDisplayWindow(e.window)); top && e.type != DisplayEventType::Wheel) {
    Window* desk = DesktopWindow();
    if (desk && !desk->children.empty() && desk->children.front() != top->handle) {
      auto& c = desk->children;
      c.erase(std::find(c.begin(), c.end(), top->handle));
      c.insert(c.begin(), top->handle);
      ++gGeometryGeneration;
    }
  }
  in.pointerX = e.x;
  in.pointerY = e.y;
  ULONG msgId = WM_MOUSEMOVE;
  int button = e.button == 2 ? 2 : e.button == 3 ? 3 : 1;
  if (e.type == DisplayEventType::ButtonPress) msgId = WM_BUTTON1DOWN + (button - 1) * 3;
  if (e.type == DisplayEventType::ButtonRelease) msgId = WM_BUTTON1UP + (button - 1) * 3;
  if (e.type == DisplayEventType::Wheel) msgId = WM_MOUSEWHEEL;

  if (in.track.frame) {
    if (in.track.keyboard) {
      if (e.type == DisplayEventType::ButtonPress) EndTracking(false);
      return false;
    }
    if (e.type == DisplayEventType::Motion) TrackTo(e.x, e.y);
    if (e.type == DisplayEventType::ButtonRelease) {
      TrackTo(e.x, e.y);
      EndTracking(false);
    }
    return false;
  }
  if (e.type == DisplayEventType::ButtonPress) in.altArmed = false;
  if (MenuModeActive() && msgId != WM_MOUSEWHEEL && MenuModeMouse(msgId, e.x, e.y)) return false;

  HWND target = in.capture && WinPtr(in.capture) && msgId != WM_MOUSEWHEEL ? in.capture : WindowAt(e.x, e.y);
  if (!target) return false;
  Window* w = WinPtr(target);
  if (!IsEnabledTree(w)) return false;
  if (e.type == DisplayEventType::ButtonPress) {
    int64_t now = IdleNowMillis();
    bool dbl = button == in.lastPressButton && now - in.lastPressTime <= kDoubleClickMillis &&
               std::abs(e.x - in.lastPressX) <= 4 && std::abs(e.y - in.lastPressY) <= 4 && target == in.lastPressWindow;
    in.lastPressTime = dbl ? -100000 : now;
    in.lastPressButton = button;
    in.lastPressX = e.x;
    in.lastPressY = e.y;
    in.lastPressWindow = target;
    if (!in.capture) {
      ActivateForPress(target);
      if (!WinPtr(target)) return false;
    }
    if (dbl) msgId = WM_BUTTON1DBLCLK + (button - 1) * 3;
  }
  USHORT kc = KcModifiers(e.modifiers);
  *m = QMSG{target, msgId, LocalPoint(target, e.x, e.y),
            msgId == WM_MOUSEWHEEL ? MPFROM2SHORT((SHORT)e.wheel, kc) : MPFROM2SHORT(0, kc)};
  m->time = (ULONG)IdleNowMillis();
  m->ptl = {e.x, CoreScreenHeight() - 1 - e.y};
  return true;
}

bool Translate(const DisplayEvent& e, QMSG* m) {
  // What the user does is shown at once, not at the next frame.
  switch (e.type) {
    case DisplayEventType::KeyPress:
    case DisplayEventType::KeyRelease:
      PacingUserInput();
      // Keys that reach the display are ours: its focus is here, whatever
      // its focus events said.
      if (CoreDisplayFocusAway()) CoreDisplayFocus(true);
      return TranslateKey(e, m);
    case DisplayEventType::FocusIn:
    case DisplayEventType::FocusOut:
      if (e.window) return CoreDisplayWindowEvent(e, m);
      CoreDisplayFocus(e.type == DisplayEventType::FocusIn);
      return false;
    case DisplayEventType::ButtonPress:
    case DisplayEventType::ButtonRelease:
    case DisplayEventType::Motion:
    case DisplayEventType::Wheel: PacingUserInput(); return TranslateMouse(e, m);
    case DisplayEventType::Resize:
      PacingUserInput();
      CoreResizeDesktop(e.width, e.height);
      return false;
    case DisplayEventType::Expose: {
      IRect r{e.rect.x, e.rect.y, e.rect.x + e.rect.width, e.rect.y + e.rect.height};
      if (e.window) {  // in the display window's terms
        for (const auto& t : CoreTargets())
          if (t->window == e.window) CoreDamageTarget(*t, r);
      } else {
        CoreDamageScreen(r);
      }
      return false;
    }
    case DisplayEventType::Placed: PacingUserInput(); return CoreDisplayWindowEvent(e, m);
    case DisplayEventType::State:
    case DisplayEventType::Focus: return CoreDisplayWindowEvent(e, m);
    case DisplayEventType::Close: {
      if (e.window) return CoreDisplayWindowEvent(e, m);
      // Closing the desktop window closes the active frame, else the first one.
      HWND target = CoreFrameToActivate();
      if (!target)
        if (Window* d = DesktopWindow())
          for (HWND c : d->children)
            if (Window* cw = WinPtr(c); cw && cw->isFrame) {
              target = c;
              break;
            }
      *m = target ? QMSG{target, WM_CLOSE, 0, 0} : QMSG{0, WM_QUIT, 0, 0};
      return true;
    }
    case DisplayEventType::Quit:
      // The display went away under the program: nothing more can be shown
      // or typed, and it is not the user ending the program. It ends now with
      // status 1, from whichever loop took the news (a message box's too),
      // without the end-of-program wait, which would wait on that display.
      CrtExitNoWait(1);
    case DisplayEventType::ClipboardLost:
      if (PmClipboardLostHandler) PmClipboardLostHandler();
      return false;
    default: return false;
  }
}

}  // namespace

void (*PmClipboardLostHandler)() = nullptr;

bool CorePeekInput(QMSG* msg, bool remove) {
  Input& in = In();
  while (!in.havePending) {
    if (in.raw.empty()) FetchDriverEvents();
    if (in.raw.empty()) return false;
    DisplayEvent e = in.raw.front();
    in.raw.pop_front();
    QMSG m{};
    if (Translate(e, &m)) {
      in.pending = m;
      in.havePending = true;
    }
  }
  *msg = in.pending;
  if (remove) in.havePending = false;
  return true;
}

bool CoreInputQuiet(const PacingRound& round) {
  const Input& in = In();
  // The in-memory driver is asked every time, so it is never known quiet.
  return !in.havePending && in.raw.empty() && in.lastDriverPoll == round && !DriverInMemory();
}

void CoreResetInput() { In() = Input{}; }

void CoreInputWindowGone(HWND hwnd) {
  Input& in = In();
  if (in.capture == hwnd) in.capture = 0;
  if (in.track.frame == hwnd) in.track = Tracking{};
  if (in.lastPressWindow == hwnd) in.lastPressWindow = 0;
  if (in.havePending && in.pending.hwnd == hwnd) in.havePending = false;
}

void CoreBeginTracking(HWND frame, bool sizing, int edges, bool keyboard) {
  Window* f = WinPtr(frame);
  if (!f) return;
  Tracking& t = In().track;
  t.frame = frame;
  t.sizing = sizing;
  t.keyboard = keyboard;
  t.edges = sizing ? (edges ? edges : (2 | 4)) : 0;
  t.startX = In().pointerX;
  t.startY = In().pointerY;
  t.x = f->x;
  t.y = f->y;
  t.cx = f->cx;
  t.cy = f->cy;
}

BOOL PmSetCapture(HWND hwnd) {
  if (hwnd && !WinPtr(hwnd)) return FALSE;
  In().capture = hwnd;
  return TRUE;
}

HWND PmQueryCapture() { return WinPtr(In().capture) ? In().capture : 0; }

BOOL WinSetCapture(HWND, HWND hwnd) { return PmSetCapture(hwnd); }
HWND WinQueryCapture(HWND) { return PmQueryCapture(); }
LONG PmDoubleClickMillis() { return kDoubleClickMillis; }
